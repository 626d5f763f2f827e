// The entry of app_tests: one application object for the whole run, offscreen
// unless the environment picks a platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/application.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The application object ignores SIGXFSZ: a write past a file-size limit
  // fails as an error instead of ending the run.
  ::testing::InitGoogleTest(&argc, argv);
  tessaline::TApplication application(argc, argv);
  application.Initialize();
  return RUN_ALL_TESTS();
}
