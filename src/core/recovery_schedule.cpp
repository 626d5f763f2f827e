#include "core/recovery_schedule.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tessaline {

namespace {

// Appends bytes [from, from + count) of the buffer's text to `out`, reading
// its two parts as they stand (the gap may have moved since the last slice;
// the text has not, or the copy would have been dropped).
void AppendRange(const TextBuffer& buffer, std::size_t from, std::size_t count, std::string& out) {
  const std::string_view first = buffer.Part1();
  const std::string_view second = buffer.Part2();
  if (from < first.size()) {
    const std::size_t n = std::min(count, first.size() - from);
    out.append(first.substr(from, n));
    from += n;
    count -= n;
  }
  if (count > 0) out.append(second.substr(from - first.size(), count));
}

}  // namespace

RecoverySchedule::Timer RecoverySchedule::Changed() {
  copying_ = false;
  used_ = 0;
  return Timer::kIdle;
}

RecoverySchedule::Timer RecoverySchedule::Unchanged() {
  copying_ = false;
  used_ = 0;
  TextPieces().swap(pieces_);
  return Timer::kStop;
}

RecoverySchedule::Timer RecoverySchedule::Tick(const TextBuffer& buffer, std::optional<TextPieces>& copy) {
  if (!copying_) {
    copying_ = true;
    length_ = buffer.Length();
    copied_ = 0;
    used_ = 0;
  }
  if (copied_ < length_) {
    if (used_ == pieces_.size()) {
      pieces_.emplace_back();
      pieces_.back().reserve(kSliceBytes);
    }
    std::string& piece = pieces_[used_++];
    piece.clear();
    const std::size_t count = std::min(kSliceBytes, length_ - copied_);
    AppendRange(buffer, copied_, count, piece);
    copied_ += count;
    if (copied_ < length_) return Timer::kSlice;
  }
  copying_ = false;
  pieces_.resize(used_);
  copy = std::move(pieces_);
  pieces_ = TextPieces();
  used_ = 0;
  return Timer::kStop;
}

TextPieces RecoverySchedule::CopyNow(const TextBuffer& buffer) {
  return TextPieces{std::string(buffer.Part1()), std::string(buffer.Part2())};
}

}  // namespace tessaline
