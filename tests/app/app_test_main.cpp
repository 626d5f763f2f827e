// The entry of app_tests: one application object for the whole run; on Qt
// offscreen unless the environment picks a platform.
#include <gtest/gtest.h>

#include "platform/application.h"
#include "support/environment.h"

int main(int argc, char** argv) {
#ifndef _WIN32
  if (!test_support::GetEnv("QT_QPA_PLATFORM")) test_support::SetEnv("QT_QPA_PLATFORM", "offscreen");
#endif
  // The application object ignores SIGXFSZ: a write past a file-size limit
  // fails as an error instead of ending the run.
  ::testing::InitGoogleTest(&argc, argv);
  tessaline::TApplication application(argc, argv);
  application.Initialize();
  return RUN_ALL_TESTS();
}
