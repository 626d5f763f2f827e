#include "core/text_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/codepage.h"

namespace tessaline {
namespace {

class TestMemo : public DocumentMemo {
 public:
  using DocumentMemo::DocumentMemo;

 protected:
  void SetClipboardText(const std::string&) override {}
  std::string ClipboardText() override { return std::string(); }
};

// A font for tests: every printable ASCII character `mono` wide when mono > 0,
// else widths that differ from character to character.
class FakeAdvances : public GlyphAdvances {
 public:
  explicit FakeAdvances(int mono) : mono_(mono) {}
  int Advance(char32_t c) override {
    ++calls;
    if (c >= 0x20 && c < 0x7F) return mono_ > 0 ? mono_ : 3 + static_cast<int>(c % 7);
    if (c < 0x20) return 11;                      // a control character, drawn visibly
    if (c >= kEscapeBase && c <= kEscapeBase + 0xFF) return 9;  // a placeholder
    return 12 + static_cast<int>(c % 3);         // wide characters
  }
  int TabStop() override { return 40; }
  int calls = 0;

 private:
  int mono_;
};

struct NaiveChar {
  std::size_t pos;
  std::size_t length;
  std::int64_t x;
  int advance;
};

// One line laid out the plain way: each character decoded from the line's
// start, its advance summed; a tab to the next stop.
std::vector<NaiveChar> NaiveLayout(const std::string& line, std::size_t base, GlyphAdvances& font) {
  std::vector<NaiveChar> out;
  std::int64_t x = 0;
  for (std::size_t i = 0; i < line.size();) {
    const DecodedChar c = DecodeChar(line, i);
    int advance;
    if (c.codePoint == '\t') {
      advance = static_cast<int>((x / font.TabStop() + 1) * font.TabStop() - x);
    } else if (c.units == 2 && c.length == 2) {
      const auto trail = static_cast<unsigned char>(line[i + 1]);
      advance = font.Advance(c.codePoint) + font.Advance(trail < 0x80 ? trail : kEscapeBase + trail);
    } else {
      advance = font.Advance(c.codePoint);
    }
    out.push_back(NaiveChar{base + i, c.length, x, advance});
    x += advance;
    i += c.length;
  }
  out.push_back(NaiveChar{base + line.size(), 0, x, 0});  // the line's end
  return out;
}

// A long line of everything a line can hold: ASCII runs, tabs, control
// characters, GBK pairs (one without a mapping), a lone lead byte, the euro
// sign; or in UTF-8 three- and four-byte characters and bad bytes.
std::string MixedLine(int codePage, std::size_t length, unsigned seed) {
  const std::vector<std::string> gbk = {"SELECT ", "\t", "\x01", "\xD6\xD0", "\xCE\xC4", "\xA1\xA1", "\x81\x30",
                                        "\xFE\xFE", "\x80", "abcdefgh", "12345678901234567890", "\xFF"};
  const std::vector<std::string> utf8 = {"SELECT ", "\t", "\x1B", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                         "\xE2\x82\xAC", "\x82", "abcdefgh", "12345678901234567890"};
  const std::vector<std::string>& pieces = codePage == kCodePageGbk ? gbk : utf8;
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < length) s += pieces[random() % pieces.size()];
  return s;
}

struct LayoutCase {
  int codePage;
  int mono;  // 0: proportional
};

class TextLayoutTest : public testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(GetParam().codePage);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

  // Every answer of the layout for line `line` of the memo against the naive layout.
  void ExpectLineMatchesNaive(TestMemo& memo, TextLayout& layout, std::size_t line, FakeAdvances& font) {
    const std::string text = memo.Text();
    const std::size_t start = layout.LineStart(line);
    const std::size_t end = layout.LineEnd(line);
    const std::vector<NaiveChar> naive = NaiveLayout(text.substr(start, end - start), start, font);
    // x of characters in an order that builds checkpoints out of order too.
    for (std::size_t k = naive.size(); k-- > 0;) {
      if (k % 97 != 0 && k + 1 != naive.size() && k % 1000 > 3) continue;
      ASSERT_EQ(layout.XOf(line, naive[k].pos), naive[k].x) << "pos " << naive[k].pos;
    }
    for (std::size_t k = 0; k < naive.size(); k += 37) {
      ASSERT_EQ(layout.XOf(line, naive[k].pos), naive[k].x) << "pos " << naive[k].pos;
    }
    ASSERT_EQ(layout.LineWidth(line), naive.back().x);
    // PositionAt: the character holding x, or the next one past its middle.
    for (std::int64_t x : {std::int64_t{-5}, std::int64_t{0}, std::int64_t{1}, naive.back().x / 3, naive.back().x / 2 + 1,
                           naive.back().x - 1, naive.back().x, naive.back().x + 100}) {
      std::size_t want = end;
      for (const NaiveChar& c : naive) {
        if (c.length != 0 && 2 * x < 2 * c.x + c.advance) {
          want = c.pos;
          break;
        }
      }
      ASSERT_EQ(layout.PositionAt(line, x), want) << "x " << x;
    }
    // CharsInSpan: exactly the characters meeting [x0, x1).
    const std::int64_t x0 = naive.back().x / 2;
    const std::int64_t x1 = x0 + 300;
    std::vector<LaidChar> got;
    layout.CharsInSpan(line, x0, x1, got);
    std::vector<std::size_t> gotPos;
    for (const LaidChar& c : got) gotPos.push_back(c.pos);
    std::vector<std::size_t> wantPos;
    for (const NaiveChar& c : naive) {
      if (c.length != 0 && c.x < x1 && c.x + c.advance > x0) wantPos.push_back(c.pos);
    }
    ASSERT_EQ(gotPos, wantPos);
    for (const LaidChar& c : got) {
      const DecodedChar d = DecodeChar(text, c.pos);
      ASSERT_EQ(c.length, d.length);
      ASSERT_EQ(c.codePoint, d.codePoint);
    }
  }

