#include "core/document_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/codepage.h"

namespace tessaline {
namespace {

// A DocumentMemo with a clipboard of its own, recording every notification.
class TestMemo : public DocumentMemo {
 public:
  explicit TestMemo(const std::string& text = std::string()) : DocumentMemo(text) {
    OnTextChanged = [this](const TextChange& change) {
      changes.push_back(change);
      events += 'T';
    };
    OnSelectionChanged = [this] { events += 'S'; };
    OnChange = [this] { events += 'C'; };
  }
  std::string clipboard;
  std::vector<TextChange> changes;
  std::string events;

 protected:
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  std::string ClipboardText() override { return clipboard; }
};

class DocumentMemoTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

 private:
  int saved_ = kCodePageGbk;
};

const std::string kZhong = "\xD6\xD0";  // 中 in GBK

// ---- undo sequences -------------------------------------------------------------

TEST_F(DocumentMemoTest, TypedCharactersMergeIntoOneUndoStep) {
  TestMemo memo("ab");
  memo.SetSelStart(2);
  for (const char* c : {"x", "y", kZhong.c_str(), "z"}) memo.UserInsert(c);
  EXPECT_EQ(memo.Text(), "abxy" + kZhong + "z");
  memo.Undo();
  EXPECT_EQ(memo.Text(), "ab");
  EXPECT_FALSE(memo.CanUndo());
  EXPECT_EQ(memo.SelStart(), 2);
  EXPECT_EQ(memo.SelLength(), 0);
}

TEST_F(DocumentMemoTest, TypingStepsBreakAtCaretMovesBreaksAndOtherEdits) {
  struct Case {
    const char* name;
    std::function<void(TestMemo&)> between;  // run between typing "1" and typing "2"
    std::vector<std::string> undone;         // the texts after each undo, in order
  };
  const std::vector<Case> cases = {
      {"nothing between", [](TestMemo&) {}, {"ab"}},
      {"caret set again at the same place", [](TestMemo& m) { m.SetSelStart(m.SelStart()); }, {"ab1", "ab"}},
      {"an Enter", [](TestMemo& m) { m.UserInsert("\r\n"); }, {"ab1\r\n", "ab1", "ab"}},
      {"a backspace", [](TestMemo& m) { m.UserBackspace(); }, {"ab", "ab1", "ab"}},
      {"an undoable replacement", [](TestMemo& m) { m.ReplaceSel("-", true); }, {"ab1-", "ab1", "ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMemo memo("ab");
    memo.SetSelStart(2);
    memo.UserInsert("1");
    c.between(memo);
    memo.UserInsert("2");
    for (const std::string& want : c.undone) {
      ASSERT_TRUE(memo.CanUndo());
      memo.Undo();
      EXPECT_EQ(memo.Text(), want);
    }
    EXPECT_FALSE(memo.CanUndo());
  }
}

TEST_F(DocumentMemoTest, TypingOverASelectionIsOneStepThatRestoresIt) {
  TestMemo memo("one two");
  memo.SetSelection(7, 4);  // "two", selected backwards
  EXPECT_EQ(memo.SelStart(), 4);
  EXPECT_EQ(memo.SelLength(), 3);
  EXPECT_EQ(memo.Caret(), 4u);
  memo.UserInsert("t");
  memo.UserInsert("o");
  EXPECT_EQ(memo.Text(), "one to");
  memo.Undo();
  EXPECT_EQ(memo.Text(), "one two");
  EXPECT_EQ(memo.SelText(), "two");
  EXPECT_FALSE(memo.CanUndo());
}

TEST_F(DocumentMemoTest, OutrightChangesAndClearUndoEndTheSequence) {
  struct Case {
    const char* name;
    std::function<void(TestMemo&)> act;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"SetText", [](TestMemo& m) { m.SetText("new"); }, "new"},
      {"SetLine", [](TestMemo& m) { m.SetLine(0, "line"); }, "line"},
      {"outright ReplaceSel", [](TestMemo& m) { m.ReplaceSel("!", false); }, "abxy!"},
      {"ClearUndo", [](TestMemo& m) { m.ClearUndo(); }, "abxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMemo memo("ab");
    memo.SetSelStart(2);
    memo.UserInsert("x");
    memo.SetSelStart(3);
    memo.UserInsert("y");
    ASSERT_TRUE(memo.CanUndo());
    c.act(memo);
    EXPECT_FALSE(memo.CanUndo());
    memo.Undo();
    EXPECT_EQ(memo.Text(), c.after);
    // Typing afterwards starts a new sequence that undoes to the text above.
    memo.SetSelStart(0);
    memo.UserInsert("q");
    memo.Undo();
    EXPECT_EQ(memo.Text(), c.after);
  }
}

// ---- the user's edits -------------------------------------------------------------

TEST_F(DocumentMemoTest, BackspaceAndDeleteTakeWholeCharactersAndBreaks) {
  // a CR LF 中 b
  const std::string text = "a\r\n" + kZhong + "b";
  struct Case {
    std::size_t caret;
    bool backspace;
    std::string want;
    std::size_t wantCaret;
  };
  const std::vector<Case> cases = {
      {3, true, "a" + kZhong + "b", 1},   // the break is one character
      {1, false, "a" + kZhong + "b", 1},
      {5, true, "a\r\nb", 3},              // 中 whole
      {3, false, "a\r\nb", 3},
      {0, true, text, 0},                  // nothing before the start
      {6, false, text, 6},                 // nothing after the end
      {6, true, "a\r\n" + kZhong, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.caret) + (c.backspace ? " backspace" : " delete"));
    TestMemo memo(text);
    memo.SetSelStart(static_cast<int>(c.caret));
    memo.events.clear();
    if (c.backspace) {
      memo.UserBackspace();
    } else {
      memo.UserDelete();
    }
    EXPECT_EQ(memo.Text(), c.want);
    EXPECT_EQ(memo.Caret(), c.wantCaret);
    EXPECT_EQ(memo.events, c.want == text ? "" : "TSC");
    EXPECT_EQ(memo.CanUndo(), c.want != text);
    memo.Undo();
    EXPECT_EQ(memo.Text(), text);
  }
}

TEST_F(DocumentMemoTest, ReadOnlyRefusesTheUsersEditsOnly) {
  TestMemo memo("abc");
  memo.SetReadOnly(true);
  memo.SelectAll();
  memo.events.clear();
  memo.UserInsert("x");
  memo.UserBackspace();
  memo.UserDelete();
  EXPECT_EQ(memo.Text(), "abc");
  EXPECT_EQ(memo.events, "");
  memo.SetText("program");  // the program's own changes still go in
  EXPECT_EQ(memo.Text(), "program");
}

TEST_F(DocumentMemoTest, UserInsertNormalisesBreaks) {
  TestMemo memo("ab");
  memo.SetSelStart(1);
  memo.UserInsert("\n");
  memo.UserInsert("x\ry");  // a lone CR is a character
  EXPECT_EQ(memo.Text(), "a\r\nx\ryb");
  EXPECT_EQ(memo.Caret(), 6u);
}

// ---- notifications -------------------------------------------------------------------

TEST_F(DocumentMemoTest, TextChangedSaysWhatChangedBeforeOnChange) {
  struct Case {
    const char* name;
    std::function<void(TestMemo&)> act;
    TextChange want;
  };
  // Lines: "l0" 0, "l1" 4, "l2" 8 (size 10).
  const std::vector<Case> cases = {
      {"insert in line 1", [](TestMemo& m) { m.SetSelStart(5); m.ReplaceSel("x\ny", true); }, {5, 0, 4, 1, 0, 1, false}},
      {"join lines 0..2", [](TestMemo& m) { m.SetSelStart(2); m.SetSelLength(6); m.ClearSelection(); }, {2, 6, 0, 0, 2, 0, false}},
      {"SetLine 2", [](TestMemo& m) { m.SetLine(2, "long"); }, {8, 2, 4, 2, 0, 0, false}},
      {"SetText", [](TestMemo& m) { m.SetText("a\nb"); }, {0, 10, 4, 0, 2, 1, true}},
      {"undo of a typed break", [](TestMemo& m) { m.SetSelStart(4); m.UserInsert("\r\n"); m.changes.clear(); m.Undo(); },
       {4, 2, 0, 1, 1, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMemo memo("l0\r\nl1\r\nl2");
    c.act(memo);
    ASSERT_EQ(memo.changes.size(), 1u);
    const TextChange& got = memo.changes[0];
    EXPECT_EQ(got.start, c.want.start);
    EXPECT_EQ(got.removed, c.want.removed);
    EXPECT_EQ(got.inserted, c.want.inserted);
    EXPECT_EQ(got.firstLine, c.want.firstLine);
    EXPECT_EQ(got.linesRemoved, c.want.linesRemoved);
    EXPECT_EQ(got.linesInserted, c.want.linesInserted);
    EXPECT_EQ(got.whole, c.want.whole);
    EXPECT_EQ(memo.events.substr(memo.events.size() - 3), "TSC");
  }
}

// LineWidths keeps its count across changes, in 16 bits a line while the
// widths fit and in 32 bits once one does not; an assignment starts over.
TEST_F(DocumentMemoTest, LineWidthsAreKeptUntilTheTextChanges) {
  TestMemo memo("ab\r\n" + kZhong);
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{2, 1}));
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{2, 1}));
  memo.SetSelStart(6);
  memo.UserInsert(std::string(70000, 'x'));
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{2, 70001}));
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{2, 70001}));
  memo.Undo();
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{2, 1}));
  memo.SetText("");
  EXPECT_TRUE(memo.LineWidths().empty());
  memo.SetLine(0, "never");  // no line 0: nothing changes
  EXPECT_TRUE(memo.LineWidths().empty());
}

