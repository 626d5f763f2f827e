/*
 * Runs work on its own thread, with progress and cancellation passing through relaxed atomics. A
 * callback answers a cancel by returning false, a meter by throwing. The worker catches whatever
 * ends the work, and Finish reads that outcome after the join.
 */
#include "core/background_command.h"

#include <algorithm>
#include <utility>

namespace tessaline {

void JobProgress::SetPerMille(int perMille) {
  perMille = std::clamp(perMille, 0, 1000);
  int current = perMille_.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the loop ends once the stored value has caught up.
  while (perMille > current && !perMille_.compare_exchange_weak(current, perMille, std::memory_order_relaxed)) {
  }
}

void JobProgress::ThrowIfCancelled() const {
  if (Cancelled()) throw CommandCancelled();
}

CommandProgress JobProgress::Callback(int from, int to) {
  return [this, from, to](std::uint64_t done, std::uint64_t total) {
    const std::uint64_t span = static_cast<std::uint64_t>(std::max(to - from, 0));
    // With from 200, to 600 and 50 of 200 done, part is 100 and 300 is published.
    const std::uint64_t part = total == 0 ? span : std::min(done, total) * span / total;
    SetPerMille(from + static_cast<int>(part));
    return !Cancelled();
  };
}

// A total below 256 would give stride 0; the clamp makes it 1.
JobMeter::JobMeter(JobProgress* progress, std::uint64_t total, int from, int to)
    : progress_(progress),
      total_(total),
      stride_(std::clamp<std::uint64_t>(total / 256, 1, std::uint64_t{1} << 22)),
      from_(from),
      to_(to) {
  if (progress_ != nullptr) progress_->SetPerMille(from_);
}

void JobMeter::Flush() {
  done_ += pending_;
  pending_ = 0;
  if (progress_ == nullptr) return;
  const std::uint64_t done = std::min(done_, total_);
  const std::uint64_t span = static_cast<std::uint64_t>(to_ - from_);
  progress_->SetPerMille(from_ + static_cast<int>(total_ == 0 ? span : done * span / total_));
  progress_->ThrowIfCancelled();
}

BackgroundCommand::BackgroundCommand(Work work, std::function<void()> finished)
    : worker_([this, work = std::move(work), finished = std::move(finished)] {
        try {
          work(progress_);
        } catch (const CommandCancelled&) {
          cancelled_ = true;
        } catch (...) {
          error_ = std::current_exception();
        }
        // Stored after the outcome and before finished, so a woken thread finds Done() true.
        done_.store(true, std::memory_order_release);
        if (finished) finished();
      }) {}

BackgroundCommand::~BackgroundCommand() {
  Cancel();
  Wait();
}

void BackgroundCommand::Wait() {
  // After one join the thread is no longer joinable, so the destructor may follow Finish.
  if (worker_.joinable()) worker_.join();
}

BackgroundCommand::Outcome BackgroundCommand::Finish() {
  Wait();
  if (error_) std::rethrow_exception(error_);
  return cancelled_ ? Outcome::kCancelled : Outcome::kCompleted;
}

}  // namespace tessaline
