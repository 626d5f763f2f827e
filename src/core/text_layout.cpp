/*
 * Turns byte positions in a line into x positions and back, working straight on the memo's
 * two-part text buffer. A query first asks StartFor for a known point at or before its target,
 * then covers the rest either with Measure, which only sums widths, or with Walk, which reports
 * characters one by one. Both must advance over tabs, ASCII and multibyte characters in the same
 * way, or drawing and caret positions would disagree. The cached widths depend on the font and the
 * checkpoints on font and text, so SetAdvances and TextChanged have to be called before the next
 * query after either changes.
 */
#include "core/text_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/char_appearance.h"
#include "core/codepage.h"

namespace tessaline {

namespace {

// As StartFor's offset, this selects the search by x; with a real offset the x argument is
// ignored.
constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();
// No line reaches this x, so a search for it runs on to the line's end.
constexpr std::int64_t kNoX = std::numeric_limits<std::int64_t>::max();

}  // namespace

TextLayout::TextLayout(DocumentMemo& memo) : memo_(memo) {}

TextLayout::~TextLayout() = default;

// Drops everything derived from the previous font; each cache refills when next needed. The
// pointer is kept and not owned, so the object must live until another call replaces it.
void TextLayout::SetAdvances(GlyphAdvances* advances) {
  advances_ = advances;
  asciiReady_ = false;
  monoAdvance_ = -1;
  checkpoints_.clear();
  bmpAdvances_.clear();
  tabStop_ = 0;
  widestKnown_ = 0;
}

// Negative widths are raised to 0, which leaves -1 free to mean "not yet asked" in the table and
// keeps x from running backwards along a line. Code points from 0x10000 up have no table entry and
// are asked for each time.
int TextLayout::AdvanceOf(char32_t codePoint) {
  if (advances_ == nullptr) return codePoint >= 0x10000 ? 2 : 1;
  if (codePoint >= 0x10000) return std::max(0, advances_->Advance(codePoint));
  if (bmpAdvances_.empty()) bmpAdvances_.assign(0x10000, -1);
  int& cached = bmpAdvances_[codePoint];
  if (cached < 0) cached = std::max(0, advances_->Advance(codePoint));
  return cached;
}

int TextLayout::AdvanceOfChar(const DecodedChar& c, const char* bytes) {
  // Two units in two bytes marks such a pair; a mapped character beyond the BMP takes four bytes
  // in GB18030 or UTF-8 and goes the ordinary way.
  if (c.units == 2 && c.length == 2) {
    // A GBK pair without a mapping shows as its two bytes.
    const DrawnParts parts = DrawnPartsOf(c.codePoint, c.length, static_cast<unsigned char>(bytes[1]));
    return AdvanceOf(parts.codePoints[0]) + (parts.count == 2 ? AdvanceOf(parts.codePoints[1]) : 0);
  }
  return AdvanceOf(c.codePoint);
}

int TextLayout::TabStop() {
  // The minimum of 1 keeps TabAdvance from dividing by zero, and keeps a stored answer distinct
  // from the 0 that means unasked.
  if (tabStop_ == 0) tabStop_ = advances_ == nullptr ? 8 : std::max(1, advances_->TabStop());
  return tabStop_;
}

void TextLayout::PrepareAscii() {
  if (asciiReady_) return;
  for (char32_t b = 0; b < 128; ++b) asciiAdvances_[b] = b == '\t' ? 0 : AdvanceOf(b);
  // The space sets the width the others are compared with. After one mismatch the value is -1,
  // which no later advance can equal since AdvanceOf never returns a negative, so it stays -1 to
  // the end of the loop.
  monoAdvance_ = asciiAdvances_[0x20];
  for (int b = 0x21; b < 0x7F; ++b) {
    if (asciiAdvances_[b] != monoAdvance_) monoAdvance_ = -1;
  }
  asciiReady_ = true;
}

namespace {

// The advance of a tab at x: to the next stop.
inline int TabAdvance(std::int64_t x, std::int64_t tab) { return static_cast<int>((x / tab + 1) * tab - x); }

// True when the eight bytes of w are all printable ASCII (0x20..0x7E): a
// byte below 0x20 borrows into its top bit, 0x7F and above carry into it or
// have it set. A borrow or carry into the next byte only happens when a byte
// already failed, so the test is exact.
inline bool AllPrintableAscii(std::uint64_t w) {
  constexpr std::uint64_t k20 = 0x2020202020202020ull;
  constexpr std::uint64_t k01 = 0x0101010101010101ull;
  constexpr std::uint64_t k80 = 0x8080808080808080ull;
  // At the edges: 0x1F - 0x20 gives 0xFF and 0x7F + 1 gives 0x80, both with the top bit set, while
  // 0x20 - 0x20 gives 0 and 0x7E + 1 gives 0x7F, both with it clear.
  return (((w - k20) | (w + k01) | w) & k80) == 0;
}

}  // namespace

template <class Visit>
std::int64_t TextLayout::Walk(std::size_t from, std::size_t end, std::int64_t x, Visit visit) {
  PrepareAscii();
  const int codePage = memo_.CodePage();
  const std::int64_t tab = TabStop();
  const TextBuffer& buffer = memo_.Buffer();
  // Positions count text bytes only, so the second part begins at position Part1().size().
  const std::size_t gap = buffer.Part1().size();
  std::size_t pos = from;
  while (pos < end) {
    // The contiguous part of the buffer that holds pos.
    const bool first = pos < gap;
    const std::size_t partStart = first ? 0 : gap;
    const char* part = first ? buffer.Part1().data() : buffer.Part2().data();
    const std::size_t partEnd = first ? std::min(end, gap) : end;
    while (pos < partEnd) {
      const char* q = part + (pos - partStart);
      const auto b0 = static_cast<unsigned char>(*q);
      if (b0 < 0x80) {
        const int advance = b0 == '\t' ? TabAdvance(x, tab) : asciiAdvances_[b0];
        // A visitor that stops the walk leaves x at the left edge of the character it refused.
        if (!visit(pos, std::size_t{1}, static_cast<char32_t>(b0), x, advance)) return x;
        x += advance;
        ++pos;
        continue;
      }
      char stitched[4];
      const char* bytes = q;
      std::size_t avail = std::min<std::size_t>(4, partEnd - pos);
      // Bytes beyond `end` are never offered to the decoder, so a lead byte at the end of a line
      // cannot pair with the CR after it.
      if (avail < 4 && partEnd < end) {  // the character may go on after the gap
        avail = std::min<std::size_t>(4, end - pos);
        for (std::size_t i = 0; i < avail; ++i) stitched[i] = buffer.At(pos + i);
        bytes = stitched;
      }
      const DecodedChar c = DecodeChar(std::string_view(bytes, avail), 0, codePage);
      const int advance = AdvanceOfChar(c, bytes);
      if (!visit(pos, c.length, c.codePoint, x, advance)) return x;
      x += advance;
      // A character that straddles the gap leaves pos beyond partEnd; the outer loop then goes on
      // inside the second part.
      pos += c.length;
    }
  }
  return x;
}

TextLayout::Reach TextLayout::Measure(std::size_t from, std::size_t end, std::size_t stop, std::int64_t x) {
  PrepareAscii();
  const int codePage = memo_.CodePage();
  const std::int64_t tab = TabStop();
  const int mono = monoAdvance_;
  const TextBuffer& buffer = memo_.Buffer();
  const std::size_t gap = buffer.Part1().size();
  stop = std::min(stop, end);
  std::size_t pos = from;
  while (pos < stop) {
    const bool first = pos < gap;
    const std::size_t partStart = first ? 0 : gap;
    const char* part = first ? buffer.Part1().data() : buffer.Part2().data();
    const std::size_t partEnd = first ? std::min(end, gap) : end;
    // `stop` limits where a character may start, `partEnd` which bytes it may use. With a stop of
    // 4096 and a two-byte character at 4095, the whole character is counted and the position
    // returned is 4097.
    const std::size_t limit = std::min(partEnd, stop);
    while (pos < limit) {
      const char* q = part + (pos - partStart);
      // The word must lie wholly before the limit, so it crosses neither the gap nor the stop. A
      // tab fails the printable test and takes the single-byte path, because its width depends on
      // the x reached.
      if (pos + 8 <= limit) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        if (AllPrintableAscii(w)) {
          if (mono >= 0) {
            // With a common advance of 7, eight characters add 56 without a table lookup.
            x += 8 * static_cast<std::int64_t>(mono);
          } else {
            const auto* u = reinterpret_cast<const unsigned char*>(q);
            x += (asciiAdvances_[u[0]] + asciiAdvances_[u[1]]) + (asciiAdvances_[u[2]] + asciiAdvances_[u[3]]) +
                 (asciiAdvances_[u[4]] + asciiAdvances_[u[5]]) + (asciiAdvances_[u[6]] + asciiAdvances_[u[7]]);
          }
          pos += 8;
          continue;
        }
      }
      const auto b0 = static_cast<unsigned char>(*q);
      if (b0 < 0x80) {
        x += b0 == '\t' ? TabAdvance(x, tab) : asciiAdvances_[b0];
        ++pos;
        continue;
      }
      // A character that starts before the stop counts whole.
      char stitched[4];
      const char* bytes = q;
      std::size_t avail = std::min<std::size_t>(4, partEnd - pos);
      if (avail < 4 && partEnd < end) {
        avail = std::min<std::size_t>(4, end - pos);
        for (std::size_t i = 0; i < avail; ++i) stitched[i] = buffer.At(pos + i);
        bytes = stitched;
      }
      const DecodedChar c = DecodeChar(std::string_view(bytes, avail), 0, codePage);
      x += AdvanceOfChar(c, bytes);
      pos += c.length;
    }
  }
  return Reach{pos, x};
}

