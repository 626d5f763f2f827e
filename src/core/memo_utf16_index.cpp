#include "core/memo_utf16_index.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/codepage.h"
#include "core/document_memo.h"
#include "core/text_buffer.h"

namespace tessaline {

namespace {

// How far past a span's nominal end a byte below 0x40 is looked for. Such a
// byte is a character of its own in every code page (no GBK trail byte and no
// UTF-8 continuation byte is below 0x40), so it starts a character wherever
// it stands; text without one nearby (a long run of Chinese) is walked.
constexpr std::size_t kSyncLookahead = 256;

}  // namespace

Utf16Index::Utf16Index(const DocumentMemo& memo) : buffer_(memo.Buffer()), memo_(&memo) {}

int Utf16Index::CodePage() const { return memo_ != nullptr ? memo_->CodePage() : WorkingCodePage(); }

std::size_t Utf16Index::UnitsBetween(std::size_t from, std::size_t to) const {
  if (to <= from) return 0;
  const int codePage = CodePage();
  const std::string_view one = buffer_.Part1();
  if (to <= one.size()) return Utf16Length(one.substr(from, to - from), codePage);
  if (from >= one.size()) return Utf16Length(buffer_.Part2().substr(from - one.size(), to - from), codePage);
  return Utf16Length(buffer_.Substr(from, to - from), codePage);
}

std::size_t Utf16Index::WalkTo(std::size_t from, std::size_t target) const {
  if (target <= from) return from;
  const int codePage = CodePage();
  const std::string bytes = buffer_.Substr(from, target - from + 4);
  std::size_t p = 0;
  while (from + p < target && p < bytes.size()) p += CharLength(bytes, p, codePage);
  return from + p;
}

bool Utf16Index::Extend() {
  if (complete_) return false;
  const Checkpoint last = checkpoints_.back();
  const std::size_t length = buffer_.Length();
  if (last.pos + kSpacing >= length) {
    complete_ = true;
    length_ = last.offset + UnitsBetween(last.pos, length);
    return false;
  }
  std::size_t next = 0;
  const std::size_t from = last.pos + kSpacing;
  const std::size_t until = std::min(length, from + kSyncLookahead);
  for (std::size_t i = from; i < until; ++i) {
    if (static_cast<unsigned char>(buffer_.At(i)) < 0x40) {
      next = i;
      break;
    }
  }
  if (next == 0) next = WalkTo(last.pos, from);
  if (next >= length) {
    complete_ = true;
    length_ = last.offset + UnitsBetween(last.pos, length);
    return false;
  }
  checkpoints_.push_back({next, last.offset + UnitsBetween(last.pos, next)});
  return true;
}

std::size_t Utf16Index::CheckpointAtOrBefore(std::size_t pos) {
  while (!complete_ && checkpoints_.back().pos + kSpacing <= pos && Extend()) {
  }
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), pos,
                             [](std::size_t p, const Checkpoint& c) { return p < c.pos; });
  return static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
}

std::size_t Utf16Index::CheckpointAtOrBeforeOffset(std::size_t offset) {
  while (!complete_ && checkpoints_.back().offset <= offset && Extend()) {
  }
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                             [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
  return static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
}

std::size_t Utf16Index::OffsetOf(std::size_t pos) {
  pos = std::min(pos, buffer_.Length());
  const Checkpoint& c = checkpoints_[CheckpointAtOrBefore(pos)];
  return c.offset + UnitsBetween(c.pos, pos);
}

std::size_t Utf16Index::PositionOf(std::size_t offset) {
  const std::size_t k = CheckpointAtOrBeforeOffset(offset);
  const Checkpoint c = checkpoints_[k];
  const std::size_t end = k + 1 < checkpoints_.size() ? checkpoints_[k + 1].pos : buffer_.Length();
  const std::string bytes = buffer_.Substr(c.pos, end - c.pos);
  std::size_t units = c.offset;
  std::size_t p = 0;
  const int codePage = CodePage();
  while (p < bytes.size()) {
    const std::size_t length = CharLength(bytes, p, codePage);
    const std::size_t width = Utf16Length(std::string_view(bytes).substr(p, length), codePage);
    if (units + width > offset) break;
    units += width;
    p += length;
  }
  return c.pos + p;
}

std::size_t Utf16Index::PositionAtOrAfter(std::size_t offset) {
  const std::size_t pos = PositionOf(offset);
  if (OffsetOf(pos) >= offset || pos >= buffer_.Length()) return pos;
  return WalkTo(pos, pos + 1);
}

std::size_t Utf16Index::Length() {
  while (Extend()) {
  }
  return length_;
}

void Utf16Index::Reset() {
  checkpoints_.assign(1, Checkpoint{0, 0});
  complete_ = false;
  length_ = 0;
}

void Utf16Index::Forget(std::size_t start) {
  if (checkpoints_.size() == 1 && !complete_) return;
  auto keptEnd = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), start,
                                  [](std::size_t p, const Checkpoint& c) { return p < c.pos; });
  checkpoints_.erase(keptEnd, checkpoints_.end());
  complete_ = false;
}

void Utf16Index::Changed(std::size_t start, std::size_t removed, std::size_t inserted) {
  if (checkpoints_.size() == 1 && !complete_) return;  // nothing built: nothing to move
  // Checkpoints at or before start hold; those inside the removed range go.
  auto keptEnd = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), start,
                                  [](std::size_t p, const Checkpoint& c) { return p < c.pos; });
  auto tail = std::lower_bound(keptEnd, checkpoints_.end(), start + removed,
                               [](const Checkpoint& c, std::size_t p) { return c.pos < p; });
  const Checkpoint base = *(keptEnd - 1);
  // The first old checkpoint after the edit that is still a character start
  // in the new text (a GBK lead byte at the edit's end can pair with the byte
  // after it and shift the characters for a while) anchors the shift.
  std::size_t walked = base.pos;
  for (auto it = tail; it != checkpoints_.end(); ++it) {
    const std::size_t moved = it->pos - removed + inserted;
    if (moved - base.pos > 4 * kSpacing) break;  // a long insertion: its spans are built anew
    walked = WalkTo(walked, moved);
    if (walked != moved) continue;
    const std::size_t offset = base.offset + UnitsBetween(base.pos, moved);
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(offset) - static_cast<std::ptrdiff_t>(it->offset);
    for (auto s = it; s != checkpoints_.end(); ++s) {
      s->pos = s->pos - removed + inserted;
      s->offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s->offset) + delta);
    }
    if (complete_) length_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(length_) + delta);
    checkpoints_.erase(keptEnd, it);
    return;
  }
  // No checkpoint after the edit survived: the rest is built again when asked.
  checkpoints_.erase(keptEnd, checkpoints_.end());
  complete_ = false;
}

}  // namespace tessaline