// A memo reads its bytes in its own code page, whatever the working one: the
// same bytes are other characters in GBK, UTF-8 and raw bytes. A change of
// code page keeps the text and the undo memory, drops the kept widths, moves
// the caret back to a character start and tells the views to start over,
// but is no change of the text (no OnChange).
TEST_F(DocumentMemoTest, ItsOwnCodePageDecidesItsCharacters) {
  const std::string text = "\xE4\xB8\xAD\xE6\x96\x87\r\n";  // 中文 in UTF-8; three GBK pairs' bytes
  TestMemo memo(text);
  memo.SetSelStart(0);
  memo.UserInsert("x");
  EXPECT_EQ(memo.CodePage(), kCodePageGbk);  // none of its own: the working code page
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{4}));
  memo.SetSelection(3, 3);
  EXPECT_EQ(memo.Caret(), 3u);  // x E4 | B8: a GBK character starts at 3
  memo.events.clear();
  memo.changes.clear();
  memo.SetCodePage(kCodePageUtf8);
  EXPECT_EQ(memo.CodePage(), kCodePageUtf8);
  EXPECT_EQ(memo.events, "TS");
  ASSERT_EQ(memo.changes.size(), 1u);
  EXPECT_TRUE(memo.changes[0].whole);
  EXPECT_EQ(memo.Text(), "x" + text);
  EXPECT_TRUE(memo.CanUndo());
  EXPECT_EQ(memo.Caret(), 1u);  // inside 中: back to its start
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{3}));
  EXPECT_EQ(memo.NextCharStart(1), 4u);
  {
    const WorkingCodePageScope working(kCodePageGbk);  // the memo's own code page still holds
    EXPECT_EQ(memo.PrevCharStart(7), 4u);
  }
  memo.SetCodePage(kCodePageRawBytes);
  EXPECT_EQ(memo.LineWidths(), (std::vector<int>{7}));
  EXPECT_EQ(memo.NextCharStart(1), 2u);
  memo.events.clear();
  memo.SetCodePage(kCodePageRawBytes);  // the same: nothing happens
  memo.SetCodePage(1252);               // not a code page of ours: ignored
  EXPECT_EQ(memo.events, "");
  EXPECT_EQ(memo.CodePage(), kCodePageRawBytes);
}