TextLayout::Checkpoint TextLayout::StartFor(std::size_t line, std::size_t start, std::size_t end, std::size_t offset,
                                            std::int64_t x) {
  // Short lines get no cache entry; measuring them from the start is already within one span.
  if (end - start <= kCheckpointSpacing) return Checkpoint{0, 0};
  // A new entry starts with the point {0, 0}, so back() below always has an element.
  LineCache& cache = checkpoints_[line];
  // Extend the checkpoints from the last one until one stands past the
  // target, or the line is walked to its end.
  while (!cache.complete &&
         (offset == kNoOffset ? cache.points.back().x <= x : cache.points.back().offset <= offset)) {
    const Checkpoint last = cache.points.back();
    // For a line of 10000 ASCII bytes, each 7 wide, and target offset 5000, the loop adds points
    // at 4096 (x 28672) and 8192, then stops. The one at 4096 is returned, and XOf measures the
    // remaining 904 bytes to reach 35000.
    const Reach r = Measure(start + last.offset, end, start + last.offset + kCheckpointSpacing, last.x);
    // The end itself gets no checkpoint; its x is kept as the width, which is valid only while
    // `complete` is set.
    if (r.pos >= end) {
      cache.complete = true;
      cache.width = r.x;
      widestKnown_ = std::max(widestKnown_, r.x);
    } else {
      cache.points.push_back(Checkpoint{r.pos - start, r.x});
    }
  }
  const std::vector<Checkpoint>& points = cache.points;
  // The last checkpoint at or before the target.
  const auto after = offset == kNoOffset
                         ? std::upper_bound(points.begin(), points.end(), x,
                                            [](std::int64_t v, const Checkpoint& p) { return v < p.x; })
                         : std::upper_bound(points.begin(), points.end(), offset,
                                            [](std::size_t v, const Checkpoint& p) { return v < p.offset; });
  // Only a negative x comes before the first point; it gets the line's start.
  return after == points.begin() ? points.front() : *(after - 1);
}

