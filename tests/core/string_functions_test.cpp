// The text command library on a memo held in memory, in GBK and in UTF-8.
// Sample texts are written in UTF-8 and converted to the code page under test.
#include "core/StringFunctions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/rtl.h"

namespace {

using tessaline::BufferMemo;
using tessaline::Memo;

// A sample text (UTF-8 in this file) in the code page under test.
std::string T(const std::string& utf8) { return tessaline::FromUtf8(utf8); }

// Gives each instance its suffix, as in CodePages/WholeTextTest.ResultAndUndo/Gbk. GoogleTest
// wants these suffixes unique and free of punctuation. A value other than kCodePageGbk is called
// "Utf8", so a third code page would need a name of its own here.
std::string CodePageName(const testing::TestParamInfo<int>& info) {
  return info.param == tessaline::kCodePageGbk ? "Gbk" : "Utf8";
}

// Sets the system code page to the test's parameter before the body runs, which T() relies on when
// it converts samples. The setting outlives the test, since no TearDown puts the former one back;
// a test outside such a fixture has to set the page itself if its result depends on it.
class CodePageTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { tessaline::SetSystemCodePage(GetParam()); }
  bool Gbk() const { return GetParam() == tessaline::kCodePageGbk; }
};

// For samples written as raw GBK bytes. They are characters only under this code page, so these
// tests take no parameter.
class GbkTest : public testing::Test {
 protected:
  void SetUp() override { tessaline::SetSystemCodePage(tessaline::kCodePageGbk); }
};

// A memo that holds `text` with one undoable step behind it (from "earlier"),
// so a test can tell an undoable change, an outright one and none at all apart.
void PrepareWithEarlierStep(Memo& memo, const std::string& text) {
  memo.SetText("earlier");
  memo.SelectAll();
  StringFunction->ReplaceSelection(memo, text);
  // Leaves the caret at the start with nothing selected. The case commands then work on the whole
  // text instead of a selection, and the "comment with nothing selected" case depends on it too.
  memo.SetSelStart(0);
  // A failed ASSERT in a helper function returns from the helper only; the calling test goes on
  // with its next statement.
  ASSERT_EQ(memo.Text(), text);
  ASSERT_TRUE(memo.CanUndo());
}

// ---- whole-text commands -----------------------------------------------------

enum class UndoAfter { Restores, Nothing };

// One row of the table: the command is a member pointer, called on the global StringFunction
// object, and both texts stay in UTF-8 until the test converts them for its own code page.
struct WholeTextCase {
  const char* name;
  void (TStringFunction::*command)(Memo&);
  std::string input;     // UTF-8
  std::string expected;  // UTF-8
  // Restores: the command adds one undo step on top of the earlier one. Nothing: it assigns the
  // text outright, and the earlier step is lost as well.
  UndoAfter undo;
};