// The kept widths follow every kind of change: after random edits (typing,
// deletes across lines, replacements that add and remove breaks, SetLine,
// undo), read after one edit or after several, they equal a fresh count of
// the same text. Lone GBK lead bytes and halves of pairs are typed and
// deleted so that edits split pairs and make new ones; a long line pushes the
// widths past 16 bits. Under GBK and under UTF-8.
struct KeptWidthsCase {
  int codePage;
  unsigned seed;
};

class KeptWidthsTest : public testing::TestWithParam<KeptWidthsCase> {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(GetParam().codePage);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

 private:
  int saved_ = kCodePageGbk;
};

TEST_P(KeptWidthsTest, EqualAFreshCountAfterRandomEdits) {
  std::mt19937 random(GetParam().seed);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Pieces that split and make pairs: a lone lead byte, a trail that is an
  // ASCII letter, a whole GBK pair, UTF-8 lead and continuation bytes, breaks.
  const std::vector<std::string> pieces = {"\xD6", "\xD0", "A", kZhong, "\xE4\xB8", "\xAD", "\xE4\xB8\xAD",
                                           "\r\n", "x\r\ny", "\n", "ab", " ", "\r\n\r\n"};
  TestMemo memo("\xD6\xD0" "ab\r\n\xB1\r\n" "cd\xE4\xB8\xAD\r\n");
  ASSERT_EQ(memo.LineWidths(), TestMemo(memo.Text()).LineWidths());
  bool sawWide = false;
  for (int step = 0; step < 3000; ++step) {
    const auto length = static_cast<long long>(memo.Text().size());
    const auto pos = static_cast<int>(below(static_cast<std::size_t>(length) + 1));
    switch (below(8)) {
      case 0:  // typing
        memo.SetSelStart(pos);
        memo.UserInsert(pieces[below(pieces.size())]);
        break;
      case 1:  // a delete that may run across lines
        memo.SetSelStart(pos);
        memo.SetSelLength(static_cast<int>(below(12)));
        below(2) == 0 ? memo.UserBackspace() : memo.UserDelete();
        break;
      case 2: {  // a replacement that may insert breaks
        memo.SetSelStart(pos);
        memo.SetSelLength(static_cast<int>(below(8)));
        std::string text;
        for (std::size_t k = below(4); k > 0; --k) text += pieces[below(pieces.size())];
        memo.ReplaceSel(text, below(2) == 0);
        break;
      }
      case 3:
        if (memo.LineCount() > 0) {
          std::string line = pieces[below(pieces.size())] + pieces[below(pieces.size())];
          if (below(40) == 0) line += std::string(70000, 'w');  // past 16 bits
          memo.SetLine(static_cast<int>(below(static_cast<std::size_t>(memo.LineCount()))), line);
        }
        break;
      case 4:
      case 5:
        memo.Undo();
        break;
      case 6:  // a single byte removed: a pair before it may come apart
        if (length > 0) {
          memo.SetSelStart(pos);
          memo.UserDelete();
        }
        break;
      case 7:
        if (below(30) == 0) memo.SetText(below(2) == 0 ? std::string() : "\xD6\r\nq");
        break;
    }
    if (memo.Text().size() > 120000) memo.SetText("\xD0\xD6" "a\r\nb");
    // Read after one edit or after a few, so that several edits are pending.
    if (below(3) != 0) continue;
    const TestMemo fresh(memo.Text());
    const std::vector<int> expected = fresh.LineWidths();
    ASSERT_EQ(memo.LineWidths(), expected) << "step " << step;
    ASSERT_EQ(memo.MaxLineWidth(), expected.empty() ? 0 : *std::max_element(expected.begin(), expected.end()));
    sawWide = sawWide || memo.MaxLineWidth() > 0xFFFF;
  }
  EXPECT_TRUE(sawWide);
}

INSTANTIATE_TEST_SUITE_P(CodePages, KeptWidthsTest,
                         testing::Values(KeptWidthsCase{kCodePageGbk, 1u}, KeptWidthsCase{kCodePageGbk, 2u},
                                         KeptWidthsCase{kCodePageUtf8, 3u}, KeptWidthsCase{kCodePageUtf8, 4u}));

