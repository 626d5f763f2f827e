#include "core/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaline {

namespace {

// The starts of the lines that the LF bytes of s begin, s standing at `base`,
// in order. Sixteen bytes are compared at a time; a set bit of the mask is an
// LF (the text of a load is mostly not LF, so the loop seldom branches).
template <class Push>
void ForEachLineStart(std::string_view s, std::size_t base, Push push) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf)));
    while (mask != 0) {
      push(base + i + static_cast<std::size_t>(__builtin_ctz(mask)) + 1);
      mask &= mask - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\n') push(base + i + 1);
  }
}

// The LF bytes of s. With SSE2: the comparison results (0 or -1 a byte) are
// summed in byte counters for up to 255 blocks, then added up with one SAD.
std::size_t CountLineFeeds(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    __m128i counters = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
    }
    const __m128i sums = _mm_sad_epu8(counters, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
  return count;
}

}  // namespace

std::size_t TextBuffer::SpareGap(std::size_t length) {
  return std::clamp<std::size_t>(length / 32, 4096, std::size_t{8} << 20);
}

TextBuffer::TextBuffer(std::string_view text) { Assign(text); }

TextBuffer::TextBuffer(const TextBuffer& other)
    : data_(other.data_),
      capacity_(other.capacity_),
      gapStart_(other.gapStart_),
      gapEnd_(other.gapEnd_),
      starts_(other.starts_),
      lineFeeds_(other.lineFeeds_),
      split_(other.split_),
      startsGap_(other.startsGap_),
      delta_(other.delta_) {}

TextBuffer& TextBuffer::operator=(const TextBuffer& other) {
  if (this != &other) {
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

std::string TextBuffer::Substr(std::size_t start, std::size_t length) const {
  const std::size_t n = Length();
  start = std::min(start, n);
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
  if (start < gapStart_ && end > gapStart_) {
    // Out of the range the shorter way.
    MoveGap(gapStart_ - start <= end - gapStart_ ? start : end);
  }
  if (length == 0) return std::string_view();
  return std::string_view(data_.data() + (start < gapStart_ ? start : start + GapLength()), length);
}

void TextBuffer::MoveGap(std::size_t pos) {
  const std::size_t gap = GapLength();
  if (pos < gapStart_) {
    const std::size_t d = gapStart_ - pos;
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
  const std::size_t tail = capacity_ - gapEnd_;
  data_ = std::move(bigger);
  capacity_ = newCapacity;
  gapEnd_ = newCapacity - tail;
}

std::size_t TextBuffer::CapacityBytes() const { return capacity_ + starts_.capacity() * sizeof(std::uint32_t); }

// ---- the line index -----------------------------------------------------------

std::size_t TextBuffer::StartAt(std::size_t k) const {
  return k < split_ ? starts_[k] : static_cast<std::uint32_t>(starts_[k + startsGap_] + delta_);
}

std::size_t TextBuffer::StartsAtOrBefore(std::size_t pos) const {
  // The entries are increasing over both parts; search the left part when
  // its last entry is past pos, else the right part.
  if (split_ > 0 && starts_[split_ - 1] > pos) {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(split_), pos) -
                                    starts_.begin());
  }
  const auto first = starts_.begin() + static_cast<std::ptrdiff_t>(split_ + startsGap_);
  const std::uint32_t delta = delta_;
  const auto it = std::partition_point(first, starts_.end(), [pos, delta](std::uint32_t stored) {
    return static_cast<std::uint32_t>(stored + delta) <= pos;
  });
  return split_ + static_cast<std::size_t>(it - first);
}

void TextBuffer::MoveSplit(std::size_t k) {
  std::uint32_t* s = starts_.data();
  if (k < split_) {
    // Entries [k, split_) move right of the gap and become relative; from the
    // top down, so that no entry is overwritten before it is read.
    for (std::size_t i = split_; i-- > k;) s[i + startsGap_] = static_cast<std::uint32_t>(s[i] - delta_);
  } else {
    for (std::size_t i = split_; i < k; ++i) s[i] = static_cast<std::uint32_t>(s[i + startsGap_] + delta_);
  }
  split_ = k;
}

void TextBuffer::ReserveStarts(std::size_t more) {
  if (startsGap_ >= more) return;
  const std::size_t right = lineFeeds_ - split_;
  const std::size_t newGap = more + std::max<std::size_t>(64, (lineFeeds_ + more) / 8);
  std::vector<std::uint32_t> bigger(split_ + newGap + right);
  std::copy(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(split_), bigger.begin());
  std::copy(starts_.end() - static_cast<std::ptrdiff_t>(right), starts_.end(),
            bigger.begin() + static_cast<std::ptrdiff_t>(split_ + newGap));
  starts_ = std::move(bigger);
  startsGap_ = newGap;
}

std::size_t TextBuffer::LineStart(std::size_t line) const {
  if (line == 0) return 0;
  if (line > lineFeeds_) return Length();
  return StartAt(line - 1);
}

std::size_t TextBuffer::LineOfPosition(std::size_t pos) const { return StartsAtOrBefore(pos); }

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
  // Everything that can fail first: room in the gap and in the index.
  if (text.size() > length && text.size() - length > kMaxLength - n) throw std::length_error("text too long");
  const std::size_t inserted = CountLineFeeds(text);
  if (text.size() > length) ReserveGap(text.size() - length);
  ReserveStarts(inserted);

  // The index: the entries (start, start + length] are the breaks removed.
  const std::size_t first = StartsAtOrBefore(start);
  const std::size_t removed = StartsAtOrBefore(start + length) - first;
  MoveSplit(first);
  startsGap_ += removed;
  lineFeeds_ -= removed;
  delta_ = static_cast<std::uint32_t>(delta_ + (text.size() - length));  // wraps for a shrink: exact modulo 2^32
  ForEachLineStart(text, start, [this](std::size_t lineStart) {
    starts_[split_++] = static_cast<std::uint32_t>(lineStart);
    --startsGap_;
    ++lineFeeds_;
  });

  // The bytes.
  MoveGap(start);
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
  const std::size_t n = text.size();
  if (n > kMaxLength) throw std::length_error("text too long");
  // Counting first (a vectorised pass) sizes the index exactly, with a small gap.
  const std::size_t lineFeeds = CountLineFeeds(text);
  std::vector<std::uint32_t> starts;
  starts.reserve(lineFeeds + lineFeeds / 64 + 64);
  ForEachLineStart(text, 0, [&starts](std::size_t lineStart) { starts.push_back(static_cast<std::uint32_t>(lineStart)); });
  starts.resize(starts.capacity());  // within the reservation: no allocation
  // Nothing below allocates: the old text is made contiguous in place and
  // both strings change hands.
  MoveGap(Length());
  data_.resize(gapStart_);
  std::string old = std::move(data_);
  data_ = std::move(text);
  data_.resize(data_.capacity());  // the spare capacity is the gap
  capacity_ = data_.size();
  gapStart_ = n;
  gapEnd_ = capacity_;
  lineFeeds_ = lineFeeds;
  split_ = lineFeeds_;
  startsGap_ = starts.size() - lineFeeds_;
  starts_ = std::move(starts);
  delta_ = 0;
  return old;
}

}  // namespace tessaline
