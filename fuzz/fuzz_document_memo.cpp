// The document model against a naive one: a std::string with the contract's
// position rules written out plainly and a stack of whole texts for undo.
// Each input is a code page byte and then operations of four bytes (what,
// where, how long, which text); after each the texts, line lists and line
// positions and widths agree, and the layout's x of the caret and its line's width
// equal a plain sum of advances (long lines come from repeated insertions,
// so checkpoints are built, kept and dropped).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/text_layout.h"

namespace {

struct Naive {
  std::string text;
  std::vector<std::string> undo;
  std::size_t selStart = 0;
  std::size_t selEnd = 0;

  // Clamps a position to the text, then moves it back to a character's start and out of a CR LF
  // pair: in "a\r\nb" position 2 becomes 1. The loop has no lower bound of its own and relies on
  // position 0 being a boundary.
  std::size_t Snap(long long p) const {
    if (p <= 0) return 0;
    std::size_t i = std::min(static_cast<std::size_t>(p), text.size());
    while (!tessaline::IsCharBoundary(text, i)) --i;
    if (i > 0 && i < text.size() && text[i] == '\n' && text[i - 1] == '\r') --i;
    return i;
  }
  void Replace(std::size_t from, std::size_t to, const std::string& s, bool undoable) {
    // Putting back the same bytes is no edit: it neither adds an undo step nor, when not undoable,
    // drops the steps there are.
    if (text.compare(from, to - from, s) == 0) return;
    if (undoable) {
      undo.push_back(text);
    } else {
      undo.clear();
    }
    text.replace(from, to - from, s);
  }
};

class Advances : public tessaline::GlyphAdvances {
 public:
  // ASCII advances run from 3 to 7 ('a' is 97, so 3 + 2 = 5), so taking one character for another
  // often shows in the sum.
  int Advance(char32_t c) override { return c < 0x80 ? 3 + static_cast<int>(c % 5) : 13; }
  int TabStop() override { return 32; }
};

// Sums from the line's start every time, with no checkpoint to go stale. A character that begins
// before upTo counts in full, so upTo should be a character boundary.
std::int64_t NaiveX(const std::string& line, std::size_t upTo, Advances& font) {
  std::int64_t x = 0;
  for (std::size_t i = 0; i < upTo && i < line.size();) {
    const tessaline::DecodedChar c = tessaline::DecodeChar(line, i);
    if (c.codePoint == '\t') {
      // A tab goes to the next multiple of 32, strictly beyond x: 0 gives 32, 32 gives 64.
      x = (x / font.TabStop() + 1) * font.TabStop();
    } else if (c.units == 2 && c.length == 2) {
      // Two bytes that count as two units are measured as two glyphs, the second from the trail
      // byte: itself below 0x80, otherwise moved up by kEscapeBase.
      const auto trail = static_cast<unsigned char>(line[i + 1]);
      x += font.Advance(c.codePoint) + font.Advance(trail < 0x80 ? trail : tessaline::kEscapeBase + trail);
    } else {
      x += font.Advance(c.codePoint);
    }
    i += c.length;
  }
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tessaline::SetSystemCodePage((data[0] & 1) ? tessaline::kCodePageUtf8 : tessaline::kCodePageGbk);
  static const char* const pieces[] = {"a", "\r\n", "\n", "\r", "\x81", "A", "\xD6\xD0", "\t",
                                       "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\x80", "xyz", "\xFF", "", "\x1B", " "};
  tessaline::BufferMemo memo;
  tessaline::TextLayout layout(memo);
  Advances font;
  layout.SetAdvances(&font);
  // Passes the memo's changes on to the layout. It is connected before the first operation;
  // otherwise what the layout keeps could describe an older text.
  memo.OnTextChanged = [&layout](const tessaline::TextChange& change) { layout.TextChanged(change); };
  Naive naive;
  for (std::size_t at = 1; at + 4 <= size && at < 1 + 4 * 32; at += 4) {
    const int op = data[at] % 8;
    // Byte 255 gives size + 1, one past the end, so the clamping is tried too: with 9 bytes of
    // text, 255 * 10 / 255 = 10.
    const long long start = static_cast<long long>(data[at + 1]) * static_cast<long long>(naive.text.size() + 1) / 255;
    const long long length = data[at + 2] % 8;
    std::string s = pieces[data[at + 3] % 16];
    if (data[at + 3] >= 128) {
      std::string repeated;
      for (int k = 0; k < 4500; ++k) repeated += s.empty() ? "a" : s;
      s = repeated;  // a long line, or many lines
    }
    memo.SetSelStart(static_cast<int>(start));
    memo.SetSelLength(static_cast<int>(length));
    naive.selStart = naive.Snap(start);
    naive.selEnd = naive.Snap(static_cast<long long>(naive.selStart) + length);
    switch (op) {
      case 0:
      case 1:
        memo.ReplaceSel(s, op == 0);
        naive.Replace(naive.selStart, naive.selEnd, tessaline::NormalizeLineBreaks(s), op == 0);
        break;
      case 2:
        memo.Undo();
        if (!naive.undo.empty()) {
          naive.text = naive.undo.back();
          naive.undo.pop_back();
        }
        break;
      case 3:
        memo.UserInsert(s);
        // Inserting nothing leaves even a selection in place, unlike ReplaceSel, where an empty
        // string deletes it.
        if (!s.empty()) naive.Replace(naive.selStart, naive.selEnd, tessaline::NormalizeLineBreaks(s), true);
        break;
      case 4:
      case 5: {
        std::size_t from = naive.selStart;
        std::size_t to = naive.selEnd;
        // With a selection both keys just delete it. With a bare caret, Backspace takes the CR LF
        // pair or character before it, Delete the one after; at the text's edge nothing changes.
        // Testing from >= 2 keeps from - 2 from wrapping round.
        if (from == to && op == 4 && from > 0) {
          from = from >= 2 && naive.text.compare(from - 2, 2, "\r\n") == 0 ? from - 2
                                                                            : naive.Snap(static_cast<long long>(from) - 1);
        } else if (from == to && op == 5 && to < naive.text.size()) {
          to = naive.text.compare(to, 2, "\r\n") == 0 ? to + 2 : to + tessaline::CharLength(naive.text, to);
        }
        op == 4 ? memo.UserBackspace() : memo.UserDelete();
        if (from != to) naive.Replace(from, to, "", true);
        break;
      }
      case 6: {
        // The modulus allows one line past the last, where SetLine is expected to change nothing.
        const int line = static_cast<int>(data[at + 2]) % (memo.LineCount() + 1);
        memo.SetLine(line, s);
        std::vector<std::size_t> starts{0};
        // The bound leaves out an LF that ends the text, since it opens no further line:
        // "a\r\nb\r\n" has the starts 0 and 3.
        for (std::size_t i = 0; i + 1 < naive.text.size(); ++i) {
          if (naive.text[i] == '\n') starts.push_back(i + 1);
        }
        if (!naive.text.empty() && static_cast<std::size_t>(line) < starts.size()) {
          const std::size_t from = starts[static_cast<std::size_t>(line)];
          const std::size_t lf = naive.text.find('\n', from);
          // lf - 1 is the CR, so the line's break is kept; this counts on every LF in the naive
          // text following a CR.
          naive.Replace(from, lf == std::string::npos ? naive.text.size() : lf - 1, tessaline::NormalizeLineBreaks(s),
                        false);
        }
        break;
      }
      case 7:
        memo.SetText(s + naive.text);
        if (tessaline::NormalizeLineBreaks(s + naive.text) != naive.text) {
          naive.text = tessaline::NormalizeLineBreaks(s + naive.text);
          naive.undo.clear();
        }
        break;
    }
    if (memo.Text() != naive.text || memo.CanUndo() != !naive.undo.empty()) std::abort();
    // The line list and positions.
    std::size_t lineStart = 0;
    int lines = 0;
    const std::vector<int> widths = memo.LineWidths();
    while (lineStart < naive.text.size()) {
      std::size_t e = naive.text.find("\r\n", lineStart);
      if (e == std::string::npos) e = naive.text.size();
      if (memo.Line(lines) != naive.text.substr(lineStart, e - lineStart)) std::abort();
      if (static_cast<std::size_t>(lines) >= widths.size() ||
          widths[static_cast<std::size_t>(lines)] !=
              static_cast<int>(tessaline::Utf16Length(std::string_view(naive.text).substr(lineStart, e - lineStart))))
        std::abort();
      if (memo.LineIndex(lines) != static_cast<int>(lineStart)) std::abort();
      if (memo.LineFromChar(static_cast<int>(e)) != lines) std::abort();
      ++lines;
      // Steps over the break. When none is left this passes the end and stops the loop, so a final
      // CR LF adds no empty line.
      lineStart = e + 2;
    }
    if (memo.LineCount() != lines || widths.size() != static_cast<std::size_t>(lines)) std::abort();
    // The caret's x and its line's width.
    const std::size_t caret = memo.Caret();
    const std::size_t line = memo.Buffer().LineOfPosition(caret);
    // The line's bounds come from the layout but its bytes from the naive text, so the sums below
    // use no text of the memo's.
    const std::size_t from = layout.LineStart(line);
    const std::string lineText = naive.text.substr(from, layout.LineEnd(line) - from);
    if (layout.XOf(line, caret) != NaiveX(lineText, caret - from, font)) std::abort();
    if (layout.LineWidth(line) != NaiveX(lineText, lineText.size(), font)) std::abort();
  }
  return 0;
}
