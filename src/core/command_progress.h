// How a command over a whole document reports its progress and learns that
// it is to stop.
//
// A command is a function from the document's text (a view, which it only
// reads) to the new text; it changes nothing else. A caller that shows the
// progress, lets messages run, or runs the command away from the window's
// thread on a text that nothing changes meanwhile, passes a CommandProgress:
// it is called with the bytes of input handled so far and the input's size,
// after every kProgressStep bytes or so (a long line is one step) and once at
// the end. When it returns false the command stops and throws
// CommandCancelled: nothing has been handed to the memo, so the document
// and its undo memory are as they were.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace tessaline {

using CommandProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The bytes between two calls of the progress callback.
inline constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;

class CommandCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "command cancelled"; }
};

// Calls the callback every kProgressStep bytes; At() costs one comparison
// between two calls. A command that makes two passes over its input counts
// them as one input of twice the size: the second pass's meter starts at
// `base`.
class ProgressMeter {
 public:
  ProgressMeter(const CommandProgress& progress, std::uint64_t total, std::uint64_t base = 0)
      : progress_(progress ? &progress : nullptr),
        total_(total),
        base_(base),
        next_(progress ? kProgressStep : UINT64_MAX) {}

  // The input of this pass handled up to `done`.
  void At(std::uint64_t done) {
    if (done >= next_) Report(done);
  }
  std::uint64_t Total() const { return total_; }
  // The end of the input.
  void Finish() {
    if (progress_ != nullptr && !(*progress_)(total_, total_)) throw CommandCancelled();
  }

 private:
  void Report(std::uint64_t done) {
    next_ = done + kProgressStep;
    if (!(*progress_)(base_ + done, total_)) throw CommandCancelled();
  }

  const CommandProgress* progress_;
  std::uint64_t total_;
  std::uint64_t base_;
  std::uint64_t next_;
};

}  // namespace tessaline
