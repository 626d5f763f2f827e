// The memo contract suite: what every tessaline::Memo must do (core/memo.h).
//
// It reaches the memo through the Memo interface alone, and the clipboard
// only through the memos' own cut, copy and paste, so that any memo can run
// it. A test binary instantiates it once for each memo it checks, with a
// factory that makes a fresh, empty memo:
//
//   #include "contract/memo_contract.h"
//   TESSALINE_MEMO_CONTRACT(BufferMemo, [] {    // at global scope
//     return std::unique_ptr<tessaline::Memo>(std::make_unique<tessaline::BufferMemo>());
//   });
//
// The header defines the tests themselves: include it in one source file of
// a test binary only. The fixture pins the system code page to GBK (936) and
// restores the previous one afterwards; the UTF-8 cases select 65001 before
// they make their memo.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/memo.h"

namespace tessaline::contract {

using MemoFactory = std::function<std::unique_ptr<Memo>()>;

// The suite's parameter: the factory, and a name that test output shows for it.
struct MemoContractParam {
  const char* name;
  MemoFactory make;
};

inline void PrintTo(const MemoContractParam& param, std::ostream* os) { *os << param.name; }

// GBK: 中 D6 D0, 文 CE C4, the ideographic space A1 A1, the euro sign 80.
// 0x81 is a lead byte that is also a valid trail byte, so "\x81\x81\x81\x81"
// is two characters and only a scan from the line's start finds their edges.
inline const std::string kGbkZhong = "\xD6\xD0";
inline const std::string kGbkWen = "\xCE\xC4";
// UTF-8: 中 E4 B8 AD, 文 E6 96 87, € E2 82 AC, U+1F600 F0 9F 98 80 (two UTF-16 units).
inline const std::string kUtf8Zhong = "\xE4\xB8\xAD";
inline const std::string kUtf8Wen = "\xE6\x96\x87";
inline const std::string kUtf8Euro = "\xE2\x82\xAC";
inline const std::string kUtf8Grin = "\xF0\x9F\x98\x80";

// The line list of a normalised text, read independently of any memo.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class MemoContract : public ::testing::TestWithParam<MemoContractParam> {
 protected:
  void SetUp() override {
    savedCodePage_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
    memo_ = Make();
    ASSERT_NE(memo_, nullptr);
  }

  void TearDown() override {
    memo_.reset();
    SetSystemCodePage(savedCodePage_);
  }

  // A fresh memo from the factory that counts its changes in changes_.
  std::unique_ptr<Memo> Make() {
    std::unique_ptr<Memo> memo = GetParam().make();
    if (memo) memo->OnChange = [this] { ++changes_; };
    return memo;
  }

  // Selects the code page and starts again with a fresh memo, so that no text
  // read under the previous code page is left in it.
  void UseCodePage(int codePage) {
    memo_.reset();
    SetSystemCodePage(codePage);
    memo_ = Make();
    ASSERT_NE(memo_, nullptr);
    changes_ = 0;
  }

  Memo& memo() { return *memo_; }

  // Assigns the text with the undo memory empty and the caret at the start,
  // and forgets the changes counted so far. A different text goes in first,
  // since assigning the text the memo already holds would change nothing.
  void Load(const std::string& text) {
    memo_->SetText(memo_->Text() == "-" ? "+" : "-");
    memo_->SetText(text);
    changes_ = 0;
  }

  void Select(int start, int length) {
    memo_->SetSelStart(start);
    memo_->SetSelLength(length);
  }

  // Puts text on the clipboard by copying it out of another memo.
  void PutOnClipboard(const std::string& text) {
    std::unique_ptr<Memo> other = GetParam().make();
    ASSERT_NE(other, nullptr);
    other->SetText(text);
    other->SelectAll();
    other->CopyToClipboard();
  }

  // What the clipboard holds, pasted into another memo.
  std::string ClipboardText() {
    std::unique_ptr<Memo> other = GetParam().make();
    if (!other) return "<no memo>";
    other->PasteFromClipboard();
    return other->Text();
  }

  // The line list, the line positions and the caret line all agree with the text.
  void ExpectLineListMatchesText() {
    const std::string text = memo_->Text();
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(memo_->LineCount(), static_cast<int>(lines.size()));
    EXPECT_EQ(memo_->Lines(), lines);
    std::size_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int line = static_cast<int>(i);
      EXPECT_EQ(memo_->Line(line), lines[i]) << "line " << i;
      EXPECT_EQ(memo_->LineIndex(line), static_cast<int>(start)) << "line " << i;
      EXPECT_EQ(memo_->LineFromChar(static_cast<int>(start)), line) << "line " << i;
      EXPECT_EQ(memo_->LineFromChar(static_cast<int>(start + lines[i].size())), line) << "line " << i;
      start += lines[i].size() + 2;
    }
  }

  std::unique_ptr<Memo> memo_;
  int changes_ = 0;

 private:
  int savedCodePage_ = kCodePageGbk;
};