void TextLayout::TextChanged(const TextChange& change) {
  if (change.whole) {
    checkpoints_.clear();
    widestKnown_ = 0;
    return;
  }
  if (checkpoints_.empty()) return;
  // The line that held the change keeps the checkpoints before the first
  // changed byte: their x depends only on the bytes before them, the byte
  // at the checkpoint included (a lead byte there could pair otherwise).
  const std::size_t first = change.firstLine;
  // Checkpoint offsets count from the line's start, so the change's buffer position is converted
  // before comparing.
  const std::size_t offset = change.start - memo_.Buffer().LineStart(first);
  const auto it = checkpoints_.find(first);
  if (it != checkpoints_.end()) {
    std::vector<Checkpoint>& points = it->second.points;
    // The search begins after the first point so that {0, 0} survives every edit. With points at
    // 0, 4096 and 8192, a change at offset 5000 keeps 0 and 4096, while one at 4096 keeps only 0.
    points.erase(std::lower_bound(points.begin() + 1, points.end(), offset,
                                  [](const Checkpoint& p, std::size_t v) { return p.offset < v; }),
                 points.end());
    it->second.complete = false;
  }
  // Lines joined into the first are gone; the lines after move.
  if (change.linesRemoved == 0 && change.linesInserted == 0) return;
  // A second map is filled because a renumbered line could collide with a key that has not been
  // moved yet.
  std::unordered_map<std::size_t, LineCache> moved;
  moved.reserve(checkpoints_.size());
  for (auto& [line, cache] : checkpoints_) {
    if (line <= first) {
      moved.emplace(line, std::move(cache));
    } else if (line > first + change.linesRemoved) {
      moved.emplace(line - change.linesRemoved + change.linesInserted, std::move(cache));
    }
  }
  checkpoints_ = std::move(moved);
}