const std::vector<WholeTextCase>& WholeTextCases() {
  // Built once, on the first call, and then shared by the runs for both code pages. The texts must
  // therefore stay in UTF-8 here: a T() call inside the table would freeze them in the code page
  // of whichever run came first.
  static const std::vector<WholeTextCase> cases = {
      {"blank lines of every kind go, kept lines keep their blanks", &TStringFunction::DeleteBlankLines,
       "a\r\n  \r\n\r\n\tb \r\n", "a\r\n\tb \r\n", UndoAfter::Restores},
      {"blank lines: the last line gets a break", &TStringFunction::DeleteBlankLines, "a\r\n\r\nb", "a\r\nb\r\n",
       UndoAfter::Restores},
      {"blank lines: control characters count as blank", &TStringFunction::DeleteBlankLines,
       "\x01\x1f\r\n x \r\n", " x \r\n", UndoAfter::Restores},
      {"blank lines: all blank gives an empty memo", &TStringFunction::DeleteBlankLines, " \r\n\t\r\n\r\n", "",
       UndoAfter::Restores},
      {"spaces: blanks and ideographic spaces", &TStringFunction::DeleteSpaces, "a b\u3000c", "abc",
       UndoAfter::Restores},
      {"spaces: tabs and breaks stay", &TStringFunction::DeleteSpaces, " a\tb \r\n c d\r\n", "a\tb\r\ncd\r\n",
       UndoAfter::Restores},
      {"spaces: Chinese text stays whole", &TStringFunction::DeleteSpaces, "中 文\u3000\u3000字", "中文字",
       UndoAfter::Restores},
      {"digits: ASCII digits go, full-width ones stay", &TStringFunction::DeleteDigits, "a12b\r\n３4０9",
       "ab\r\n３０", UndoAfter::Nothing},
      {"digits: every digit", &TStringFunction::DeleteDigits, "1234567890\r\nx0", "\r\nx", UndoAfter::Nothing},
      {"letters: blanks and Chinese stay", &TStringFunction::DeleteLetters, "select 中文 X", " 中文 ",
       UndoAfter::Nothing},
      {"letters: full-width letters stay", &TStringFunction::DeleteLetters, "Ａb\r\nzZ1", "Ａ\r\n1",
       UndoAfter::Nothing},
      {"upper: only ASCII letters", &TStringFunction::ConvertToUpper, "abc 中文ａ\r\nxyz", "ABC 中文ａ\r\nXYZ",
       UndoAfter::Restores},
      {"lower: only ASCII letters", &TStringFunction::ConvertToLower, "ABC Ｘ\r\nQ1", "abc Ｘ\r\nq1",
       UndoAfter::Restores},
      {"capitalize: one line gets a break", &TStringFunction::CapitalizeLines, "SELECT A", "Select A\r\n",
       UndoAfter::Restores},
      {"capitalize: every line from its start", &TStringFunction::CapitalizeLines, "hELLO   wORLD\r\nx-ray\r\n",
       "Hello   World\r\nX-ray\r\n", UndoAfter::Restores},
      {"numbers: from 0, one blank", &TStringFunction::InsertLineNumbers, "a\r\nb", "0 a\r\n1 b\r\n",
       UndoAfter::Restores},
      {"numbers: an empty line gets its number and the blank", &TStringFunction::InsertLineNumbers,
       "a\r\n\r\nb\r\n", "0 a\r\n1 \r\n2 b\r\n", UndoAfter::Restores},
      {"numbers: twice", &TStringFunction::InsertLineNumbers, "0 a\r\n1 b\r\n", "0 0 a\r\n1 1 b\r\n",
       UndoAfter::Restores},
      {"join: no separator", &TStringFunction::JoinLines, "a\r\nb\r\nc\r\n", "abc", UndoAfter::Restores},
      {"join: empty lines vanish", &TStringFunction::JoinLines, "a\r\n\r\n中c", "a中c", UndoAfter::Restores},
  };
  return cases;
}

class WholeTextTest : public CodePageTest {};

TEST_P(WholeTextTest, ResultAndUndo) {
  for (const WholeTextCase& c : WholeTextCases()) {
    SCOPED_TRACE(c.name);
    BufferMemo memo;
    const std::string input = T(c.input);
    // The memo is new for each case, so neither text nor undo steps carry over from the row
    // before.
    PrepareWithEarlierStep(memo, input);
    (StringFunction->*c.command)(memo);
    EXPECT_EQ(memo.Text(), T(c.expected));
    if (c.undo == UndoAfter::Restores) {
      EXPECT_EQ(memo.SelLength(), 0);  // a whole-text replacement leaves nothing selected
      // One Undo has to bring back the complete input, so a command may record just one step
      // however many lines it touches. For "a\r\nb" numbered to "0 a\r\n1 b\r\n", a step per line
      // would stop halfway at this point.
      memo.Undo();
      EXPECT_EQ(memo.Text(), input);
      memo.Undo();
      EXPECT_EQ(memo.Text(), "earlier");  // the earlier step is still there behind it
    } else {
      // Not even the step from "earlier" is left. The Undo that follows checks that undoing with
      // no step behind it leaves the result as it is.
      EXPECT_FALSE(memo.CanUndo());
      memo.Undo();
      EXPECT_EQ(memo.Text(), T(c.expected));
    }
  }
}

// A command that finds nothing to change leaves the text, and the undo step
// before it, as they were.
struct NoChangeCase {
  const char* name;
  void (TStringFunction::*command)(Memo&);
  std::string text;  // UTF-8
};