// A command that adds or removes lines one by one all over a long document
// makes the kept widths give way to a fresh count rather than move them again
// and again; the widths it reads stay right either way.
TEST_F(DocumentMemoTest, KeptWidthsStayRightWhileManyBreaksComeAndGo) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + kZhong + "\r\n";
  TestMemo memo(text);
  EXPECT_EQ(memo.MaxLineWidth(), 6);
  for (int i = 0; i < 1000; ++i) {
    memo.SetSelStart(memo.LineIndex(i));
    memo.ReplaceSel("x\r\n", false);
  }
  EXPECT_EQ(memo.LineWidths(), TestMemo(memo.Text()).LineWidths());
  EXPECT_EQ(memo.LineCount(), 3000);
}

// ---- the first count of the widths in steps ------------------------------------------

// Counted in steps of any size (a character split between two steps, a long
// line over many), with edits between the steps (before the point reached,
// in the line under way, after it, assignments, undo, a read of all widths
// at once, a change that leaves many kept widths to count again), the widths
// equal a count of the text at once. Under GBK and under UTF-8.
class SteppedWidthsTest : public testing::TestWithParam<KeptWidthsCase> {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(GetParam().codePage);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

 private:
  int saved_ = kCodePageGbk;
};

TEST_P(SteppedWidthsTest, EqualACountAtOnce) {
  std::mt19937 random(GetParam().seed);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> pieces = {"\xD6", "\xD0", "A", kZhong, "\xE4\xB8", "\xAD", "\xE4\xB8\xAD",
                                           "\r\n", "x\r\ny", "ab", " ", "\r\n\r\n"};
  const auto randomText = [&](std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += pieces[below(pieces.size())];
    if (below(5) == 0) text += std::string(70000 + below(10), 'w') + kZhong;  // past 16 bits, over many steps
    return text;
  };
  for (int round = 0; round < 150; ++round) {
    TestMemo memo(randomText(below(400)));
    int steps = 0;
    for (;;) {
      const std::size_t bytes = below(6) == 0 ? 1 + below(40000) : 1 + below(24);
      if (memo.CountWidthsStep(bytes)) break;
      ASSERT_LT(memo.WidthsCountedBytes(), memo.Buffer().Length());
      ASSERT_LT(++steps, 100000) << "the count never ends";
      const auto length = memo.Buffer().Length();
      const auto pos = static_cast<int>(below(length + 1));
      // Edits near the point reached, where they matter most.
      const auto near = static_cast<int>(
          std::min(length, memo.WidthsCountedBytes() + below(8)) - std::min(memo.WidthsCountedBytes(), below(8)));
      switch (below(10)) {
        case 0:
          memo.SetSelStart(near);
          memo.UserInsert(pieces[below(pieces.size())]);
          break;
        case 1:
          memo.SetSelStart(pos);
          memo.SetSelLength(static_cast<int>(below(12)));
          memo.UserDelete();
          break;
        case 2:
          memo.SetSelStart(near);
          memo.SetSelLength(static_cast<int>(below(6)));
          memo.ReplaceSel(randomText(below(3)), below(2) == 0);
          break;
        case 3:
          memo.Undo();
          break;
        case 4:
          if (below(10) == 0) memo.SetText(randomText(below(100)));
          break;
        case 5:
          if (below(8) == 0) {
            // All at once, then a change of every line that keeps their number.
            ASSERT_EQ(memo.LineWidths(), TestMemo(memo.Text()).LineWidths());
            memo.SelectAll();
            std::string same = memo.Text();
            std::replace(same.begin(), same.end(), 'A', 'B');
            memo.ReplaceSel(same + "q", false);
          }
          break;
        default:
          break;  // a step without an edit
      }
    }
    ASSERT_EQ(memo.WidthsCountedBytes(), memo.Buffer().Length());
    const TestMemo fresh(memo.Text());
    ASSERT_EQ(memo.LineWidths(), fresh.LineWidths()) << "round " << round;
    ASSERT_EQ(memo.MaxLineWidth(), fresh.MaxLineWidth()) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, SteppedWidthsTest,
                         testing::Values(KeptWidthsCase{kCodePageGbk, 5u}, KeptWidthsCase{kCodePageGbk, 6u},
                                         KeptWidthsCase{kCodePageUtf8, 7u}, KeptWidthsCase{kCodePageUtf8, 8u}));

// An edit in the counted part keeps the widths before its line: the count
// goes on from there, not from the start, so typing near the top of a long
// document while it is counted does not start the count again.
TEST_F(DocumentMemoTest, AnEditDuringTheCountKeepsTheLinesBeforeIt) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "0123456789\r\n";
  TestMemo memo(text);
  EXPECT_FALSE(memo.CountWidthsStep(6000));
  memo.SetSelStart(memo.LineIndex(100));
  memo.UserInsert("x");
  EXPECT_EQ(memo.WidthsCountedBytes(), static_cast<std::size_t>(memo.LineIndex(100)));
  memo.SetSelStart(memo.LineIndex(900));
  memo.UserInsert("yy");  // past the point reached: nothing to count again
  EXPECT_EQ(memo.WidthsCountedBytes(), static_cast<std::size_t>(memo.LineIndex(100)));
  EXPECT_TRUE(memo.CountWidthsStep(1u << 20));
  EXPECT_EQ(memo.MaxLineWidth(), 12);
  EXPECT_EQ(memo.LineWidths()[100], 11);
  EXPECT_EQ(memo.LineWidths()[900], 12);
}

// ---- a change made ready elsewhere ----------------------------------------------------