std::size_t TextLayout::LineStart(std::size_t line) const { return memo_.Buffer().LineStart(line); }

std::size_t TextLayout::LineEnd(std::size_t line) const {
  const TextBuffer& buffer = memo_.Buffer();
  if (line < buffer.CountLF()) return buffer.LineStart(line + 1) - 2;  // before CR LF
  return buffer.Length();
}

std::size_t TextLayout::LineCount() const { return memo_.Buffer().LineCountWithLast(); }

std::int64_t TextLayout::XOf(std::size_t line, std::size_t pos) {
  const std::size_t start = LineStart(line);
  const std::size_t end = LineEnd(line);
  // A position outside the line gives x 0 or the line's full width, not a measurement into a
  // neighbouring line.
  pos = std::clamp(pos, start, end);
  const Checkpoint from = StartFor(line, start, end, pos - start, kNoX);
  return Measure(start + from.offset, end, pos, from.x).x;
}

std::size_t TextLayout::PositionAt(std::size_t line, std::int64_t x) {
  const std::size_t start = LineStart(line);
  const std::size_t end = LineEnd(line);
  const Checkpoint from = StartFor(line, start, end, kNoOffset, x);
  // Stays at the line's end when x is at or past the middle of the last character, or the line is
  // empty.
  std::size_t found = end;
  Walk(start + from.offset, end, from.x, [&](std::size_t p, std::size_t, char32_t, std::int64_t left, int advance) {
    // Compares x with the character's middle, doubled to avoid halving an odd width. For a left
    // edge of 10 and a width of 7, x 13 gives 26 < 27 and picks this character; x 14 gives 28 and
    // moves on.
    if (2 * x < 2 * left + advance) {
      found = p;
      return false;
    }
    return true;
  });
  return found;
}

std::int64_t TextLayout::LineWidth(std::size_t line) {
  const std::size_t start = LineStart(line);
  const std::size_t end = LineEnd(line);
  std::int64_t width;
  if (end - start > kCheckpointSpacing) {
    StartFor(line, start, end, kNoOffset, kNoX);  // walks the line to its end
    // The entry is complete after the call above, so its width belongs to the current text.
    width = checkpoints_[line].width;
  } else {
    width = Measure(start, end, end, 0).x;
  }
  widestKnown_ = std::max(widestKnown_, width);
  return width;
}

std::int64_t TextLayout::WidestKnown() const { return widestKnown_; }

void TextLayout::CharsInSpan(std::size_t line, std::int64_t x0, std::int64_t x1, std::vector<LaidChar>& out) {
  const std::size_t start = LineStart(line);
  const std::size_t end = LineEnd(line);
  const Checkpoint from = StartFor(line, start, end, kNoOffset, x0);
  Walk(start + from.offset, end, from.x,
       [&](std::size_t p, std::size_t length, char32_t codePoint, std::int64_t left, int advance) {
         if (left >= x1) return false;
         // For the span [10, 20) and characters 7 wide, the one at 0 ends at 7 and is skipped,
         // those at 7 and 14 are added, and the one at 21 ends the walk.
         if (left + advance > x0) out.push_back(LaidChar{p, length, codePoint, left, advance});
         return true;
       });
}

}  // namespace tessaline