// Runs the suite against the memos that the factory makes. Use it at global
// scope; Name tells the instantiations apart in the test names.
#define TESSALINE_MEMO_CONTRACT(Name, ...)                                             \
  namespace tessaline::contract {                                                     \
  INSTANTIATE_TEST_SUITE_P(Name, MemoContract,                                          \
                           ::testing::Values(MemoContractParam{#Name, MemoFactory(__VA_ARGS__)})); \
  }

// ---- the line list ----------------------------------------------------------

TEST_P(MemoContract, FreshMemoIsEmpty) {
  EXPECT_EQ(memo().Text(), "");
  EXPECT_EQ(memo().LineCount(), 0);
  EXPECT_EQ(memo().Line(0), "");
  EXPECT_TRUE(memo().Lines().empty());
  EXPECT_TRUE(memo().LineWidths().empty());
  EXPECT_TRUE(memo().IsBlank());
  EXPECT_EQ(memo().SelStart(), 0);
  EXPECT_EQ(memo().SelLength(), 0);
  EXPECT_EQ(memo().CaretLine(), 0);
  EXPECT_EQ(memo().CaretColumn(), 0);
  EXPECT_FALSE(memo().CanUndo());
}

TEST_P(MemoContract, LineListOfAssignedText) {
  struct Case {
    std::string assigned;
    std::string held;  // the text after normalising the breaks
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", "", {}},
      {"a", "a", {"a"}},
      {"a\r\n", "a\r\n", {"a"}},
      {"a\r\nb", "a\r\nb", {"a", "b"}},
      {"\r\n", "\r\n", {""}},
      {"\r\n\r\n", "\r\n\r\n", {"", ""}},
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\nb\n", "a\r\nb\r\n", {"a", "b"}},
      // A CR that no LF follows is a character of its line.
      {"a\rb\r", "a\rb\r", {"a\rb\r"}},
      {"\n\r", "\r\n\r", {"", "\r"}},
      {"a\r\r\nb", "a\r\r\nb", {"a\r", "b"}},
      {"\r", "\r", {"\r"}},
      {"a\n\nb", "a\r\n\r\nb", {"a", "", "b"}},
      {" \t ", " \t ", {" \t "}},
      {kGbkZhong + kGbkWen + "\nx", kGbkZhong + kGbkWen + "\r\nx", {kGbkZhong + kGbkWen, "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.assigned));
    memo().SetText(c.assigned);
    EXPECT_EQ(memo().Text(), c.held);
    ASSERT_EQ(memo().LineCount(), static_cast<int>(c.lines.size()));
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(memo().Line(static_cast<int>(i)), c.lines[i]);
    EXPECT_EQ(memo().Line(-1), "");
    EXPECT_EQ(memo().Line(memo().LineCount()), "");
    EXPECT_EQ(memo().Lines(), c.lines);
  }
}

TEST_P(MemoContract, EveryEntryNormalisesBreaks) {
  const std::string entering = "a\nb\rc\r\n\n\rd";
  const std::string held = "a\r\nb\rc\r\n\r\n\rd";  // lone LFs become CR LF; lone CRs stay
  struct Entry {
    const char* name;
    std::function<void(Memo&)> enter;
  };
  const std::vector<Entry> entries = {
      {"SetText", [&](Memo& m) { m.SetText(entering); }},
      {"SetLine", [&](Memo& m) { m.SetText("old"); m.SetLine(0, entering); }},
      {"SetSelText", [&](Memo& m) { m.SetText("old"); m.SelectAll(); m.SetSelText(entering); }},
      {"ReplaceSel undoable", [&](Memo& m) { m.SetText("old"); m.SelectAll(); m.ReplaceSel(entering, true); }},
      {"ReplaceSel outright", [&](Memo& m) { m.SetText("old"); m.SelectAll(); m.ReplaceSel(entering, false); }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    std::unique_ptr<Memo> m = Make();
    ASSERT_NE(m, nullptr);
    e.enter(*m);
    EXPECT_EQ(m->Text(), held);
    EXPECT_EQ(m->Lines(), (std::vector<std::string>{"a", "b\rc", "", "\rd"}));
  }
}

TEST_P(MemoContract, LineListFollowsEdits) {
  // Each step reads the whole line list first, so a memo that keeps line
  // positions must bring them up to date after every kind of change.
  Load("l0\r\nl1\r\nl2\r\nl3\r\nl4");
  ExpectLineListMatchesText();
  struct Step {
    const char* name;
    std::function<void(Memo&)> act;
    std::string after;
  };
  const std::vector<Step> steps = {
      {"break inserted", [](Memo& m) { m.SetSelStart(5); m.ReplaceSel("x\r\ny", true); },
       "l0\r\nlx\r\ny1\r\nl2\r\nl3\r\nl4"},
      {"lines joined", [](Memo& m) { m.SetSelStart(2); m.SetSelLength(3); m.ClearSelection(); },
       "l0x\r\ny1\r\nl2\r\nl3\r\nl4"},
      {"line rewritten", [](Memo& m) { m.SetLine(3, "long line 3"); }, "l0x\r\ny1\r\nl2\r\nlong line 3\r\nl4"},
      {"line split", [](Memo& m) { m.SetLine(1, "p\nq"); }, "l0x\r\np\r\nq\r\nl2\r\nlong line 3\r\nl4"},
      {"undo of the split", [](Memo& m) { m.SetSelStart(0); m.ReplaceSel("\r\n", true); m.Undo(); },
       "l0x\r\np\r\nq\r\nl2\r\nlong line 3\r\nl4"},
      {"final break added", [](Memo& m) { m.SelectAll(); m.SetSelStart(m.SelLength()); m.ReplaceSel("\n", false); },
       "l0x\r\np\r\nq\r\nl2\r\nlong line 3\r\nl4\r\n"},
      {"last line emptied", [](Memo& m) { m.SetLine(5, ""); }, "l0x\r\np\r\nq\r\nl2\r\nlong line 3\r\n\r\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(memo());
    EXPECT_EQ(memo().Text(), s.after);
    ExpectLineListMatchesText();
  }
}

TEST_P(MemoContract, IsBlankTakesCodesUpTo32AsBlank) {
  struct Case {
    std::string text;
    bool blank;
  };
  const std::vector<Case> cases = {
      {"", true},
      {" ", true},
      {"\r\n\r\n", true},
      {"\t \x01\x1F \r\n ", true},
      {" x", false},
      {"\r\n\r\n.", false},
      {"\x7F", false},
      {"\xA1\xA1", false},  // the ideographic space is not blank here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    memo().SetText(c.text);
    EXPECT_EQ(memo().IsBlank(), c.blank);
  }
}

TEST_P(MemoContract, LineWidthsCountUtf16Units) {
  memo().SetText(kGbkZhong + kGbkWen + "ab\r\n\r\n\x80\r\n\x81\r\n" + kGbkZhong + "\x81");
  // The euro sign is one column; a lead byte without its trail is one escaped byte.
  EXPECT_EQ(memo().LineWidths(), (std::vector<int>{4, 0, 1, 1, 2}));

  UseCodePage(kCodePageUtf8);
  memo().SetText(kUtf8Zhong + "a" + kUtf8Grin + "\r\n" + kUtf8Euro + "\xFF\r\n");
  EXPECT_EQ(memo().LineWidths(), (std::vector<int>{4, 2}));
}

// ---- positions --------------------------------------------------------------

struct SelectionCase {
  std::string text;
  int start;
  std::optional<int> length;  // SetSelLength is called only when set
  int wantStart;
  int wantLength;
};

inline void CheckSelectionCases(Memo& memo, const std::vector<SelectionCase>& cases) {
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " start " + std::to_string(c.start) + " length " +
                 (c.length ? std::to_string(*c.length) : "-"));
    memo.SetText(c.text);
    memo.SetSelStart(c.start);
    if (c.length) memo.SetSelLength(*c.length);
    EXPECT_EQ(memo.SelStart(), c.wantStart);
    EXPECT_EQ(memo.SelLength(), c.wantLength);
    EXPECT_EQ(memo.SelText(), c.text.substr(static_cast<std::size_t>(c.wantStart), static_cast<std::size_t>(c.wantLength)));
  }
}

TEST_P(MemoContract, SelectionIsClampedAndSnappedInGbk) {
  // a  D6 D0  b  CR LF  81 81 81 81    (size 10)
  const std::string t = "a" + kGbkZhong + "b\r\n\x81\x81\x81\x81";
  CheckSelectionCases(memo(), {
      {t, -5, {}, 0, 0},
      {t, 0, {}, 0, 0},
      {t, 1, {}, 1, 0},
      {t, 2, {}, 1, 0},   // inside 中
      {t, 3, {}, 3, 0},
      {t, 4, {}, 4, 0},
      {t, 5, {}, 4, 0},   // between CR and LF
      {t, 6, {}, 6, 0},
      {t, 7, {}, 6, 0},   // inside the first 81 81
      {t, 8, {}, 8, 0},
      {t, 9, {}, 8, 0},   // inside the second 81 81
      {t, 10, {}, 10, 0},
      {t, 99, {}, 10, 0},
      {t, 0, 2, 0, 1},    // the end inside 中 goes back before it
      {t, 0, 3, 0, 3},
      {t, 1, 1, 1, 0},
      {t, 2, 2, 1, 2},    // start snapped first, the length counts from there
      {t, 0, 5, 0, 4},    // the end between CR and LF goes back before CR
      {t, 3, 3, 3, 3},
      {t, 6, 3, 6, 2},
      {t, 0, 99, 0, 10},
      {t, 3, -1, 3, 0},
      {t, 10, 5, 10, 0},
      {"\x81\r\n", 1, {}, 1, 0},  // a lead byte before CR stands alone
      {"\x81\r\n", 0, 2, 0, 1},
  });
}

TEST_P(MemoContract, SelectionIsSnappedInUtf8) {
  UseCodePage(kCodePageUtf8);
  // a  E2 82 AC  F0 9F 98 80  CR LF  E4 B8 AD    (size 13)
  const std::string t = "a" + kUtf8Euro + kUtf8Grin + "\r\n" + kUtf8Zhong;
  CheckSelectionCases(memo(), {
      {t, 2, {}, 1, 0},
      {t, 3, {}, 1, 0},
      {t, 4, {}, 4, 0},
      {t, 5, {}, 4, 0},
      {t, 7, {}, 4, 0},
      {t, 9, {}, 8, 0},
      {t, 11, {}, 10, 0},
      {t, 12, {}, 10, 0},
      {t, 13, {}, 13, 0},
      {t, 0, 6, 0, 4},
      {t, 1, 12, 1, 12},
      {"\x82\xE2x", 1, {}, 1, 0},  // bad bytes are characters of their own
      {"\x82\xE2x", 2, {}, 2, 0},
  });
}

TEST_P(MemoContract, SelectAllAndSelText) {
  memo().SetText("a\r\nb" + kGbkZhong);
  memo().SelectAll();
  EXPECT_EQ(memo().SelStart(), 0);
  EXPECT_EQ(memo().SelLength(), 6);
  EXPECT_EQ(memo().SelText(), "a\r\nb" + kGbkZhong);
  EXPECT_EQ(memo().CaretLine(), 1);
  EXPECT_EQ(memo().CaretColumn(), 3);

  memo().SetText("");
  memo().SelectAll();
  EXPECT_EQ(memo().SelLength(), 0);
  EXPECT_EQ(memo().SelText(), "");
}

TEST_P(MemoContract, CaretLineAndColumnCountBytes) {
  struct Case {
    std::string text;
    int start;
    int length;
    int wantLine;
    int wantColumn;
  };
  const std::string t = "ab\r\n" + kGbkZhong + kGbkWen + "x";
  const std::vector<Case> cases = {
      {"", 0, 0, 0, 0},
      {t, 0, 0, 0, 0},
      {t, 2, 0, 0, 2},
      {t, 3, 0, 0, 2},  // between CR and LF: snapped to the end of line 0
      {t, 4, 0, 1, 0},
      {t, 8, 0, 1, 4},  // two Chinese characters before the caret count 4
      {t, 7, 0, 1, 2},
      {t, 0, 8, 1, 4},  // with a selection, the caret is its end
      {t, 99, 0, 1, 5},
      {"a\r\n", 3, 0, 1, 0},  // after a final break: the line after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " " + std::to_string(c.start) + "+" + std::to_string(c.length));
    memo().SetText(c.text);
    Select(c.start, c.length);
    EXPECT_EQ(memo().CaretLine(), c.wantLine);
    EXPECT_EQ(memo().CaretColumn(), c.wantColumn);
  }

  UseCodePage(kCodePageUtf8);
  memo().SetText("x\r\n" + kUtf8Zhong + kUtf8Wen + "y");
  memo().SetSelStart(9);
  EXPECT_EQ(memo().CaretLine(), 1);
  EXPECT_EQ(memo().CaretColumn(), 6);
}

TEST_P(MemoContract, LineFromCharAndLineIndex) {
  // "ab" CR LF | CR LF | "cd" CR LF |   line starts 0, 4, 6, 10 (size 10)
  const std::string withBreak = "ab\r\n\r\ncd\r\n";
  const std::string noBreak = "ab\r\ncd";
  struct FromChar {
    std::string text;
    int position;
    int line;
  };
  const std::vector<FromChar> fromChar = {
      {withBreak, 0, 0}, {withBreak, 2, 0}, {withBreak, 3, 0}, {withBreak, 4, 1},  {withBreak, 5, 1},
      {withBreak, 6, 2}, {withBreak, 9, 2}, {withBreak, 10, 3}, {withBreak, 99, 3}, {withBreak, -1, 0},
      {noBreak, 6, 1},   {noBreak, 4, 1},   {noBreak, 3, 0},    {"", 0, 0},         {"", 5, 0},
  };
  for (const FromChar& c : fromChar) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " position " + std::to_string(c.position));
    memo().SetText(c.text);
    EXPECT_EQ(memo().LineFromChar(c.position), c.line);
  }
  struct Index {
    std::string text;
    int line;
    int position;
  };
  const std::vector<Index> index = {
      {withBreak, 0, 0},  {withBreak, 1, 4},  {withBreak, 2, 6}, {withBreak, 3, 10},  // LineCount() gives the size
      {withBreak, 4, -1}, {withBreak, -1, -1}, {noBreak, 1, 4},  {noBreak, 2, -1},
      {"", 0, 0},         {"", 1, -1},
  };
  for (const Index& c : index) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " line " + std::to_string(c.line));
    memo().SetText(c.text);
    EXPECT_EQ(memo().LineIndex(c.line), c.position);
  }
}

// ---- changes ----------------------------------------------------------------

TEST_P(MemoContract, ReplaceSelReplacesOrInserts) {
  struct Case {
    std::string text;
    int start;
    int length;
    std::string inserted;
    bool undoable;
    std::string want;
    int wantCaret;
  };
  const std::vector<Case> cases = {
      {"abc", 1, 0, "X", true, "aXbc", 2},
      {"abc", 1, 1, "XY", true, "aXYc", 3},
      {"abc", 0, 3, "", true, "", 0},
      {"abc", 3, 0, "\nd", false, "abc\r\nd", 6},
      {"a" + kGbkZhong + "b", 1, 2, "x", true, "axb", 2},
      {"a" + kGbkZhong + "b", 2, 0, "x", false, "ax" + kGbkZhong + "b", 2},  // inserted before 中, not inside it
      {"ab", 2, 0, kGbkZhong, false, "ab" + kGbkZhong, 4},
      {"a\r\nb", 1, 2, "", true, "ab", 1},
      {"a\r\nb", 0, 4, "x\r\ny\r\n", true, "x\r\ny\r\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " " + std::to_string(c.start) + "+" + std::to_string(c.length) +
                 " <- " + ::testing::PrintToString(c.inserted));
    Load(c.text);
    Select(c.start, c.length);
    memo().ReplaceSel(c.inserted, c.undoable);
    EXPECT_EQ(memo().Text(), c.want);
    EXPECT_EQ(memo().SelStart(), c.wantCaret);
    EXPECT_EQ(memo().SelLength(), 0);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(memo().CanUndo(), c.undoable);
    memo().Undo();
    EXPECT_EQ(memo().Text(), c.undoable ? c.text : c.want);
    EXPECT_EQ(changes_, c.undoable ? 2 : 1);
    EXPECT_FALSE(memo().CanUndo());
  }
}

TEST_P(MemoContract, SetSelTextIsOutright) {
  Load("ab" + kGbkZhong + "cd");
  memo().SetSelStart(0);
  memo().ReplaceSel(">", true);
  ASSERT_TRUE(memo().CanUndo());
  Select(3, 2);
  memo().SetSelText("[\n]");
  EXPECT_EQ(memo().Text(), ">ab[\r\n]cd");
  EXPECT_EQ(memo().SelStart(), 7);
  EXPECT_EQ(memo().SelLength(), 0);
  EXPECT_EQ(changes_, 2);
  EXPECT_FALSE(memo().CanUndo());
  memo().Undo();
  EXPECT_EQ(memo().Text(), ">ab[\r\n]cd");
  EXPECT_EQ(changes_, 2);
}

// ClearUndo forgets every undo step and touches neither the text, the
// selection nor the change count.
TEST_P(MemoContract, ClearUndoForgetsEveryStepAndKeepsTheText) {
  Load("ab" + kGbkZhong + "cd");
  memo().SetSelStart(0);
  memo().ReplaceSel(">", true);
  memo().ReplaceSel(">", true);
  Select(2, 4);
  ASSERT_TRUE(memo().CanUndo());
  const int changesBefore = changes_;
  memo().ClearUndo();
  EXPECT_FALSE(memo().CanUndo());
  EXPECT_EQ(memo().Text(), ">>ab" + kGbkZhong + "cd");
  EXPECT_EQ(memo().SelStart(), 2);
  EXPECT_EQ(memo().SelLength(), 4);
  EXPECT_EQ(changes_, changesBefore);
  memo().Undo();
  EXPECT_EQ(memo().Text(), ">>ab" + kGbkZhong + "cd");
}

TEST_P(MemoContract, SetTextPutsTheCaretAtTheStart) {
  Load("abc");
  Select(1, 2);
  memo().SetText("xyz");
  EXPECT_EQ(memo().SelStart(), 0);
  EXPECT_EQ(memo().SelLength(), 0);
  // An equal text changes nothing, the selection included.
  Select(1, 1);
  memo().SetText("xyz");
  EXPECT_EQ(memo().SelStart(), 1);
  EXPECT_EQ(memo().SelLength(), 1);
  EXPECT_EQ(changes_, 1);
}

TEST_P(MemoContract, SetLineReplacesOneLine) {
  struct Case {
    std::string text;
    int index;
    std::string line;
    std::string want;
    int wantCaret;  // after the new line's text; -1: nothing changes
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\nc", 1, "XY", "a\r\nXY\r\nc", 5},
      {"a\r\nb\r\nc", 0, "", "\r\nb\r\nc", 0},
      {"a\r\nb\r\n", 1, "X", "a\r\nX\r\n", 4},  // the final break stays
      {"a\r\nb", 1, "", "a\r\n", 3},
      {"a\r\n\r\nc", 1, "m", "a\r\nm\r\nc", 4},
      {"a", 0, "x\ny", "x\r\ny", 4},
      {kGbkZhong + "\r\n" + kGbkWen, 1, kGbkZhong + "z", kGbkZhong + "\r\n" + kGbkZhong + "z", 7},
      {"a\r\nb", -1, "x", "a\r\nb", -1},
      {"a\r\nb", 2, "x", "a\r\nb", -1},
      {"a\r\nb\r\n", 2, "x", "a\r\nb\r\n", -1},  // no line after the final break
      {"", 0, "x", "", -1},
      {"a\r\nb", 1, "b", "a\r\nb", -1},  // an equal line changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " line " + std::to_string(c.index));
    Load(c.text);
    memo().SetSelStart(1);
    memo().SetLine(c.index, c.line);
    EXPECT_EQ(memo().Text(), c.want);
    EXPECT_EQ(changes_, c.wantCaret < 0 ? 0 : 1);
    if (c.wantCaret >= 0) {
      EXPECT_EQ(memo().SelStart(), c.wantCaret);
    }
    EXPECT_EQ(memo().SelLength(), 0);
    EXPECT_FALSE(memo().CanUndo());
  }
}

TEST_P(MemoContract, UndoIsMultiLevel) {
  Load("one");
  std::vector<std::string> texts = {memo().Text()};
  memo().SelectAll();
  memo().ReplaceSel("two", true);
  texts.push_back(memo().Text());
  memo().ReplaceSel("\nthree", true);
  texts.push_back(memo().Text());
  Select(0, 3);
  memo().ClearSelection();
  texts.push_back(memo().Text());
  memo().SetSelStart(2);
  memo().ReplaceSel(kGbkZhong, true);
  texts.push_back(memo().Text());
  ASSERT_EQ(texts.back(), "\r\n" + kGbkZhong + "three");
  ASSERT_EQ(changes_, 4);

  for (std::size_t i = texts.size() - 1; i > 0; --i) {
    SCOPED_TRACE("undo back to step " + std::to_string(i - 1));
    ASSERT_TRUE(memo().CanUndo());
    memo().Undo();
    EXPECT_EQ(memo().Text(), texts[i - 1]);
    const std::size_t end = static_cast<std::size_t>(memo().SelStart()) + static_cast<std::size_t>(memo().SelLength());
    EXPECT_LE(end, memo().Text().size());
    ExpectLineListMatchesText();
  }
  EXPECT_EQ(changes_, 8);
  EXPECT_FALSE(memo().CanUndo());
  memo().Undo();
  EXPECT_EQ(memo().Text(), "one");
  EXPECT_EQ(changes_, 8);
}

TEST_P(MemoContract, OutrightChangesEmptyTheUndoMemory) {
  struct Op {
    const char* name;
    std::function<void(Memo&)> act;
    std::string after;
  };
  // Each starts from "abc\r\ndef" after the undoable step that made it.
  const std::vector<Op> ops = {
      {"SetText", [](Memo& m) { m.SetText("xyz"); }, "xyz"},
      {"SetLine", [](Memo& m) { m.SetLine(1, "zzz"); }, "abc\r\nzzz"},
      {"SetSelText", [](Memo& m) { m.SetSelStart(0); m.SetSelLength(1); m.SetSelText("q"); }, "qbc\r\ndef"},
      {"SetSelText inserting", [](Memo& m) { m.SetSelStart(0); m.SetSelText("q"); }, "qabc\r\ndef"},
      {"ReplaceSel outright", [](Memo& m) { m.SetSelStart(8); m.ReplaceSel("!", false); }, "abc\r\ndef!"},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    Load("abc\r\n");
    memo().SetSelStart(5);
    memo().ReplaceSel("def", true);
    ASSERT_TRUE(memo().CanUndo());
    changes_ = 0;
    op.act(memo());
    EXPECT_EQ(memo().Text(), op.after);
    EXPECT_EQ(changes_, 1);
    EXPECT_FALSE(memo().CanUndo());
    memo().Undo();
    EXPECT_EQ(memo().Text(), op.after);
    EXPECT_EQ(changes_, 1);
  }
}

TEST_P(MemoContract, NoOpChangesKeepTheUndoMemory) {
  struct Op {
    const char* name;
    std::function<void(Memo&)> act;
  };
  // Each meets "abc\r\ndef" with the last undoable step being the insertion of "def".
  const std::vector<Op> ops = {
      {"SetText equal", [](Memo& m) { m.SetText("abc\r\ndef"); }},
      {"SetText equal after normalising", [](Memo& m) { m.SetText("abc\ndef"); }},
      {"SetLine equal", [](Memo& m) { m.SetLine(0, "abc"); }},
      {"SetLine out of range", [](Memo& m) { m.SetLine(2, "xyz"); }},
      {"SetSelText equal", [](Memo& m) { m.SetSelStart(1); m.SetSelLength(2); m.SetSelText("bc"); }},
      {"ReplaceSel equal, outright", [](Memo& m) { m.SelectAll(); m.ReplaceSel("abc\r\ndef", false); }},
      {"ReplaceSel equal, undoable", [](Memo& m) { m.SelectAll(); m.ReplaceSel("abc\r\ndef", true); }},
      {"ReplaceSel of nothing, outright", [](Memo& m) { m.SetSelStart(2); m.ReplaceSel("", false); }},
      {"ReplaceSel of nothing, undoable", [](Memo& m) { m.SetSelStart(2); m.ReplaceSel("", true); }},
      {"selection moves", [](Memo& m) { m.SelectAll(); m.SetSelStart(3); m.SetSelLength(4); }},
      {"copy", [](Memo& m) { m.SelectAll(); m.CopyToClipboard(); }},
      {"cut of nothing", [](Memo& m) { m.SetSelStart(1); m.CutToClipboard(); }},
      {"delete of nothing", [](Memo& m) { m.SetSelStart(1); m.ClearSelection(); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    Load("abc\r\n");
    memo().SetSelStart(5);
    memo().ReplaceSel("def", true);
    changes_ = 0;
    op.act(memo());
    EXPECT_EQ(memo().Text(), "abc\r\ndef");
    EXPECT_EQ(changes_, 0);
    ASSERT_TRUE(memo().CanUndo());
    memo().Undo();
    EXPECT_EQ(memo().Text(), "abc\r\n");
    EXPECT_EQ(changes_, 1);
  }
}

TEST_P(MemoContract, EveryChangeIsReportedOnce) {
  // Changes that replace text (a deletion and an insertion in one) are
  // still one change each.
  struct Op {
    const char* name;
    std::function<void(Memo&)> act;
    int changes;
  };
  const std::vector<Op> ops = {
      {"SetText", [](Memo& m) { m.SetText("x\r\ny"); }, 1},
      {"SetText to empty", [](Memo& m) { m.SetText(""); }, 1},
      {"SetLine", [](Memo& m) { m.SetLine(1, "new\nlines"); }, 1},
      {"SetSelText over a selection", [](Memo& m) { m.SelectAll(); m.SetSelText("z\r\n"); }, 1},
      {"ReplaceSel over a selection", [](Memo& m) { m.SetSelStart(1); m.SetSelLength(5); m.ReplaceSel("yy", true); }, 1},
      {"ReplaceSel inserting", [](Memo& m) { m.SetSelStart(0); m.ReplaceSel("yy", false); }, 1},
      {"delete", [](Memo& m) { m.SelectAll(); m.ClearSelection(); }, 1},
      {"cut", [](Memo& m) { m.SetSelStart(4); m.SetSelLength(2); m.CutToClipboard(); }, 1},
      {"paste over a selection", [](Memo& m) { m.SetSelStart(0); m.SetSelLength(2); m.CopyToClipboard();
                                               m.SetSelLength(4); m.PasteFromClipboard(); }, 1},
      {"undo of a replacement", [](Memo& m) { m.SelectAll(); m.ReplaceSel("q", true); m.Undo(); }, 2},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    Load("ab\r\ncd\r\nef");
    op.act(memo());
    EXPECT_EQ(changes_, op.changes);
  }
}

// ---- the memo's own operations ----------------------------------------------

TEST_P(MemoContract, CutCopyPasteDeleteWithAndWithoutSelection) {
  enum Command { kCut, kCopy, kPaste, kDelete };
  struct Case {
    const char* name;
    Command command;
    bool selected;  // "bc" selected in "abcd", or the caret after "a"
    std::string want;
    int wantCaret;
    std::string wantClipboard;
    bool undoable;
  };
  const std::vector<Case> cases = {
      {"cut", kCut, true, "ad", 1, "bc", true},
      {"cut of nothing", kCut, false, "abcd", 1, "clip", false},
      {"copy", kCopy, true, "abcd", 1, "bc", false},
      {"copy of nothing", kCopy, false, "abcd", 1, "clip", false},
      {"paste over the selection", kPaste, true, "aclipd", 5, "clip", true},
      {"paste at the caret", kPaste, false, "aclipbcd", 5, "clip", true},
      {"delete", kDelete, true, "ad", 1, "clip", true},
      {"delete of nothing", kDelete, false, "abcd", 1, "clip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutOnClipboard("clip");
    Load("abcd");
    Select(1, c.selected ? 2 : 0);
    switch (c.command) {
      case kCut: memo().CutToClipboard(); break;
      case kCopy: memo().CopyToClipboard(); break;
      case kPaste: memo().PasteFromClipboard(); break;
      case kDelete: memo().ClearSelection(); break;
    }
    EXPECT_EQ(memo().Text(), c.want);
    EXPECT_EQ(changes_, c.want == "abcd" ? 0 : 1);
    if (c.want != "abcd") {
      EXPECT_EQ(memo().SelStart(), c.wantCaret);
      EXPECT_EQ(memo().SelLength(), 0);
    }
    EXPECT_EQ(ClipboardText(), c.wantClipboard);
    EXPECT_EQ(memo().CanUndo(), c.undoable);
    memo().Undo();
    EXPECT_EQ(memo().Text(), "abcd");
  }
}

TEST_P(MemoContract, SelectAllThenPasteReplacesTheDocument) {
  PutOnClipboard("new\r\n" + kGbkZhong);
  Load("old\r\ntext\r\n");
  memo().SelectAll();
  memo().PasteFromClipboard();
  EXPECT_EQ(memo().Text(), "new\r\n" + kGbkZhong);
  EXPECT_EQ(memo().SelStart(), 7);
  EXPECT_EQ(memo().CaretLine(), 1);
  EXPECT_EQ(memo().CaretColumn(), 2);
  EXPECT_EQ(changes_, 1);
  memo().Undo();
  EXPECT_EQ(memo().Text(), "old\r\ntext\r\n");
  EXPECT_FALSE(memo().CanUndo());
}

TEST_P(MemoContract, CutKeepsDoubleByteCharactersWhole) {
  Load("ab" + kGbkZhong + "cd");
  Select(3, 3);  // starts inside 中, so the selection starts before it: 中 and c are cut
  memo().CutToClipboard();
  EXPECT_EQ(memo().Text(), "abd");
  EXPECT_EQ(ClipboardText(), kGbkZhong + "c");
  memo().SetSelStart(3);
  memo().PasteFromClipboard();
  EXPECT_EQ(memo().Text(), "abd" + kGbkZhong + "c");
  memo().Undo();
  memo().Undo();
  EXPECT_EQ(memo().Text(), "ab" + kGbkZhong + "cd");
}

}  // namespace tessaline::contract