// Undoing a whole-text step of a long text asks MakeRestoredIndex for the
// old text's index, which may decline; a short text's index is made at once.
struct RestoredIndexCase {
  const char* name;
  std::size_t length;  // of the old text
  bool decline;
  bool asked;     // MakeRestoredIndex is called
  bool restored;  // the old text comes back
};
void PrintTo(const RestoredIndexCase& c, std::ostream* os) { *os << c.name; }

class RestoredIndexTest : public testing::TestWithParam<RestoredIndexCase> {};

TEST_P(RestoredIndexTest, UndoOfTheWholeTextTakesTheIndexItIsGiven) {
  const RestoredIndexCase& c = GetParam();
  std::string old;
  while (old.size() < c.length) old += "insert into t values(1);\r\n";
  const std::string kept = old;
  TestMemo memo(old);
  std::string replaced = "after\r\n";
  memo.AssignText(std::move(replaced), true);
  // The prepared form of the same step: a command's new whole text.
  PreparedChange change;
  change.kind = PreparedChange::Kind::kUndoable;
  change.text.Assign("again\r\nand again");
  change.removed = memo.Text().size();
  change.inserted = change.text.Length();
  memo.ApplyPrepared(std::move(change));
  int asked = 0;
  memo.MakeRestoredIndex = [&](std::string_view text) -> std::optional<LineStarts> {
    ++asked;
    if (c.decline) return std::nullopt;
    return LineStarts(text);
  };
  memo.Undo();  // the prepared step
  EXPECT_EQ(memo.Text(), "after\r\n");
  EXPECT_EQ(asked, 0) << "a short text's index is made at once";
  memo.changes.clear();
  memo.Undo();  // the assignment's step, of the long text
  EXPECT_EQ(asked, c.asked ? 1 : 0);
  if (!c.restored) {
    EXPECT_EQ(memo.Text(), "after\r\n");
    EXPECT_TRUE(memo.CanUndo()) << "the step stays for another try";
    EXPECT_TRUE(memo.changes.empty());
    return;
  }
  EXPECT_EQ(memo.Text(), kept);
  EXPECT_FALSE(memo.CanUndo());
  EXPECT_EQ(memo.LineCount(), static_cast<TextPos>(kept.size() / 26));
  EXPECT_EQ(memo.LineIndex(3), 78);
  ASSERT_EQ(memo.changes.size(), 1u);
  EXPECT_EQ(memo.changes.back().linesInserted, kept.size() / 26);
  EXPECT_EQ(memo.SelLength(), static_cast<TextPos>(kept.size())) << "the restored bytes are selected";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredIndexTest,
    testing::Values(RestoredIndexCase{"ShortTextMadeAtOnce", 1000, false, false, true},
                    RestoredIndexCase{"LongTextIndexGiven", DocumentMemo::kLongRestoredText, false, true, true},
                    RestoredIndexCase{"LongTextDeclined", DocumentMemo::kLongRestoredText, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentMemoTest, APreparedUndoableChangeIsOneStepThatRestoresTheBytes) {
  TestMemo memo("one\r\ntwo\r\nthree");
  PreparedChange change;
  change.kind = PreparedChange::Kind::kUndoable;
  change.text.Assign("one\r\nTWO\r\nX\r\nthree");
  change.start = 5;
  change.removed = 3;
  change.inserted = 6;
  change.anchor = change.caret = 11;
  memo.events.clear();
  memo.ApplyPrepared(std::move(change));
  EXPECT_EQ(memo.Text(), "one\r\nTWO\r\nX\r\nthree");
  EXPECT_EQ(memo.events, "TSC");
  ASSERT_EQ(memo.changes.size(), 1u);
  const TextChange& told = memo.changes.back();
  EXPECT_EQ(told.start, 5u);
  EXPECT_EQ(told.removed, 3u);
  EXPECT_EQ(told.inserted, 6u);
  EXPECT_EQ(told.firstLine, 1u);
  EXPECT_EQ(told.linesRemoved, 0u);
  EXPECT_EQ(told.linesInserted, 1u);
  EXPECT_FALSE(told.whole);
  EXPECT_EQ(memo.Caret(), 11u);
  EXPECT_EQ(memo.MaxLineWidth(), 5);
  ASSERT_TRUE(memo.CanUndo());
  memo.Undo();
  EXPECT_EQ(memo.Text(), "one\r\ntwo\r\nthree");
  EXPECT_EQ(memo.SelStart(), 5);
  EXPECT_EQ(memo.SelLength(), 3);
  EXPECT_EQ(memo.changes.back().linesRemoved, 1u);
  EXPECT_EQ(memo.changes.back().linesInserted, 0u);
  EXPECT_EQ(memo.MaxLineWidth(), 5);
  EXPECT_FALSE(memo.CanUndo());
}

TEST_F(DocumentMemoTest, APreparedOutrightChangeEmptiesTheUndoMemory) {
  TestMemo memo("ab");
  memo.SelectAll();
  memo.ReplaceSel("cd", true);
  PreparedChange change;
  change.kind = PreparedChange::Kind::kOutright;
  change.text.Assign("x\r\ny");
  change.removed = 2;
  change.inserted = 4;
  memo.ApplyPrepared(std::move(change));
  EXPECT_EQ(memo.Text(), "x\r\ny");
  EXPECT_TRUE(memo.changes.back().whole);
  EXPECT_FALSE(memo.CanUndo());
}

TEST_F(DocumentMemoTest, APreparedChangeThatDoesNotFitChangesNothing) {
  TestMemo memo("abc");
  memo.SelectAll();
  memo.ReplaceSel("abcd", true);
  PreparedChange change;
  change.kind = PreparedChange::Kind::kUndoable;
  change.text.Assign("xyz");
  change.removed = 4;
  change.inserted = 2;  // "xyz" has three
  memo.events.clear();
  EXPECT_THROW(memo.ApplyPrepared(std::move(change)), std::logic_error);
  EXPECT_EQ(memo.Text(), "abcd");
  EXPECT_EQ(memo.events, "");
  memo.Undo();
  EXPECT_EQ(memo.Text(), "abc");
}

TEST_F(DocumentMemoTest, RefusedEditsOfAReadOnlyMemoAreReported) {
  TestMemo memo("abc");
  int refused = 0;
  memo.OnEditRefused = [&] { ++refused; };
  memo.UserInsert("x");
  EXPECT_EQ(refused, 0);
  memo.SetReadOnly(true);
  memo.UserInsert("y");
  memo.UserBackspace();
  memo.UserDelete();
  memo.UserInsert("");  // nothing to refuse
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(memo.Text(), "xabc");
}

// ---- positions with the gap anywhere -------------------------------------------------

// The character starts of a text, read independently of the memo: a scan from
// the start with the code page's CharLength.
std::vector<bool> CharStarts(const std::string& text) {
  std::vector<bool> starts(text.size() + 1, false);
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) starts[i] = true;
  starts[text.size()] = true;
  return starts;
}

struct MoveCase {
  int codePage;
  std::string text;
};

class DocumentMemoGapTest : public testing::TestWithParam<MoveCase> {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(GetParam().codePage);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

 private:
  int saved_ = kCodePageGbk;
};

// With the gap at every byte, double-byte pairs split across it included,
// the character steps agree with a scan of the text from its start.
TEST_P(DocumentMemoGapTest, CharacterStepsDoNotDependOnTheGap) {
  const std::string& text = GetParam().text;
  const std::vector<bool> starts = CharStarts(text);
  for (std::size_t gap = 0; gap <= text.size(); ++gap) {
    TestMemo memo(text);
    memo.Buffer().Replace(gap, 0, "");
    ASSERT_EQ(memo.Buffer().Part1().size(), gap);
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
      SCOPED_TRACE("gap " + std::to_string(gap) + " pos " + std::to_string(pos));
      std::size_t before = pos;
      while (!starts[before]) --before;
      ASSERT_EQ(memo.CharStartAtOrBefore(pos), before);
      std::size_t next = pos + 1;
      while (next < text.size() && !starts[next]) ++next;
      if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') next = pos + 2;
      if (starts[pos]) {
        ASSERT_EQ(memo.NextCharStart(pos), std::min(next, text.size()));
        std::size_t prev = pos == 0 ? 0 : pos - 1;
        while (prev > 0 && !starts[prev]) --prev;
        if (pos >= 2 && text[pos - 1] == '\n' && text[pos - 2] == '\r') prev = pos - 2;
        ASSERT_EQ(memo.PrevCharStart(pos), prev);
      }
      memo.SetSelStart(static_cast<int>(pos));
      std::size_t snapped = before;
      if (snapped > 0 && snapped < text.size() && text[snapped] == '\n' && text[snapped - 1] == '\r') --snapped;
      ASSERT_EQ(memo.Caret(), snapped);
    }
    ASSERT_EQ(memo.Text(), text);
    ASSERT_EQ(memo.Lines().size(), static_cast<std::size_t>(memo.LineCount()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DocumentMemoGapTest,
    testing::Values(MoveCase{kCodePageGbk, "a\xD6\xD0\x81\x81\x81\x81" "b\r\n\x81" "A\xA1\xA1\x81\r\nx\x80\xFF"},
                    MoveCase{kCodePageGbk, "\x81\x81\x81\x81\x81"},
                    // Runs of lead-range bytes longer than a word, odd and even.
                    MoveCase{kCodePageGbk, "x" + std::string(21, '\xB0') + "A\r\n" + std::string(18, '\xD6') + "\x40\x81"},
                    MoveCase{kCodePageUtf8, "a\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n\xE2\x82\xAC\x82\xE2x\xF0\x9F"}));

TEST_F(DocumentMemoTest, WordMovesStopAtWordsPunctuationRunsAndBreaks) {
  //                 0123456789012345678
  const std::string t = "ab_1  ,.x \r\n  " + kZhong + kZhong + "y";
  TestMemo memo(t);
  std::vector<std::size_t> forward{0};
  for (std::size_t p = 0; p < t.size();) forward.push_back(p = memo.NextWordStart(p));
  EXPECT_EQ(forward, (std::vector<std::size_t>{0, 6, 8, 10, 12, 14, 18, 19}));
  std::vector<std::size_t> backward{t.size()};
  for (std::size_t p = t.size(); p > 0;) backward.push_back(p = memo.PrevWordStart(p));
  EXPECT_EQ(backward, (std::vector<std::size_t>{19, 18, 14, 12, 10, 8, 6, 0}));
}

// ---- against a naive model ---------------------------------------------------------

// The memo as a std::string and a stack of whole texts for undo, with the
// position rules of the contract written out plainly.
struct NaiveMemo {
  std::string text;
  std::vector<std::string> undo;
  std::size_t selStart = 0;
  std::size_t selEnd = 0;

  std::size_t Snap(long long p) const {
    if (p <= 0) return 0;
    std::size_t i = std::min(static_cast<std::size_t>(p), text.size());
    while (!IsCharBoundary(text, i)) --i;
    if (i > 0 && i < text.size() && text[i] == '\n' && text[i - 1] == '\r') --i;
    return i;
  }
  void Replace(std::size_t from, std::size_t to, const std::string& s, bool undoable) {
    if (text.compare(from, to - from, s) == 0) {
      selStart = selEnd = from + s.size();
      return;
    }
    if (undoable) {
      undo.push_back(text);
    } else {
      undo.clear();
    }
    text.replace(from, to - from, s);
    selStart = selEnd = Snap(static_cast<long long>(from + s.size()));
  }
};

class DocumentMemoDifferentialTest : public testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

 private:
  int saved_ = kCodePageGbk;
};

// Random selections, replacements (undoable and outright), line writes,
// undos and the user's edits; after each, the text, the line list and every
// line position agree with the naive model.
TEST_P(DocumentMemoDifferentialTest, AgreesWithANaiveMemo) {
  std::mt19937 random(GetParam());
  static const char* const pieces[] = {"a", "\r\n", "\n", "\r", "\x81", "A", "\xD6\xD0", "xyz"};
  auto randomText = [&] {
    std::string s;
    for (std::size_t n = random() % 5; n > 0; --n) s += pieces[random() % 8];
    return s;
  };
  TestMemo memo;
  NaiveMemo naive;
  std::size_t maxSize = 0;
  for (int step = 0; step < 600; ++step) {
    const int op = static_cast<int>(random() % 7);
    const long long size = static_cast<long long>(naive.text.size());
    const long long start = static_cast<long long>(random() % (naive.text.size() + 2));
    const long long length = random() % 4 == 0 ? static_cast<long long>(random() % 8) : 0;
    memo.SetSelStart(static_cast<int>(start));
    memo.SetSelLength(static_cast<int>(length));
    naive.selStart = naive.Snap(start);
    naive.selEnd = naive.Snap(static_cast<long long>(naive.selStart) + length);
    const std::string s = randomText();
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " at " + std::to_string(start) + "+" +
                 std::to_string(length) + " size " + std::to_string(size));
    switch (op) {
      case 0:
      case 1:
        memo.ReplaceSel(s, op == 0);
        naive.Replace(naive.selStart, naive.selEnd, NormalizeLineBreaks(s), op == 0);
        break;
      case 2: {
        const int line = static_cast<int>(random() % (static_cast<std::size_t>(memo.LineCount()) + 1));
        memo.SetLine(line, s);
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i + 1 < naive.text.size(); ++i) {
          if (naive.text[i] == '\n') starts.push_back(i + 1);
        }
        if (!naive.text.empty() && static_cast<std::size_t>(line) < starts.size()) {
          const std::size_t from = starts[static_cast<std::size_t>(line)];
          const std::size_t lf = naive.text.find('\n', from);
          const std::size_t to = lf == std::string::npos ? naive.text.size() : lf - 1;
          naive.Replace(from, to, NormalizeLineBreaks(s), false);
        }
        break;
      }
      case 3:
        memo.Undo();
        if (!naive.undo.empty()) {
          naive.text = naive.undo.back();
          naive.undo.pop_back();
        }
        break;
      case 4:
        memo.UserInsert(s);
        if (!s.empty()) naive.Replace(naive.selStart, naive.selEnd, NormalizeLineBreaks(s), true);
        break;
      case 5:
      case 6: {
        // Backspace / Delete: the selection, else the character before / after.
        std::size_t from = naive.selStart;
        std::size_t to = naive.selEnd;
        if (from == to && op == 5 && from > 0) {
          from = from >= 2 && naive.text.compare(from - 2, 2, "\r\n") == 0 ? from - 2 : naive.Snap(static_cast<long long>(from) - 1);
        } else if (from == to && op == 6 && to < naive.text.size()) {
          to = naive.text.compare(to, 2, "\r\n") == 0 ? to + 2 : to + CharLength(naive.text, to);
        }
        op == 5 ? memo.UserBackspace() : memo.UserDelete();
        if (from != to) naive.Replace(from, to, "", true);
        break;
      }
    }
    ASSERT_EQ(memo.Text(), naive.text);
    ASSERT_EQ(memo.CanUndo(), !naive.undo.empty());
    std::vector<std::string> lines;
    for (std::size_t b = 0; b < naive.text.size();) {
      std::size_t e = naive.text.find("\r\n", b);
      if (e == std::string::npos) e = naive.text.size();
      lines.push_back(naive.text.substr(b, e - b));
      b = e + 2;
    }
    ASSERT_EQ(memo.Lines(), lines);
    ASSERT_EQ(memo.LineCount(), static_cast<int>(lines.size()));
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(memo.LineIndex(static_cast<int>(i)), static_cast<int>(lineStart));
      ASSERT_EQ(memo.Line(static_cast<int>(i)), lines[i]);
      ASSERT_EQ(memo.LineFromChar(static_cast<int>(lineStart + lines[i].size())), static_cast<int>(i));
      lineStart += lines[i].size() + 2;
    }
    std::vector<int> widths;
    for (const std::string& l : lines) widths.push_back(static_cast<int>(Utf16Length(l)));
    ASSERT_EQ(memo.LineWidths(), widths);
    maxSize = std::max(maxSize, naive.text.size());
    ASSERT_EQ(memo.IsBlank(), std::all_of(naive.text.begin(), naive.text.end(),
                                          [](char c) { return static_cast<unsigned char>(c) <= 32; }));
  }
  // The walk reached texts of some size, not only near-empty ones.
  EXPECT_GT(maxSize, 150u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DocumentMemoDifferentialTest, testing::Values(1u, 2u, 3u, 4u));

