// The entry of app_tests: one application object for the whole run, offscreen
// unless the environment picks a platform.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/application.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A write past a file-size limit must fail as an error, not end the run.
  std::signal(SIGXFSZ, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  tessaline::TApplication application(argc, argv);
  application.Initialize();
  return RUN_ALL_TESTS();
}
