// Horizontal layout of the memo's lines for a view: x positions from the
// per-character advances of the view's font, without laying a line out
// whole. A line longer than kCheckpointSpacing bytes gets checkpoints every
// kCheckpointSpacing bytes (at character starts) holding the x reached there,
// so the x of any position, and the position under any x, cost a walk of at
// most one checkpoint's span once the checkpoints exist. The checkpoints of a
// line are built the first time the line is asked about and dropped when an
// edit touches it.
//
// Knows characters and widths, nothing of any window system: the Qt view and
// the Windows GDI view both supply advances through GlyphAdvances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"
#include "core/document_memo.h"

namespace tessaline {

// One character of a line as a view draws it.
struct LaidChar {
  std::size_t pos = 0;       // its first byte, from the start of the buffer
  std::size_t length = 1;    // its bytes (CR LF at a line's end is not a character here)
  char32_t codePoint = 0;    // decoded in the memo's code page; an undecodable byte is
                             // its escape code point (codepage.h), drawn as a placeholder
  std::int64_t x = 0;        // its left edge, from the line's start
  int advance = 0;           // its width
};

// The advances of the view's font, in the view's units (pixels).
class GlyphAdvances {
 public:
  virtual ~GlyphAdvances() = default;
  // The advance of one character; tabs never come here (TabStop below).
  // Control characters and escape code points come as they are: the view
  // decides how to draw them visibly, and so their width.
  virtual int Advance(char32_t codePoint) = 0;
  // The distance between tab stops (8 cells of the font's average width).
  virtual int TabStop() = 0;
};

class TextLayout {
 public:
  static constexpr std::size_t kCheckpointSpacing = 4096;

  explicit TextLayout(DocumentMemo& memo);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // A new font: every x is stale. Without advances (nullptr, the start) every
  // character is as wide as its UTF-16 units and tab stops are 8 apart, so
  // x counts columns.
  void SetAdvances(GlyphAdvances* advances);
  // To be called from DocumentMemo::OnTextChanged.
  void TextChanged(const TextChange& change);

  // Bytes of line `line` (without its CR LF), in the memo's lines (0-based).
  std::size_t LineStart(std::size_t line) const;
  std::size_t LineEnd(std::size_t line) const;   // before the break
  // Every line the caret can stand on: the contract's lines and, after a
  // final break, the empty line after it; so at least 1 (an empty memo shows
  // one empty row).
  std::size_t LineCount() const;

  // x of byte position pos (a character start of that line, or its end).
  std::int64_t XOf(std::size_t line, std::size_t pos);
  // The character start of `line` nearest to x (a click): the start of the
  // character holding x, or the one after it when x is past its middle.
  std::size_t PositionAt(std::size_t line, std::int64_t x);
  // The width of a whole line (built from checkpoints for long lines).
  std::int64_t LineWidth(std::size_t line);
  // The width of the widest line measured to its end so far (by LineWidth,
  // or by a walk that reached a long line's end), for the horizontal scroll
  // range; nothing is measured for it, so it costs nothing. It only grows
  // until an assignment of the whole text or a new font sets it back to 0.
  std::int64_t WidestKnown() const;

  // The characters of `line` that meet [x0, x1): the first one whose right
  // edge passes x0 through the last whose left edge is before x1. Appends to out.
  void CharsInSpan(std::size_t line, std::int64_t x0, std::int64_t x1, std::vector<LaidChar>& out);

 private:
  struct Checkpoint {
    std::size_t offset;  // from the line's start, a character start
    std::int64_t x;
  };
  // The checkpoints of one long line, built lazily from its start:
  // points[0] is {0, 0}; complete once a walk reached the line's end.
  struct LineCache {
    std::vector<Checkpoint> points{Checkpoint{0, 0}};
    bool complete = false;
    std::int64_t width = 0;
  };
  // Where a walk over a line may start for a target offset or x: the last
  // checkpoint at or before it (the line's start for a short line).
  Checkpoint StartFor(std::size_t line, std::size_t start, std::size_t end, std::size_t offset, std::int64_t x);
  // Walks the characters of [from, end) (from a character start, at x),
  // calling visit(pos, length, codePoint, x, advance) for each until it
  // returns false. Returns the x reached.
  template <class Visit>
  std::int64_t Walk(std::size_t from, std::size_t end, std::int64_t x, Visit visit);
  // Sums the advances from `from` (a character start, at x) up to the first
  // character start at or after `stop` (<= end), without visiting each
  // character: ASCII runs go through a table, and eight bytes at a time when
  // the printable ASCII characters all have one advance.
  struct Reach {
    std::size_t pos;
    std::int64_t x;
  };
  Reach Measure(std::size_t from, std::size_t end, std::size_t stop, std::int64_t x);
  // The advance of the character c at pos (not a tab); bytes are its bytes.
  int AdvanceOfChar(const DecodedChar& c, const char* bytes);
  int AdvanceOf(char32_t codePoint);
  int TabStop();
  void PrepareAscii();

  DocumentMemo& memo_;
  GlyphAdvances* advances_ = nullptr;
  std::unordered_map<std::size_t, LineCache> checkpoints_;  // by buffer line, for lines over kCheckpointSpacing bytes
  std::vector<int> bmpAdvances_;  // the advances asked so far, by BMP code point; -1: not yet
  int asciiAdvances_[128] = {};   // valid when asciiReady_; the tab's entry is unused
  bool asciiReady_ = false;
  int monoAdvance_ = -1;          // the one advance of 0x20..0x7E, or -1 when they differ
  int tabStop_ = 0;               // 0: not yet asked
  std::int64_t widestKnown_ = 0;
};

}  // namespace tessaline