// ---- a whole text handed over ------------------------------------------------

struct AssignCase {
  const char* name;
  std::string text;      // the memo's text before
  std::string assigned;  // the text handed over
  bool undoable;
};

class AssignTextTest : public testing::TestWithParam<AssignCase> {
 protected:
  void SetUp() override { SetSystemCodePage(kCodePageGbk); }
};

// AssignText does what SetText, or SelectAll and an undoable ReplaceSel, do:
// the same text, undo memory, selection, notifications (in order) and text
// after Undo; an equal text changes nothing but the selection.
TEST_P(AssignTextTest, DoesWhatTheContractsOwnCallsDo) {
  const AssignCase& c = GetParam();
  TestMemo ours;
  TestMemo theirs;
  for (TestMemo* memo : {&ours, &theirs}) {
    memo->SetText("earlier");
    memo->SelectAll();
    memo->ReplaceSel(c.text, true);
    memo->SetSelStart(1);
    memo->changes.clear();
    memo->events.clear();
  }
  ours.AssignText(std::string(c.assigned), c.undoable);
  if (c.undoable) {
    theirs.SelectAll();
    theirs.ReplaceSel(c.assigned, true);
  } else {
    theirs.SetText(c.assigned);
  }
  EXPECT_EQ(ours.Text(), theirs.Text());
  EXPECT_EQ(ours.CanUndo(), theirs.CanUndo());
  EXPECT_EQ(ours.Anchor(), theirs.Anchor());
  EXPECT_EQ(ours.Caret(), theirs.Caret());
  EXPECT_EQ(ours.events, theirs.events);
  ASSERT_EQ(ours.changes.size(), theirs.changes.size());
  for (std::size_t i = 0; i < ours.changes.size(); ++i) {
    const TextChange& a = ours.changes[i];
    const TextChange& b = theirs.changes[i];
    EXPECT_EQ(std::tie(a.start, a.removed, a.inserted, a.firstLine, a.linesRemoved, a.linesInserted, a.whole),
              std::tie(b.start, b.removed, b.inserted, b.firstLine, b.linesRemoved, b.linesInserted, b.whole));
  }
  EXPECT_EQ(ours.LineWidths(), theirs.LineWidths());
  ours.Undo();
  theirs.Undo();
  EXPECT_EQ(ours.Text(), theirs.Text());
  EXPECT_EQ(ours.Anchor(), theirs.Anchor());
  EXPECT_EQ(ours.Caret(), theirs.Caret());
  EXPECT_EQ(ours.LineWidths(), theirs.LineWidths());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssignTextTest,
    testing::Values(AssignCase{"UndoableNewText", "a\r\nb", "x\r\ny\r\nz", true},
                    AssignCase{"UndoableEqualText", "a\r\nb", "a\r\nb", true},
                    AssignCase{"UndoableLoneBreaksNormalised", "a", "x\ny\rz", true},
                    AssignCase{"UndoableToEmpty", "a\r\nb", "", true},
                    AssignCase{"UndoableFromEmpty", "", "abc" + kZhong, true},
                    AssignCase{"OutrightNewText", "a\r\nb", "x\r\n", false},
                    AssignCase{"OutrightEqualText", "a\r\nb", "a\r\nb", false},
                    AssignCase{"OutrightLoneBreaksNormalised", "a", "\n\n", false}),
    [](const testing::TestParamInfo<AssignCase>& info) { return std::string(info.param.name); });

