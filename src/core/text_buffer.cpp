/*
 * Keeps a text in one string with a movable gap, so that an edit costs the bytes the gap crosses
 * and not the whole text. Readers take a logical position and add the gap's length once it reaches
 * gapStart_, while edits bring the gap to the spot and then shrink or grow it. The line index
 * starts_ describes the same logical text, so it changes with each edit but not when the gap
 * merely moves. Edits do the steps that can throw before they touch the bytes.
 */
#include "core/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessaline {

std::size_t TextBuffer::SpareGap(std::size_t length) {
  // The lower bound rules below 512 KiB of text and the upper one from 1 GiB; between them the gap
  // is 1/128 of the text, so 1 MiB gets 8 KiB.
  return std::clamp<std::size_t>(length / 128, 4096, std::size_t{8} << 20);
}

TextBuffer::TextBuffer(std::string_view text) { Assign(text); }

TextBuffer::TextBuffer(const TextBuffer& other)
    : data_(other.data_),
      capacity_(other.capacity_),
      gapStart_(other.gapStart_),
      gapEnd_(other.gapEnd_),
      starts_(other.starts_) {}

TextBuffer& TextBuffer::operator=(const TextBuffer& other) {
  if (this != &other) {
    // The copy is made before anything here changes, so a failed allocation leaves this buffer as
    // it was.
    TextBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::size_t TextBuffer::Length() const { return capacity_ - GapLength(); }

char TextBuffer::At(std::size_t pos) const { return data_[pos < gapStart_ ? pos : pos + GapLength()]; }

std::string_view TextBuffer::Part1() const { return std::string_view(data_.data(), gapStart_); }

std::string_view TextBuffer::Part2() const { return std::string_view(data_.data() + gapEnd_, capacity_ - gapEnd_); }

std::string_view TextBuffer::Contiguous() {
  MoveGap(Length());
  return std::string_view(data_.data(), gapStart_);
}

// Copies up to two runs, one on each side of the gap. With gapStart_ 4, Substr(2, 5) takes 2 bytes
// before the gap and 3 after it.
std::string TextBuffer::Substr(std::size_t start, std::size_t length) const {
  const std::size_t n = Length();
  start = std::min(start, n);
  // Compared with n - start, not by adding start and length, so a huge length cannot overflow.
  length = std::min(length, n - start);
  std::string out;
  out.resize(length);
  const std::size_t end = start + length;
  std::size_t written = 0;
  if (start < gapStart_) {
    const std::size_t k = std::min(end, gapStart_) - start;
    std::memcpy(out.data(), data_.data() + start, k);
    written = k;
  }
  if (end > gapStart_) {
    const std::size_t from = std::max(start, gapStart_);
    std::memcpy(out.data() + written, data_.data() + from + GapLength(), end - from);
  }
  return out;
}

bool TextBuffer::Equals(std::size_t start, std::size_t length, std::string_view text) const {
  const std::size_t n = Length();
  start = std::min(start, n);
  length = std::min(length, n - start);
  // The length is clamped by now, so a range reaching past the end can still equal a shorter text.
  if (length != text.size()) return false;
  const std::size_t end = start + length;
  std::size_t done = 0;
  if (start < gapStart_) {
    const std::size_t k = std::min(end, gapStart_) - start;
    if (std::memcmp(data_.data() + start, text.data(), k) != 0) return false;
    done = k;
  }
  if (end > gapStart_) {
    const std::size_t from = std::max(start, gapStart_);
    if (std::memcmp(data_.data() + from + GapLength(), text.data() + done, end - from) != 0) return false;
  }
  return true;
}

std::string_view TextBuffer::View(std::size_t start, std::size_t length) {
  const std::size_t n = Length();
  start = std::min(start, n);
  length = std::min(length, n - start);
  const std::size_t end = start + length;
  // Only a range that straddles the gap needs a move. With the gap at 10, the range 8 to 30 has 2
  // bytes before it and 20 after, so the gap goes to 8.
  if (start < gapStart_ && end > gapStart_) {
    // Out of the range the shorter way.
    MoveGap(gapStart_ - start <= end - gapStart_ ? start : end);
  }
  if (length == 0) return std::string_view();
  return std::string_view(data_.data() + (start < gapStart_ ? start : start + GapLength()), length);
}

// pos is a logical position and must not exceed Length(); callers clamp it first.
void TextBuffer::MoveGap(std::size_t pos) {
  const std::size_t gap = GapLength();
  if (pos < gapStart_) {
    const std::size_t d = gapStart_ - pos;
    // The two ranges overlap when d exceeds the gap, hence memmove. With gap [4, 7) and pos 1,
    // bytes 1 to 3 go to 4 to 6 and the gap becomes [1, 4).
    std::memmove(data_.data() + gapEnd_ - d, data_.data() + pos, d);
    gapStart_ = pos;
    gapEnd_ = pos + gap;
  } else if (pos > gapStart_) {
    const std::size_t d = pos - gapStart_;
    std::memmove(data_.data() + gapStart_, data_.data() + gapEnd_, d);
    gapStart_ = pos;
    gapEnd_ = pos + gap;
  }
}

void TextBuffer::ReserveGap(std::size_t need) {
  if (GapLength() >= need) return;
  const std::size_t length = Length();
  const std::size_t newCapacity = length + need + SpareGap(length + need);
  // Each byte written once: the text before the gap, the new gap, the text after it.
  std::string bigger;
  bigger.reserve(newCapacity);
  bigger.append(Part1());
  bigger.append(newCapacity - length, '\0');
  bigger.append(Part2());
  // Taken before capacity_ and gapEnd_ change, since it measures the old layout; gapStart_ stays
  // valid as the text before the gap keeps its place.
  const std::size_t tail = capacity_ - gapEnd_;
  data_ = std::move(bigger);
  capacity_ = newCapacity;
  gapEnd_ = newCapacity - tail;
}

std::size_t TextBuffer::CapacityBytes() const { return capacity_ + starts_.MemoryBytes(); }

// ---- the line index -----------------------------------------------------------

std::size_t TextBuffer::LineStart(std::size_t line) const {
  if (line == 0) return 0;
  if (line > starts_.Count()) return Length();
  return static_cast<std::size_t>(starts_.At(line - 1));
}

std::size_t TextBuffer::LineOfPosition(std::size_t pos) const { return starts_.CountAtOrBefore(pos); }

// ---- edits --------------------------------------------------------------------

void TextBuffer::Replace(std::size_t start, std::size_t length, std::string_view text) {
  const std::size_t n = Length();
  start = std::min(start, n);
  length = std::min(length, n - start);
  std::string own;
  if (!text.empty() && capacity_ != 0 && text.data() >= data_.data() && text.data() < data_.data() + capacity_) {
    own.assign(text);  // a view into this buffer moves with the gap
    text = own;
  }
  // Everything that can fail first: room in the gap, then the index (which
  // changes nothing when it fails).
  if (text.size() > length && text.size() - length > kMaxLength - n) throw std::length_error("text too long");
  // Only the growth is needed, because the replaced bytes join the gap below.
  if (text.size() > length) ReserveGap(text.size() - length);
  starts_.Replace(start, length, text);

  // The bytes.
  MoveGap(start);
  // Widening the gap over the replaced bytes deletes them without a copy.
  gapEnd_ += length;
  if (!text.empty()) std::memcpy(data_.data() + gapStart_, text.data(), text.size());
  gapStart_ += text.size();
}

void TextBuffer::Assign(std::string_view text) {
  if (text.size() > kMaxLength) throw std::length_error("text too long");
  std::string copy;
  copy.reserve(text.size() + SpareGap(text.size()));
  copy.append(text);
  Exchange(std::move(copy));
}

std::string TextBuffer::Exchange(std::string&& text) {
  // Checked before the index is dropped, so a text that is too long changes nothing.
  if (text.size() > kMaxLength) throw std::length_error("text too long");
  // The old index goes before the new one is made, so that the two are never
  // held at once; should the new one not fit, the old one is made again from
  // the bytes (which have not changed) in the room it left.
  starts_ = LineStarts();
  std::optional<LineStarts> starts;
  try {
    starts.emplace(text);
  } catch (...) {
    starts_ = LineStarts(Contiguous());
    throw;
  }
  return Exchange(std::move(text), std::move(*starts));
}

// starts is taken unchecked; an index of another text would make the line lookups wrong.
std::string TextBuffer::Exchange(std::string&& text, LineStarts&& starts) {
  const std::size_t n = text.size();
  if (n > kMaxLength) throw std::length_error("text too long");
  // Nothing below allocates: the old text is made contiguous in place and
  // both strings change hands.
  MoveGap(Length());
  // Cuts off the gap, now at the end, so that the string handed back holds just the text.
  data_.resize(gapStart_);
  std::string old = std::move(data_);
  data_ = std::move(text);
  data_.resize(data_.capacity());  // the spare capacity is the gap
  capacity_ = data_.size();
  gapStart_ = n;
  gapEnd_ = capacity_;
  starts_ = std::move(starts);
  return old;
}

}  // namespace tessaline