 private:
  int saved_ = kCodePageGbk;
};

TEST_P(TextLayoutTest, LongAndShortLinesAgreeWithASumOfAdvances) {
  FakeAdvances font(GetParam().mono);
  const int cp = GetParam().codePage;
  TestMemo memo(MixedLine(cp, 30000, 1) + "\r\n" + MixedLine(cp, 500, 2) + "\r\n\r\n" + MixedLine(cp, 9000, 3));
  TextLayout layout(memo);
  layout.SetAdvances(&font);
  ASSERT_EQ(layout.LineCount(), 4u);
  for (std::size_t line = 0; line < 4; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    ExpectLineMatchesNaive(memo, layout, line, font);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(layout.WidestKnown(), layout.LineWidth(0));
}

// Edits at checkpoint boundaries and next to them, with the gap left there
// (so that walks cross it), including a lead byte inserted before a byte that
// becomes its trail: the checkpoints before the edit stay, those after go.
TEST_P(TextLayoutTest, EditsAtCheckpointBoundariesKeepXRight) {
  FakeAdvances font(GetParam().mono);
  const int cp = GetParam().codePage;
  TestMemo memo(MixedLine(cp, 20000, 4) + "\r\n" + MixedLine(cp, 12000, 5));
  TextLayout layout(memo);
  layout.SetAdvances(&font);
  memo.OnTextChanged = [&layout](const TextChange& change) { layout.TextChanged(change); };
  const std::size_t k = TextLayout::kCheckpointSpacing;
  struct Edit {
    std::size_t offset;  // from the start of line 0, snapped to a character start by the memo
    std::string text;
    std::size_t removed;
  };
  const std::vector<Edit> edits = {
      {k, "A", 0},         {k - 1, "\x81", 0},    {2 * k + 1, "", 3},     {3 * k, "\xD6\xD0\t", 0},
      {k + 2, "\r\n", 0},  {0, "\x81", 0},        {4 * k - 1, "xyz", 2},  {3 * k + 5, "", 5000},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE("edit at " + std::to_string(e.offset));
    layout.LineWidth(0);  // checkpoints all along line 0
    layout.LineWidth(layout.LineCount() - 1);
    memo.SetSelStart(static_cast<int>(e.offset));
    memo.SetSelLength(static_cast<int>(e.removed));
    memo.ReplaceSel(e.text, true);
    for (std::size_t line = 0; line < layout.LineCount(); ++line) {
      SCOPED_TRACE("line " + std::to_string(line));
      ExpectLineMatchesNaive(memo, layout, line, font);
      if (HasFatalFailure()) return;
    }
  }
  // Undo them all: the lines move back and their checkpoints with them.
  while (memo.CanUndo()) memo.Undo();
  for (std::size_t line = 0; line < layout.LineCount(); ++line) ExpectLineMatchesNaive(memo, layout, line, font);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextLayoutTest,
                         testing::Values(LayoutCase{kCodePageGbk, 7}, LayoutCase{kCodePageGbk, 0},
                                         LayoutCase{kCodePageUtf8, 7}, LayoutCase{kCodePageUtf8, 0}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.codePage == kCodePageGbk ? "Gbk" : "Utf8") +
                                  (info.param.mono > 0 ? "Mono" : "Proportional");
                         });

TEST(TextLayoutBasicsTest, RowsColumnsWithoutAFontAndANewFont) {
  const int saved = SystemCodePage();
  SetSystemCodePage(kCodePageGbk);
  TestMemo memo("a\tb\xD6\xD0\r\n");
  TextLayout layout(memo);
  // The row after the final break is there for the caret; an empty memo has one row.
  EXPECT_EQ(layout.LineCount(), 2u);
  EXPECT_EQ(layout.LineEnd(0), 5u);
  EXPECT_EQ(layout.LineStart(1), 7u);
  EXPECT_EQ(layout.LineEnd(1), 7u);
  // No font: columns, tabs every 8.
  EXPECT_EQ(layout.XOf(0, 2), 8);
  EXPECT_EQ(layout.LineWidth(0), 10);
  FakeAdvances font(5);
  layout.SetAdvances(&font);
  EXPECT_EQ(layout.XOf(0, 2), 40);
  EXPECT_EQ(layout.LineWidth(0), 40 + 5 + 12 + static_cast<int>(0x4E2D % 3));
  // The advances of a font are asked once per character.
  const int calls = font.calls;
  layout.LineWidth(0);
  EXPECT_EQ(font.calls, calls);
  TestMemo empty;
  TextLayout emptyLayout(empty);
  EXPECT_EQ(emptyLayout.LineCount(), 1u);
  EXPECT_EQ(emptyLayout.LineWidth(0), 0);
  EXPECT_EQ(emptyLayout.PositionAt(0, 50), 0u);
  SetSystemCodePage(saved);
}

}  // namespace
}  // namespace tessaline