// The string handed over becomes the buffer itself, the undo step keeps the
// old buffer's bytes, and Undo gives those back: nothing is copied.
TEST_F(DocumentMemoTest, AssignTextAndItsUndoMoveTheTextsWithoutCopies) {
  TestMemo memo("old\r\ntext");
  const char* oldBytes = nullptr;
  memo.ReadText([&oldBytes](std::string_view text) {
    EXPECT_EQ(text, "old\r\ntext");
    oldBytes = text.data();
  });
  std::string next = "new\r\ntext\r\n";
  next.reserve(4096);
  const char* nextBytes = next.data();
  memo.AssignText(std::move(next), true);
  EXPECT_EQ(memo.Buffer().Contiguous().data(), nextBytes);
  memo.Undo();
  EXPECT_EQ(memo.Text(), "old\r\ntext");
  EXPECT_EQ(memo.Buffer().Contiguous().data(), oldBytes);
  EXPECT_FALSE(memo.CanUndo());
}

TEST_F(DocumentMemoTest, ForEachLineWalksTheLineListAsViews) {
  for (const std::string text : {"", "a", "a\r\n", "a\r\n\r\nb", "\r\n", "x\r\ny\r\n\r\n"}) {
    TestMemo memo(text);
    std::vector<std::string> lines;
    std::string breaks;
    memo.ForEachLine([&](std::string_view line, bool hasBreak) {
      lines.emplace_back(line);
      breaks += hasBreak ? 'b' : '-';
    });
    EXPECT_EQ(lines, memo.Lines()) << text;
    EXPECT_EQ(breaks.size(), lines.size());
    if (!lines.empty()) {
      EXPECT_EQ(breaks.back() == 'b', memo.LineIndex(memo.LineCount()) >= 0) << text;
    }
  }
}

}  // namespace
}  // namespace tessaline
