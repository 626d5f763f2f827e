// The end from outside on POSIX: SIGTERM and SIGHUP run the program's handler
// from the message loop, on the window thread, and then end the process as
// the signal would have (the parent sees the signal).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/environment.h"

// Each case starts the probe with its standard output on a pipe, waits for its ready line, sends
// it one signal and polls for its end. Two independent results are then compared: the wait status,
// and the file the probe's handler wrote. The wait for the ready line has to come first, since a
// signal sent earlier could end the probe before its message loop is there to run the handler.
extern char** environ;

namespace {

struct SignalCase {
  const char* name;
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndRequestTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndRequestTest, ASignalRunsTheHandlerFromTheLoopThenEndsTheProcess) {
  const std::string folder = test_support::MakeTempFolder("tsl-end");
  ASSERT_FALSE(folder.empty());
  const std::string out = folder + "/requests.txt";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  std::string program = TESSALINE_END_REQUEST_PROBE;
  char* argv[] = {program.data(), const_cast<char*>(out.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);

  // "ready": the probe waits in its message loop.
  std::string said;
  // Reading byte by byte stops right after the line. If the probe dies early, read returns 0
  // because the parent has closed its own write end, so the check below fails instead of hanging.
  char c = 0;
  while (said.find("ready\n") == std::string::npos && ::read(pipe[0], &c, 1) == 1) said.push_back(c);
  ::close(pipe[0]);
  ASSERT_EQ(said, "ready\n");

  ASSERT_EQ(::kill(pid, GetParam().signal), 0);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t ended = 0;
  // With WNOHANG the wait returns 0 while the probe still runs, which lets the loop give up after
  // 20 seconds.
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the probe did not end";
  }
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  }
  std::ifstream in(out);
  const std::string requests((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The probe appends one line per request, so an exact match also shows that the handler ran just
  // once.
  EXPECT_EQ(requests, "signal on the window thread\n");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequestTest,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
