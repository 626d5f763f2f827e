#include "core/text_layout.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/codepage.h"

namespace tessaline {

namespace {

constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();
constexpr std::int64_t kNoX = std::numeric_limits<std::int64_t>::max();

}  // namespace

TextLayout::TextLayout(DocumentMemo& memo) : memo_(memo) {}

TextLayout::~TextLayout() = default;

void TextLayout::SetAdvances(GlyphAdvances* advances) {
  advances_ = advances;
  checkpoints_.clear();
  bmpAdvances_.clear();
  tabStop_ = 0;
  widestKnown_ = 0;
}

int TextLayout::AdvanceOf(char32_t codePoint) {
  if (advances_ == nullptr) return codePoint >= 0x10000 ? 2 : 1;
  if (codePoint >= 0x10000) return advances_->Advance(codePoint);
  if (bmpAdvances_.empty()) bmpAdvances_.assign(0x10000, -1);
  int& cached = bmpAdvances_[codePoint];
  if (cached < 0) cached = std::max(0, advances_->Advance(codePoint));
  return cached;
}

int TextLayout::TabStop() {
  if (tabStop_ == 0) tabStop_ = advances_ == nullptr ? 8 : std::max(1, advances_->TabStop());
  return tabStop_;
}

template <class Visit>
std::int64_t TextLayout::Walk(std::size_t from, std::size_t end, std::int64_t x, Visit visit) {
  const TextBuffer& buffer = memo_.Buffer();
  std::size_t pos = from;
  char bytes[4];
  while (pos < end) {
    const std::size_t k = std::min<std::size_t>(4, end - pos);
    for (std::size_t i = 0; i < k; ++i) bytes[i] = buffer.At(pos + i);
    const DecodedChar c = DecodeChar(std::string_view(bytes, k), 0);
    int advance;
    if (c.codePoint == '\t') {
      const std::int64_t tab = TabStop();
      advance = static_cast<int>((x / tab + 1) * tab - x);
    } else if (c.units == 2 && c.length == 2) {
      // A GBK pair without a mapping shows as its two bytes.
      const auto trail = static_cast<unsigned char>(bytes[1]);
      advance = AdvanceOf(c.codePoint) + AdvanceOf(trail < 0x80 ? trail : kEscapeBase + trail);
    } else {
      advance = AdvanceOf(c.codePoint);
    }
    if (!visit(pos, c.length, c.codePoint, x, advance)) return x;
    x += advance;
    pos += c.length;
  }
  return x;
}

TextLayout::Checkpoint TextLayout::StartFor(std::size_t line, std::size_t start, std::size_t end, std::size_t offset,
                                            std::int64_t x) {
  if (end - start <= kCheckpointSpacing) return Checkpoint{0, 0};
  LineCache& cache = checkpoints_[line];
  const Checkpoint last = cache.points.back();
  if (!cache.complete && (offset == kNoOffset ? last.x <= x : last.offset <= offset)) {
    // Extend the checkpoints from the last one until one stands past the target.
    bool stopped = false;
    const std::int64_t reached = Walk(start + last.offset, end, last.x,
                                      [&](std::size_t pos, std::size_t, char32_t, std::int64_t left, int) {
                                        const std::size_t o = pos - start;
                                        if (o >= cache.points.back().offset + kCheckpointSpacing) {
                                          cache.points.push_back(Checkpoint{o, left});
                                          if (offset == kNoOffset ? left > x : o > offset) {
                                            stopped = true;
                                            return false;
                                          }
                                        }
                                        return true;
                                      });
    if (!stopped) {
      cache.complete = true;
      cache.width = reached;
      widestKnown_ = std::max(widestKnown_, reached);
    }
  }
  const std::vector<Checkpoint>& points = cache.points;
  // The last checkpoint at or before the target.
  const auto after = offset == kNoOffset
                         ? std::upper_bound(points.begin(), points.end(), x,
                                            [](std::int64_t v, const Checkpoint& p) { return v < p.x; })
                         : std::upper_bound(points.begin(), points.end(), offset,
                                            [](std::size_t v, const Checkpoint& p) { return v < p.offset; });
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
  const std::size_t offset = change.start - memo_.Buffer().LineStart(first);
  const auto it = checkpoints_.find(first);
  if (it != checkpoints_.end()) {
    std::vector<Checkpoint>& points = it->second.points;
    points.erase(std::lower_bound(points.begin() + 1, points.end(), offset,
                                  [](const Checkpoint& p, std::size_t v) { return p.offset < v; }),
                 points.end());
    it->second.complete = false;
  }
  // Lines joined into the first are gone; the lines after move.
  if (change.linesRemoved == 0 && change.linesInserted == 0) return;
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
  pos = std::clamp(pos, start, end);
  const Checkpoint from = StartFor(line, start, end, pos - start, kNoX);
  return Walk(start + from.offset, end, from.x,
              [pos](std::size_t p, std::size_t length, char32_t, std::int64_t, int) { return p + length <= pos; });
}

std::size_t TextLayout::PositionAt(std::size_t line, std::int64_t x) {
  const std::size_t start = LineStart(line);
  const std::size_t end = LineEnd(line);
  const Checkpoint from = StartFor(line, start, end, kNoOffset, x);
  std::size_t found = end;
  Walk(start + from.offset, end, from.x, [&](std::size_t p, std::size_t, char32_t, std::int64_t left, int advance) {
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
    StartFor(line, start, end, end - start, kNoX);
    // The walk to the end completes the line unless the last checkpoint
    // stands exactly at it; the width is then the walk from there.
    const LineCache& cache = checkpoints_[line];
    width = cache.complete ? cache.width : XOf(line, end);
  } else {
    width = Walk(start, end, 0, [](std::size_t, std::size_t, char32_t, std::int64_t, int) { return true; });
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
         if (left + advance > x0) out.push_back(LaidChar{p, length, codePoint, left, advance});
         return true;
       });
}

}  // namespace tessaline
