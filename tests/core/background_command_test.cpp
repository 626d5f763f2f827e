// A job on a worker thread: its outcome, its error, the cancel flag that a
// meter checks, and the progress the meter publishes.
#include "core/background_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/rtl.h"

namespace tessaline {
namespace {

// Waits (at most a minute) until `done` holds.
template <class F>
bool WaitFor(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(BackgroundCommand, RunsOnAWorkerAndTellsWhenItHasEnded) {
  const std::thread::id window = std::this_thread::get_id();
  std::thread::id worker;
  std::thread::id finishedOn;
  std::atomic<int> finished{0};
  int result = 0;
  BackgroundCommand job(
      [&](JobProgress&) {
        worker = std::this_thread::get_id();
        result = 42;
      },
      [&] {
        finishedOn = std::this_thread::get_id();
        ++finished;
      });
  ASSERT_TRUE(WaitFor([&] { return job.Done(); }));
  EXPECT_EQ(job.Finish(), BackgroundCommand::Outcome::kCompleted);
  EXPECT_EQ(result, 42);
  EXPECT_NE(worker, window);
  EXPECT_EQ(finishedOn, worker) << "the wake-up runs on the worker, after the work";
  EXPECT_EQ(finished.load(), 1);
}

struct ErrorCase {
  const char* name;
  void (*raise)();
  std::string what;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class BackgroundCommandError : public ::testing::TestWithParam<ErrorCase> {};

// The work's error reaches the window's thread as it was raised, and the
// wake-up still comes.
TEST_P(BackgroundCommandError, IsRaisedAgainByFinish) {
  bool finished = false;
  BackgroundCommand job([](JobProgress&) { GetParam().raise(); }, [&] { finished = true; });
  try {
    job.Finish();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().what);
  }
  EXPECT_TRUE(job.Done());
  EXPECT_TRUE(finished);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BackgroundCommandError,
    ::testing::Values(ErrorCase{"OutOfMemory", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
                      ErrorCase{"Runtime", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
                      ErrorCase{"Conversion", [] { throw EConvertError("'x' is not a valid integer value"); },
                                "'x' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

// A loop that counts its units through a meter stops once the job is
// cancelled; the progress it published never goes back.
TEST(BackgroundCommand, CancelStopsAMeteredLoop) {
  std::atomic<bool> started{false};
  std::atomic<bool> ranToTheEnd{false};
  std::vector<int> seen;
  BackgroundCommand job(
      [&](JobProgress& progress) {
        JobMeter meter(&progress, std::uint64_t{1} << 40);
        started = true;
        for (std::uint64_t i = 0; i < (std::uint64_t{1} << 40); ++i) meter.Advance();
        ranToTheEnd = true;
      },
      {});
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  job.Cancel();
  EXPECT_EQ(job.Finish(), BackgroundCommand::Outcome::kCancelled);
  EXPECT_FALSE(ranToTheEnd.load());
  EXPECT_TRUE(job.Progress().Cancelled());
}

// Destroying a job that still runs cancels it and waits for the worker.
TEST(BackgroundCommand, DestructorCancelsAndWaits) {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  {
    BackgroundCommand job(
        [&](JobProgress& progress) {
          started = true;
          while (!progress.Cancelled()) std::this_thread::yield();
          stopped = true;
          progress.ThrowIfCancelled();
        },
        {});
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  }
  EXPECT_TRUE(stopped.load());
}

// ---- the meter -------------------------------------------------------------------

struct MeterCase {
  const char* name;
  std::uint64_t total;
  int from, to;
  std::uint64_t advanced;  // units counted, then flushed
  int perMille;            // published
};
void PrintTo(const MeterCase& c, std::ostream* os) { *os << c.name; }

class MeterTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterTest, PublishesItsShareOfTheRange) {
  const MeterCase& c = GetParam();
  JobProgress progress;
  JobMeter meter(&progress, c.total, c.from, c.to);
  EXPECT_EQ(progress.PerMille(), c.from) << "the meter starts its range";
  meter.Advance(c.advanced);
  meter.Flush();
  EXPECT_EQ(progress.PerMille(), c.perMille);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterTest,
    ::testing::Values(MeterCase{"Half", 1000, 0, 1000, 500, 500}, MeterCase{"SecondHalfOfTheJob", 200, 500, 900, 100, 700},
                      MeterCase{"AllOfIt", 7, 0, 1000, 7, 1000}, MeterCase{"MoreThanTheTotalStopsAtTheEnd", 10, 0, 900, 25, 900},
                      MeterCase{"NothingToCount", 0, 100, 400, 0, 400},
                      MeterCase{"GigabytesOfBytes", std::uint64_t{5} << 30, 0, 1000, std::uint64_t{5} << 29, 500}),
    [](const auto& info) { return std::string(info.param.name); });

// Between flushes the meter publishes at least once per 1/256 of its total,
// so a long loop shows its progress and sees the flag in time.
TEST(JobMeter, PublishesAndChecksAsTheLoopGoes) {
  JobProgress progress;
  JobMeter meter(&progress, 256000);
  for (int i = 0; i < 1000; ++i) meter.Advance();
  EXPECT_EQ(progress.PerMille(), 3) << "1000 of 256000 units: one stride published";
  progress.Cancel();
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) meter.Advance();
      },
      CommandCancelled);
}

TEST(JobMeter, WithoutProgressNeverStops) {
  JobMeter meter(nullptr, 10);
  EXPECT_NO_THROW({
    for (int i = 0; i < 100; ++i) meter.Advance();
    meter.Flush();
  });
}

TEST(JobProgress, NeverGoesBack) {
  JobProgress progress;
  progress.SetPerMille(600);
  progress.SetPerMille(300);
  EXPECT_EQ(progress.PerMille(), 600);
  progress.SetPerMille(5000);
  EXPECT_EQ(progress.PerMille(), 1000);
  EXPECT_EQ(progress.Percent(), 100);
}

}  // namespace
}  // namespace tessaline