class NoChangeTest : public CodePageTest {};

TEST_P(NoChangeTest, EarlierUndoStepSurvives) {
  // DeleteDigits and DeleteLetters appear here because they drop the undo history when they do
  // change something. If they assigned the same text again, the text would still match but the
  // earlier step would be gone.
  const std::vector<NoChangeCase> cases = {
      {"digits without digits", &TStringFunction::DeleteDigits, "abc 中文\r\n"},
      {"letters without letters", &TStringFunction::DeleteLetters, "123 中文\r\n"},
      {"blank lines on an empty memo", &TStringFunction::DeleteBlankLines, ""},
      {"join on an empty memo", &TStringFunction::JoinLines, ""},
      {"comment with nothing selected", &TStringFunction::CommentSelection, "x\r\ny"},
      {"caret line selection", &TStringFunction::SelectCaretLine, "x\r\ny"},
  };
  for (const NoChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemo memo;
    const std::string text = T(c.text);
    PrepareWithEarlierStep(memo, text);
    int changes = 0;
    // Hooked up after the preparation, so that the changes made while setting up the memo are not
    // counted. The counter also catches a command that writes back an identical text, which
    // comparing the text cannot show.
    memo.OnChange = [&] { ++changes; };
    (StringFunction->*c.command)(memo);
    EXPECT_EQ(memo.Text(), text);
    EXPECT_EQ(changes, 0);
    // Fatal on purpose of the check: without the step, the Undo below would say nothing. It ends
    // the whole test, so the remaining rows are not run after a failure here.
    ASSERT_TRUE(memo.CanUndo());
    memo.Undo();
    EXPECT_EQ(memo.Text(), "earlier");
  }
}

TEST_P(NoChangeTest, DeleteBlankLinesOnEmptyMemoKeepsTheCaret) {
  BufferMemo memo;
  StringFunction->DeleteBlankLines(memo);
  EXPECT_EQ(memo.Text(), "");
  EXPECT_EQ(memo.SelStart(), 0);
  // This memo has no history at all, so a true result would mean that the command recorded a step
  // for replacing nothing with nothing.
  EXPECT_FALSE(memo.CanUndo());
}

// DeleteDigits and DeleteLetters assign the end result once: one change event.
TEST_P(NoChangeTest, RemovalAssignsOnce) {
  // The three digits stand apart from each other, so removing them one at a time would raise the
  // counter to 3 instead of 1.
  BufferMemo memo(T("a1b2c3 中文"));
  int changes = 0;
  memo.OnChange = [&] { ++changes; };
  StringFunction->DeleteDigits(memo);
  EXPECT_EQ(memo.Text(), T("abc 中文"));
  EXPECT_EQ(changes, 1);
  StringFunction->DeleteLetters(memo);
  EXPECT_EQ(memo.Text(), T(" 中文"));
  // The counter is not reset between the commands: 2 means one change from DeleteDigits and one
  // more from DeleteLetters.
  EXPECT_EQ(changes, 2);
}

// A TEST_P suite runs nothing until it is instantiated, so each parameterized suite needs a line
// like this. 936 is the code page number of GBK and 65001 that of UTF-8.
INSTANTIATE_TEST_SUITE_P(CodePages, WholeTextTest, testing::Values(936, 65001), CodePageName);
INSTANTIATE_TEST_SUITE_P(CodePages, NoChangeTest, testing::Values(936, 65001), CodePageName);

// ---- GBK: trail bytes with the codes of letters -------------------------------

// 0x81 0x61 (乤) and 0xC4 0x41 (腁): double-byte characters whose trail byte
// has the code of "a" / "A".
const std::string kTrailLowerA = "\x81\x61";
const std::string kTrailUpperA = "\xC4\x41";

