// A long command run off the window's thread: a worker thread does the work
// while the window stays live, shows how far the work has come and may ask
// it to stop.
//
// What the two threads share is small and lock-free: the progress, in parts
// per thousand, which only the worker writes, and the cancel flag, which only
// the window sets. The work checks the flag as it goes (JobMeter does it
// for a loop that counts its units, Callback for a command that takes a
// CommandProgress) and stops by throwing CommandCancelled
// (command_progress.h);
// any other error it raises is kept and raised again on the window's thread.
//
// The work must touch nothing that the window's thread changes meanwhile:
// the window holds the document while a command runs, so the work may read
// it, and the work's result is taken over by the window's thread after the
// worker has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include "core/command_progress.h"

namespace tessaline {

// How far a job has come, and whether it should stop.
class JobProgress {
 public:
  // 0 to 1000, never going back (a lower value is ignored).
  void SetPerMille(int perMille);
  int PerMille() const { return perMille_.load(std::memory_order_relaxed); }
  // 0 to 100, rounded down.
  int Percent() const { return PerMille() / 10; }

  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // Throws CommandCancelled once Cancel has been called.
  void ThrowIfCancelled() const;
  // The progress callback of a whole-document command (command_progress.h)
  // that takes the job from `from` to `to` per mille over its input and
  // stops it once Cancel has been called.
  CommandProgress Callback(int from = 0, int to = 1000);

 private:
  std::atomic<int> perMille_{0};
  std::atomic<bool> cancelled_{false};
};

// What a loop over a job's work counts in: `total` units (bytes, lines)
// taking the job's progress from `from` to `to` per mille. Advance costs an
// addition and a comparison; once per stride (1/256 of the total, at most
// 4 Mi units) it publishes the progress and checks the cancel flag. A null
// progress counts nothing and never cancels.
class JobMeter {
 public:
  JobMeter(JobProgress* progress, std::uint64_t total, int from = 0, int to = 1000);
  void Advance(std::uint64_t units = 1) {
    pending_ += units;
    if (pending_ >= stride_) Flush();
  }
  // Publishes what was counted and checks the flag now.
  void Flush();

 private:
  JobProgress* progress_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t pending_ = 0;
  std::uint64_t stride_;
  int from_;
  int to_;
};

// One job on a worker thread of its own, started by the constructor.
// `finished` runs on the worker once the work has ended, however it ended
// (the window's thread is woken there); it must not throw. The destructor
// asks the work to stop and waits for the worker.
class BackgroundCommand {
 public:
  using Work = std::function<void(JobProgress& progress)>;
  BackgroundCommand(Work work, std::function<void()> finished);
  ~BackgroundCommand();
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  // True once the work has ended (what it wrote is then visible here).
  bool Done() const { return done_.load(std::memory_order_acquire); }
  JobProgress& Progress() { return progress_; }
  void Cancel() { progress_.Cancel(); }
  // Waits for the worker to end.
  void Wait();

  enum class Outcome { kCompleted, kCancelled };
  // Waits for the worker, then: kCompleted when the work ran to its end,
  // kCancelled when it stopped for the cancel flag; an error the work raised
  // is raised here.
  Outcome Finish();

 private:
  JobProgress progress_;
  std::atomic<bool> done_{false};
  bool cancelled_ = false;
  std::exception_ptr error_;
  std::jthread worker_;  // last: it starts once everything it uses is made
};

}  // namespace tessaline
