// One application object for all tests, as the program has one; the system
// code page is Windows' (936 under the test runs).
#include <gtest/gtest.h>

#include "core/codepage.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
