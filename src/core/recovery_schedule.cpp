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
  // The bytes taken go, their memory stays for the next copy: handing back
  // tens of megabytes to the system would hold up the keystroke that
  // dropped them.
  copying_ = false;
  copy_.clear();
  return Timer::kIdle;
}

RecoverySchedule::Timer RecoverySchedule::Unchanged() {
  copying_ = false;
  std::string().swap(copy_);
  return Timer::kStop;
}

RecoverySchedule::Timer RecoverySchedule::Tick(const TextBuffer& buffer, std::optional<std::string>& copy) {
  if (!copying_) {
    copying_ = true;
    length_ = buffer.Length();
    copy_.clear();
    if (copy_.capacity() < length_) {
      // Room for some typing more, so that the next copies fit it too.
      std::string room;
      room.reserve(length_ + length_ / 8);
      copy_.swap(room);
    }
  }
  const std::size_t count = std::min(kSliceBytes, length_ - copy_.size());
  AppendRange(buffer, copy_.size(), count, copy_);
  if (copy_.size() < length_) return Timer::kSlice;
  copying_ = false;
  copy = std::move(copy_);
  copy_ = std::string();
  return Timer::kStop;
}

std::string RecoverySchedule::CopyNow(const TextBuffer& buffer) {
  std::string copy;
  copy.reserve(buffer.Length());
  copy.append(buffer.Part1());
  copy.append(buffer.Part2());
  return copy;
}

}  // namespace tessaline