TEST_F(GbkTest, TrailBytesThatLookLikeLetters) {
  // The cases below prove something only if each pair really is read as one character; otherwise
  // the trail bytes would be ordinary letters and the expected texts wrong.
  ASSERT_EQ(tessaline::CharLength(kTrailLowerA, 0), 2u);
  ASSERT_EQ(tessaline::CharLength(kTrailUpperA, 0), 2u);
  struct Case {
    const char* name;
    void (TStringFunction::*command)(Memo&);
    std::string input;
    std::string expected;
  };
  // In the first row the bytes are [81 61][61][C4 41][5A]. Only the single 61 and 5A are letters,
  // which leaves 81 61 C4 41. A scan byte by byte would also take the trail bytes 61 and 41 and
  // leave two broken lead bytes.
  const std::vector<Case> cases = {
      {"letters: only letters of their own", &TStringFunction::DeleteLetters, kTrailLowerA + "a" + kTrailUpperA + "Z",
       kTrailLowerA + kTrailUpperA},
      {"upper: trail byte a unchanged", &TStringFunction::ConvertToUpper, kTrailLowerA + "b", kTrailLowerA + "B"},
      {"lower: trail byte A unchanged", &TStringFunction::ConvertToLower, kTrailUpperA + "B", kTrailUpperA + "b"},
      {"capitalize: a trail byte is no word start", &TStringFunction::CapitalizeLines, "a " + kTrailLowerA + "b",
       "A " + kTrailLowerA + "b\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemo memo(c.input);
    (StringFunction->*c.command)(memo);
    EXPECT_EQ(memo.Text(), c.expected);
  }
}

// A lead byte and a trail byte form one character even where GBK has no
// character for the pair (FE 61 here, a private-use code point as in
// Windows): its trail byte stays, in every case.
TEST_F(GbkTest, UnmappedPairsStayWhole) {
  const std::string unmapped = "\xFE\x61";
  ASSERT_EQ(tessaline::CharLength(unmapped, 0), 2u);
  ASSERT_EQ(tessaline::ToUtf16(unmapped), u"\uE826");
  // The bytes are 78 [FE 61] 61 42 [FE 61]. Upper case turns 78 into 58 and the single 61 into 41,
  // while both trail bytes 61 stay. DeleteLetters then works on that result and leaves just the
  // two pairs.
  BufferMemo memo("x" + unmapped + "aB" + unmapped);
  StringFunction->ConvertToUpper(memo);
  EXPECT_EQ(memo.Text(), "X" + unmapped + "AB" + unmapped);
  StringFunction->DeleteLetters(memo);
  EXPECT_EQ(memo.Text(), unmapped + unmapped);
  EXPECT_EQ(StringFunction->CountWideChars(unmapped), 1);  // one unit, back to its two bytes
}

// Removing a digit can make a lone lead byte pair with what follows; every
// digit still goes, as it never is a trail byte.
TEST_F(GbkTest, DeleteDigitsAfterALoneLeadByte) {
  // [81][1][81 61][2][b]: without the "1" the first 81 pairs with the next 81.
  BufferMemo memo("\x81" "1" "\x81\x61" "2b");
  StringFunction->DeleteDigits(memo);
  // The literal is split before "b" because a hex escape takes in as many hex digits as follow:
  // "\x61b" would be read as one escape that is too large for a char.
  EXPECT_EQ(memo.Text(), "\x81\x81\x61" "b");
}

TEST_F(GbkTest, DeleteSpacesMatchesIdeographicSpaceOnlyAtBoundaries) {
  // C4 A1 and A1 B0 are characters; the bytes A1 A1 between them are no space.
  const std::string text = "\xC4\xA1\xA1\xB0 ";
  // Fixes the character boundaries at 0 and 2. A plain byte search for A1 A1, the ideographic
  // space in GBK, would hit at offset 1 and leave C4 B0, a different character; only the blank at
  // the end may go.
  ASSERT_EQ(tessaline::CharLength(text, 0), 2u);
  ASSERT_EQ(tessaline::CharLength(text, 2), 2u);
  BufferMemo memo(text);
  StringFunction->DeleteSpaces(memo);
  EXPECT_EQ(memo.Text(), "\xC4\xA1\xA1\xB0");
}

// ---- case conversion of the selection ------------------------------------------

class ConvertSelectionTest : public CodePageTest {};

TEST_P(ConvertSelectionTest, ConvertsTheSelectionAndSelectsItAgain) {
  struct Case {
    const char* name;
    void (TStringFunction::*command)(Memo&);
    std::string before, selected, after;  // UTF-8: the text around and in the selection
    std::string converted;
  };
  // The text around the selection is in the opposite case to the result, so a command that
  // converted more than the selection would show: "Q" and "E" have to stay upper case around
  // "ab\r\ncd".
  const std::vector<Case> cases = {
      {"upper", &TStringFunction::ConvertToUpper, "", "ab", "cd", "AB"},
      {"upper after Chinese", &TStringFunction::ConvertToUpper, "中", "ab文", "x", "AB文"},
      {"lower over a line break", &TStringFunction::ConvertToLower, "Q", "AB\r\nCD", "E", "ab\r\ncd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemo memo;
    const std::string text = T(c.before + c.selected + c.after);
    PrepareWithEarlierStep(memo, text);
    // Selection positions count bytes of the code page, not characters. With "中" in front, the
    // selection starts at 2 in GBK and at 3 in UTF-8, so start and length are measured on the
    // converted strings.
    const int start = static_cast<int>(T(c.before).size());
    const int length = static_cast<int>(T(c.selected).size());
    memo.SetSelStart(start);
    memo.SetSelLength(length);
    (StringFunction->*c.command)(memo);
    EXPECT_EQ(memo.Text(), T(c.before + c.converted + c.after));
    EXPECT_EQ(memo.SelStart(), start);
    EXPECT_EQ(memo.SelLength(), length);
    EXPECT_EQ(memo.SelText(), T(c.converted));
    memo.Undo();
    EXPECT_EQ(memo.Text(), text);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, ConvertSelectionTest, testing::Values(936, 65001), CodePageName);

// ---- string methods ---------------------------------------------------------------

TEST(StringFunctionsTest, IsLowerLetterAndUpperLetter) {
  struct Case {
    char c;
    bool lower;
  };
  // The backquote and the brace are the direct neighbours of "a" and "z" in ASCII and catch a
  // range that is off by one. \xE1 is "a" with the high bit set; it is negative where char is
  // signed and must not pass as a letter.
  for (const Case& c : std::vector<Case>{{'a', true}, {'m', true}, {'z', true}, {'`', false}, {'{', false},
                                         {'A', false}, {'Z', false}, {'1', false}, {' ', false},
                                         {'\xE1', false}, {'\x81', false}}) {
    SCOPED_TRACE(std::string(1, c.c));
    EXPECT_EQ(StringFunction->IsLowerLetter(c.c), c.lower);
  }
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(StringFunction->UpperLetter(c), c - 'a' + 'A');
}

class CapitalizeWordsTest : public CodePageTest {};

TEST_P(CapitalizeWordsTest, Cases) {
  struct Case {
    std::string input, expected;  // UTF-8
  };
  // A word starts at the beginning of the text or after a blank, and only its first character can
  // become upper case; letters after it become lower case. In "中文abc de" the first word starts
  // with "中", so "abc" stays, while "de" follows a blank and becomes "De".
  const std::vector<Case> cases = {
      {"hELLO   wORLD", "Hello   World"},
      {"x-ray", "X-ray"},
      {"(abc)", "(abc)"},
      {"ab\tcd", "Ab\tcd"},        // a tab is no word break
      {"ab\u3000cd", "Ab\u3000cd"},  // nor an ideographic space
      {"  lead", "  Lead"},
      {"中文abc de", "中文abc De"},
      {"1st 2ND", "1st 2nd"},
      {"SQL\r\n", "Sql\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringFunction->CapitalizeWords(T(c.input)), T(c.expected)) << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, CapitalizeWordsTest, testing::Values(936, 65001), CodePageName);

class TrimLineEndTest : public CodePageTest {};

TEST_P(TrimLineEndTest, Cases) {
  struct Case {
    std::string input, expected;
  };
  // Blanks, tabs, line breaks and other control characters go from the end only; those at the
  // start or inside the text stay. Trail bytes of GBK start at 0x40 and those of UTF-8 at 0x80, so
  // no byte of a Chinese character looks like one of them.
  const std::vector<Case> cases = {
      {"a b  ", "a b"}, {"a\t", "a"},       {"  a", "  a"}, {" \t\r\n", ""},
      {"", ""},         {"中文 \x01", "中文"}, {"a\r\n", "a"}, {" 中 文 ", " 中 文"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringFunction->TrimLineEnd(T(c.input)), T(c.expected)) << c.input;
}

INSTANTIATE_TEST_SUITE_P(CodePages, TrimLineEndTest, testing::Values(936, 65001), CodePageName);

// ---- counters ---------------------------------------------------------------------

struct CountCase {
  int codePage;
  const char* name;
  std::string text;  // bytes of the code page
  // The three counts are independent and may overlap or miss bytes. "abc中文" has two wide
  // characters in both code pages, but 2 * 2 = 4 high bytes in GBK and 2 * 3 = 6 in UTF-8; blanks
  // and breaks count nowhere.
  int highBytes, wideChars, visibleAscii;
};

TEST(CountersTest, Cases) {
  tessaline::SetSystemCodePage(936);
  const std::string gbkSample = tessaline::FromUtf8("abc中文", 936);
  const std::string gbkFullWidth = tessaline::FromUtf8("ＡＢ１\u3000", 936);
  // In the GBK pair 81 61 the lead byte is high, the pair is one wide character, and the trail
  // byte 61 counts as visible ASCII, which gives 1, 1, 1. In the last row the four bytes of
  // U+20000 count as one wide character, although UTF-16 needs two units for it.
  const std::vector<CountCase> cases = {
      {936, "abc中文", gbkSample, 4, 2, 3},
      {65001, "abc中文", "abc中文", 6, 2, 3},
      {936, "empty", "", 0, 0, 0},
      {65001, "empty", "", 0, 0, 0},
      {936, "blanks and breaks", " \t\r\n \r\n", 0, 0, 0},
      {65001, "blanks and breaks", " \t\r\n \r\n", 0, 0, 0},
      {936, "full-width letters, digit and space", gbkFullWidth, 8, 4, 0},
      {65001, "full-width letters, digit and space", "ＡＢ１\u3000", 12, 4, 0},
      {936, "byte 127 is high", "\x7f", 1, 0, 0},
      {936, "a trail byte in 64..126 counts as visible too", kTrailLowerA, 1, 1, 1},
      {936, "a lone high byte is no wide character", "\x81 \xff", 2, 0, 0},
      {936, "the euro sign is one byte", "\x80", 1, 0, 0},
      {65001, "a bad UTF-8 byte is no wide character", "\xff\xe4", 2, 0, 0},
      {65001, "a character outside the BMP is one wide character", "\xF0\xA0\x80\x80x", 4, 1, 1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.codePage == 936 ? " (GBK)" : " (UTF-8)"));
    // Rows for both code pages are mixed in the table, so the page has to be set again before each
    // row is counted.
    tessaline::SetSystemCodePage(c.codePage);
    EXPECT_EQ(StringFunction->CountHighBytes(c.text), c.highBytes);
    EXPECT_EQ(StringFunction->CountWideChars(c.text), c.wideChars);
    EXPECT_EQ(StringFunction->CountVisibleAscii(c.text), c.visibleAscii);
  }
}

// ---- comment and caret line ------------------------------------------------------

class SelectionCommandsTest : public CodePageTest {};

TEST_P(SelectionCommandsTest, CommentSelectionMarksOnceAndSelectsTheMarkedText) {
  struct Case {
    std::string before, selected, after;  // UTF-8
  };
  // The first row selects two lines and still expects a single "//", at the front of the selection
  // and not on each line.
  const std::vector<Case> cases = {
      {"", "x\r\ny", "\r\nz"},
      {"ab ", "cd", ""},
      {"中", "文", "字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + "|" + c.selected);
    BufferMemo memo;
    PrepareWithEarlierStep(memo, T(c.before + c.selected + c.after));
    const int start = static_cast<int>(T(c.before).size());
    memo.SetSelStart(start);
    memo.SetSelLength(static_cast<int>(T(c.selected).size()));
    StringFunction->CommentSelection(memo);
    EXPECT_EQ(memo.Text(), T(c.before + "//" + c.selected + c.after));
    EXPECT_EQ(memo.SelStart(), start);
    EXPECT_EQ(memo.SelText(), T("//" + c.selected));
    // Unlike the case commands, CommentSelection leaves no undo step behind, not even the earlier
    // one.
    EXPECT_FALSE(memo.CanUndo());
  }
}

TEST_P(SelectionCommandsTest, SelectCaretLine) {
  const std::string text = T("ab\r\n\r\n中文\r\ncd");
  const int chinese = static_cast<int>(T("中文").size());
  struct Case {
    const char* name;
    int caret;
    int selStart, selLength;
  };
  // Byte offsets: "ab" and its break take 0 to 3, the empty line's break 4 and 5, so the third
  // line starts at 6. "中文" takes 4 bytes in GBK or 6 in UTF-8, and with its break the fourth line
  // starts at 12 or 14. Half of that length puts the caret between the two characters in either
  // code page.
  const int third = 6, fourth = 6 + chinese + 2;
  const std::vector<Case> cases = {
      {"first line", 1, 0, 2},
      {"caret at a line's end", 2, 0, 2},
      {"empty line: nothing selected, caret at its start", 4, 4, 0},
      {"Chinese line", third + chinese / 2, third, chinese},
      {"last line up to the end of the text", fourth + 1, fourth, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemo memo(text);
    memo.SetSelStart(c.caret);
    StringFunction->SelectCaretLine(memo);
    EXPECT_EQ(memo.SelStart(), c.selStart);
    EXPECT_EQ(memo.SelLength(), c.selLength);
    EXPECT_EQ(memo.Text(), text);
  }
  // The line of the selection's start counts, not the caret at its end.
  BufferMemo memo(text);
  memo.SetSelStart(1);
  // The selection runs from 1 to 6, across the empty line up to the start of the Chinese one.
  memo.SetSelLength(5);
  StringFunction->SelectCaretLine(memo);
  EXPECT_EQ(memo.SelText(), "ab");
  // After a final break the caret stands in the empty line behind it.
  BufferMemo ending(T("ab\r\n"));
  ending.SetSelStart(4);
  StringFunction->SelectCaretLine(ending);
  EXPECT_EQ(ending.SelStart(), 4);
  EXPECT_EQ(ending.SelLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(CodePages, SelectionCommandsTest, testing::Values(936, 65001), CodePageName);

// ---- PadToColumn -----------------------------------------------------------------

class PadToColumnTest : public CodePageTest {};

TEST_P(PadToColumnTest, Cases) {
  struct Case {
    std::string line, content, mode;  // UTF-8
    int width;
    std::string expected;
  };
  // The number of copies is the width minus the columns of the line, and none if that is not
  // positive. "42" at width 5 gets 3 zeros; "中文ab" has 4 columns, not 6 or 8 bytes, and gets 2
  // marks. "ab" with "xy" gets 3 copies too, which makes 8 columns, so the result can be wider
  // than asked for.
  const std::vector<Case> cases = {
      {"42", "0", "前补", 5, "00042"},
      {"12345", "0", "前补", 5, "12345"},
      {"123456", "0", "前补", 5, "123456"},
      {"中文ab", "_", "后补", 6, "中文ab__"},  // a Chinese character is one column
      {"ab", "xy", "前补", 5, "xyxyxyab"},     // n copies, whatever their length
      {"a", "b", "前后", 3, "abb"},            // any mode but 前补 pads behind
      {"a", "中", "", 3, "a中中"},
      {"", "0", "前补", 2, "00"},
      {"abc", "-", "后补", -7, "abc"},
      {"abc", "", "前补", 9, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.mode);
    // The mode is converted as well, because it is compared as text of the code page: an
    // unconverted "前补" would not be recognized in GBK and would pad behind.
    EXPECT_EQ(StringFunction->PadToColumn(T(c.line), T(c.content), T(c.mode), c.width), T(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, PadToColumnTest, testing::Values(936, 65001), CodePageName);

// ---- ExportHtml ------------------------------------------------------------------

class ExportHtmlTest : public CodePageTest {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so without this call the code page would never
    // be set for these tests.
    CodePageTest::SetUp();
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      // The name of a parameterized test contains a slash, as in "Pages/Gbk". Left in, it would
      // split the folder name into two levels.
      if (c == '/') c = '_';
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("tessaline_export_" + std::to_string(::getpid()) + "_" + name);
    // Clears what an interrupted run may have left under the same process number and test name.
    // Both are part of the folder name to keep test processes running side by side apart.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  static void Write(const std::string& path, const std::string& bytes) {
    // Binary mode keeps CR, LF and zero bytes exactly as given. The stream is closed when the
    // function returns, so the bytes are in the file before ExportHtml opens it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file, so compare
  // with a text that is not empty when the file has to exist.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
};

TEST_P(ExportHtmlTest, Pages) {
  struct Case {
    const char* name;
    std::string source;  // bytes
    std::string lines;   // the expected lines between <body> and </body>, each with its CR LF
  };
  const std::string chinese = T("中文");
  // "a\rb\nc\r\n\r\r" holds five breaks, with CR LF taken as one: three lines with text and two
  // empty ones. The row with the zero byte passes the length 9, since a string made from the bare
  // literal would already end at that byte.
  const std::vector<Case> cases = {
      {"a less-than sign and an empty line", "a<b\r\n\r\n", "a&lt;b<br>\r\n<br>\r\n"},
      {"empty file", "", ""},
      {"no break at the end", "x&y>z", "x&amp;y&gt;z<br>\r\n"},
      {"an ampersand is escaped first", "&lt;", "&amp;lt;<br>\r\n"},
      {"CR LF, lone CR and lone LF split", "a\rb\nc\r\n\r\r", "a<br>\r\nb<br>\r\nc<br>\r\n<br>\r\n<br>\r\n"},
      {"a LF CR pair is two breaks", "a\n\rb", "a<br>\r\n<br>\r\nb<br>\r\n"},
      {"the text ends at the first byte 0", std::string("a\r\nb\0c\r\nd", 9), "a<br>\r\nb<br>\r\n"},
      {"bytes of the code page copied unchanged", chinese + " \"q\"\r\n", chinese + " \"q\"<br>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row reuses both file names, so from the second row on the export also writes over the
    // page of the row before.
    Write(Path("source.txt"), c.source);
    StringFunction->ExportHtml(Path("source.txt"), Path("page.htm"));
    EXPECT_EQ(Read(Path("page.htm")), "<html>\r\n<body>\r\n" + c.lines + "</body>\r\n</html>\r\n");
    EXPECT_EQ(Read(Path("source.txt")), c.source);
  }
}

TEST_P(ExportHtmlTest, ReplacesAnExistingTarget) {
  Write(Path("source.txt"), "new");
  // The old page has 59 bytes and the new one 43. Writing over it without cutting the file first
  // would leave the last 16 bytes of the old text behind.
  Write(Path("page.htm"), "an older and much longer page that must not survive in part");
  StringFunction->ExportHtml(Path("source.txt"), Path("page.htm"));
  EXPECT_EQ(Read(Path("page.htm")), "<html>\r\n<body>\r\nnew<br>\r\n</body>\r\n</html>\r\n");
}

TEST_P(ExportHtmlTest, MissingSourceLeavesTheTargetAlone) {
  Write(Path("page.htm"), "old");
  // The source has to be opened before the target is created; the other way round, the old page
  // would already be emptied when the error is raised.
  EXPECT_THROW(StringFunction->ExportHtml(Path("missing.txt"), Path("page.htm")), tessaline::EFOpenError);
  EXPECT_EQ(Read(Path("page.htm")), "old");
}

TEST_P(ExportHtmlTest, TargetInAMissingFolderFails) {
  Write(Path("source.txt"), "a\r\n");
  // The source opens here, so the error is the one for creating a file. The folder must not be
  // made on the way, which the next check confirms.
  EXPECT_THROW(StringFunction->ExportHtml(Path("source.txt"), Path("no/such/page.htm")), tessaline::EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(Path("no")));
  EXPECT_EQ(Read(Path("source.txt")), "a\r\n");
}

INSTANTIATE_TEST_SUITE_P(CodePages, ExportHtmlTest, testing::Values(936, 65001), CodePageName);

}  // namespace
