/*
 * Checks column insertion, which trims every line, puts content before the listed columns and then
 * adds it at the ends or as padding, mostly through tables of small documents. RunCommand chains
 * the calls under test: the list is checked, the values that pass become a ColumnSet, and
 * InsertColumns returns either the new text or an overflow with its line. The code page is global
 * state shared by all the tests, so each one that depends on it sets it before converting or
 * measuring text. Separate tests cover progress and cancelling, the list parser with its error
 * messages, the mode words, and the rebuilding of single lines.
 */
#include "core/column_insert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/codepage.h"
#include "core/rtl.h"

namespace tessaline {
namespace {

// The result depends on the code page set at the time of the call, so SetSystemCodePage has to
// come first.
std::string Cp(std::string_view utf8) { return FromUtf8(utf8); }

// The command without its window: check the list, then both passes.
struct Outcome {
  bool tooLarge = false;
  std::string tooLargeItem;
  bool overflow = false;
  std::size_t overflowLine = 0;
  std::string text;
};

// A list with an item above maxColumn returns before InsertColumns runs, so text stays empty and
// overflow false. An empty list skips the check and leaves the request's columns as they are by
// default, which is how the cases for a mode alone are run. A conversion error is not caught here
// and reaches the test.
Outcome RunCommand(std::string_view document, std::string_view list, std::string_view mode,
                   std::string_view content, std::int32_t maxColumn) {
  Outcome outcome;
  ColumnInsertRequest request;
  request.content = std::string(content);
  request.modeText = std::string(mode);
  request.maxColumn = maxColumn;
  if (!list.empty()) {
    ColumnListCheck check = CheckColumnList(list, maxColumn);
    if (check.tooLarge) {
      outcome.tooLarge = true;
      outcome.tooLargeItem = check.tooLargeItem;
      return outcome;
    }
    request.columns = ColumnSet(check.values);
  }
  ColumnInsertResult result = InsertColumns(document, request);
  outcome.overflow = result.overflow;
  outcome.overflowLine = result.overflowLine;
  outcome.text = result.text;
  return outcome;
}

// One case: every text in UTF-8 here, turned into the code page under test.
struct Case {
  const char* name;
  const char* document;
  const char* list;
  const char* mode;
  const char* content;
  // Serves two limits: the highest column the list may name, where 5 passes with a limit of 5, and
  // the width limit of the padding modes.
  std::int32_t maxColumn;
  const char* expected;        // the new document (when neither refusal happens)
  bool overflow = false;       // a padding mode refuses: nothing is written
  // Counts from zero: in PadTwoCharsOverflowsWritesNothing the value 3 means the line "4444".
  std::size_t overflowLine = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
  // Padding in these cases follows two sums. A line is refused once its width plus the content's
  // width exceeds maxColumn: with "ab" and 5, "333" passes (3 + 2 = 5) and "4444" does not (4 + 2
  // = 6). The copies a line gets are the widest width plus the content's width, less 1, less its
  // own width: beside "333", the line "1" gets 3 + 2 - 1 - 1 = 3 copies and ends 7 wide, past the
  // limit of 5. Empty lines get no padding, though the front, back and both-ends modes give them
  // one copy.
  static const std::vector<Case> cases = {
      {"TrimmedBeforeColumnsCount", "  abcd \r\n", "1,3", "", "X", 10, "XabXcd\r\n"},
      {"ColumnAfterLastAppends", "abc", "4", "", "X", 10, "abcX"},
      {"ColumnPastEndInsertsNothing", "ab", "5", "", "X", 5, "ab"},
      {"ColumnListedTwiceInsertsOnce", "abc\r\n", "2,2", "", "X", 10, "aXbc\r\n"},
      {"ColumnOrderInListDoesNotMatter", "abcd", "3,1", "", "X", 10, "XabXcd"},
      {"ColumnZeroOnlyTrims", "  ab \r\n\tc\r\n", "0", "", "X", 10, "ab\r\nc\r\n"},
      {"NegativeAndZeroInsertNothing", " ab ", "-3,0,2", "", "X", 10, "aXb"},
      {"ColumnsBeyondEveryLineOnlyTrim", " ab\r\nc ", "9,10", "", "X", 10, "ab\r\nc"},
      {"ChineseCharacterIsOneColumn", "中文ab", "2", "", "X", 10, "中X文ab"},
      {"ChineseContent", "中文", "3", "", "字", 10, "中文字"},
      {"DoubleByteWithAsciiTrail", "丂a丂", "2,3,4", "", "X", 10, "丂XaX丂X"},
      {"ContentKeepsItsBlanks", "ab", "1", "", " X ", 10, " X ab"},
      {"EmptyLineTakesColumnOne", "\r\nab\r\n", "1", "", "X", 10, "X\r\nXab\r\n"},
      {"FrontGivesEmptyLineContent", "ab\r\n\r\n  c", "", "前面", "X", 10, "Xab\r\nX\r\nXc"},
      {"BackGivesEmptyLineContent", "ab\r\n\r\nc \r\n", "", "后面", "X", 10, "abX\r\nX\r\ncX\r\n"},
      {"BothEndsEmptyLineOnce", "ab\r\n   \r\n", "", "前后", "X", 10, "XabX\r\nX\r\n"},
      {"OtherModeIsBothEnds", "ab", "", "两头", "X", 10, "XabX"},
      {"PadFrontToWidestLine", "42\r\n12345\r\n\r\n", "", "前补", "0", 6, "00042\r\n12345\r\n\r\n"},
      {"PadBackChinese", "中文ab\r\nabcdef", "", "后补", "_", 7, "中文ab__\r\nabcdef"},
      {"PadFrontTrimsLineAtWidth", "  12345 \r\n 1", "", "前补", "0", 6, "12345\r\n00001"},
      {"PadTwoCharsOverflowsWritesNothing", "1\r\n22\r\n333\r\n4444\r\n5", "", "前补", "ab", 5,
       "", true, 3},
      {"PadTwoCharsBeforeOverflowPassWidth", "1\r\n22\r\n333", "", "后补", "ab", 5,
       "1ababab\r\n22abab\r\n333ab"},
      {"PadWithMaxColumnZeroOverflowsAtOnce", "a\r\nb", "", "前补", "0", 0, "", true, 0},
      {"PadOverflowSeesColumnPassResult", "abc", "1", "后补", "X", 4, "", true, 0},
      {"ColumnPassThenModePass", "ab", "1", "后面", "X", 10, "XabX"},
      {"ColumnPassThenBothEnds", " ab\r\n", "2", "前后", "X", 10, "XaXbX\r\n"},
      {"ColumnPassThenPadding", "ab\r\nabcde", "2", "前补", "0", 7, "000a0b\r\na0bcde"},
      {"EmptyDocumentUnchanged", "", "1", "前后", "X", 10, ""},
      {"NoFinalBreakStaysWithout", "a\r\nb", "", "前面", "X", 10, "Xa\r\nXb"},
  };
  return cases;
}

// Characters outside the BMP exist only in UTF-8: two columns, a pair never split.
const std::vector<Case>& Utf8OnlyCases() {
  // In "a😀b" the letter a is column 1, the emoji columns 2 and 3, b column 4, and 5 appends. A
  // copy meant for column 3 would fall inside the emoji, so it moves in front of it; listing 2 and
  // 3 therefore puts two copies there.
  static const std::vector<Case> cases = {
      {"NonBmpIsTwoColumns", "a😀b", "4,5", "", "X", 10, "a😀XbX"},
      {"NonBmpMiddleInsertsBeforePair", "a😀b", "3", "", "X", 10, "aX😀b"},
      {"NonBmpBothUnitsInsertTwiceBefore", "a😀b", "2,3", "", "X", 10, "aXX😀b"},
      {"NonBmpPadCountsTwoColumns", "😀\r\nabcd", "", "前补", "0", 5, "00😀\r\nabcd"},
  };
  return cases;
}

class ColumnInsertTable : public ::testing::TestWithParam<std::tuple<Case, int>> {};

// The suffix keeps names unique, which GoogleTest requires, since each entry of Cases() runs once
// per code page.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, int>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == kCodePageUtf8 ? "_Utf8" : "_Gbk");
}

TEST_P(ColumnInsertTable, Document) {
  const auto& [c, codePage] = GetParam();
  SetSystemCodePage(codePage);
  Outcome outcome = RunCommand(Cp(c.document), Cp(c.list), Cp(c.mode), Cp(c.content), c.maxColumn);
  // Stops here because a refused list leaves an empty text and no overflow, and the comparisons
  // below would then mislead.
  ASSERT_FALSE(outcome.tooLarge);
  EXPECT_EQ(outcome.overflow, c.overflow);
  if (c.overflow) {
    EXPECT_EQ(outcome.overflowLine, c.overflowLine);
    EXPECT_EQ(outcome.text, "");
  } else {
    EXPECT_EQ(outcome.text, Cp(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ColumnInsertTable,
    ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Values(kCodePageGbk, kCodePageUtf8)),
    CaseName);
INSTANTIATE_TEST_SUITE_P(
    NonBmp, ColumnInsertTable,
    ::testing::Combine(::testing::ValuesIn(Utf8OnlyCases()), ::testing::Values(kCodePageUtf8)),
    CaseName);

// The progress of both passes goes forward to its total, told every
// megabyte; a padding overflow is found while the lines are measured, before
// anything is written, and a cancel stops the command with nothing made.
TEST(ColumnInsert, ProgressGoesForwardAndACancelStopsTheCommand) {
  SetSystemCodePage(kCodePageGbk);
  std::string text;
  // Comes to 3,888,890 bytes in GBK, enough for several progress reports in one run.
  for (int i = 0; i < 200000; ++i) text += "  line " + std::to_string(i) + Cp(" 中文") + "\r\n";
  struct ProgressCase {
    const char* name;
    const char* columns;
    const char* mode;
    const char* content;
    std::int32_t maxColumn;
    bool overflow;
  };
  for (const ProgressCase& c : std::vector<ProgressCase>{{"Columns", "1,3", "", "X", 100, false},
                                                         {"Mode", "", "前后", "X", 100, false},
                                                         {"ColumnsThenMode", "2", "后面", "X", 100, false},
                                                         {"Padding", "", "前补", "0", 30, false},
                                                         {"PaddingOverflows", "", "后补", "0", 14, true},
                                                         {"BreakInTheContent", "1", "前面", "a\r\nb", 100, false}}) {
    SCOPED_TRACE(c.name);
    ColumnInsertRequest request;
    request.content = Cp(c.content);
    request.modeText = Cp(c.mode);
    request.maxColumn = c.maxColumn;
    if (*c.columns != '\0') request.columns = ColumnSet(CheckColumnList(c.columns, 100).values);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    const ColumnInsertResult result = InsertColumns(text, request, [&calls](std::uint64_t done, std::uint64_t total) {
      calls.emplace_back(done, total);
      return true;
    });
    ASSERT_EQ(result.overflow, c.overflow);
    ASSERT_FALSE(calls.empty());
    // The two passes share one scale: the count may not fall back when the second begins, and the
    // total may not change between calls.
    for (std::size_t i = 1; i < calls.size(); ++i) {
      EXPECT_GE(calls[i].first, calls[i - 1].first);
      EXPECT_EQ(calls[i].second, calls[0].second);
    }
    EXPECT_LE(calls.back().first, calls.back().second);
    if (c.overflow) {
      EXPECT_LT(calls.back().first, calls.back().second);
      continue;
    }
    EXPECT_EQ(calls.back().first, calls.back().second);
    EXPECT_GE(calls.size(), text.size() / kProgressStep);

    // The first call leaves 1 and goes on, the second leaves 0 and returns false, so the cancel
    // arrives once work is under way. It needs a run that reports at least twice.
    int left = 2;
    EXPECT_THROW(InsertColumns(text, request, [&left](std::uint64_t, std::uint64_t) { return --left > 0; }),
                 CommandCancelled);
  }
}

// A GBK pair without a character (A1 40, a private-use code point as in
// Windows) is one character of one column, kept whole.
TEST(RebuildLine, UserDefinedGbkPairIsOneColumnKeptWhole) {
  SetSystemCodePage(kCodePageGbk);
  const std::string pair = "\xA1\x40";
  ASSERT_EQ(Utf16Length(pair), 1u);
  const std::string line = "a" + pair + "b";
  // The pair is column 2, b is column 3 and the end of the line is column 4. The pair's second
  // byte, 0x40, is also the ASCII "@", so splitting by bytes would count one column too many.
  EXPECT_EQ(RebuildLine(line, ColumnSet({2}), "X"), "aX" + pair + "b");
  EXPECT_EQ(RebuildLine(line, ColumnSet({3}), "X"), "a" + pair + "Xb");
  EXPECT_EQ(RebuildLine(line, ColumnSet({3, 4}), "X"), "a" + pair + "XbX");
}

// ---- the column list ----

struct ListCase {
  const char* list;
  std::int64_t maxColumn;
  // Compared in the order written and with repeats, as in {3, 1, 3}; sorting and merging are left
  // to ColumnSet.
  std::vector<std::int64_t> values;       // when it passes
  std::optional<std::string> tooLarge;    // the item as written
  std::optional<std::string> convertError;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.list << '"'; }

class ColumnListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(ColumnListTable, Check) {
  SetSystemCodePage(kCodePageGbk);
  const ListCase& c = GetParam();
  // Looked at first, because these lists end in an exception and there is no result to compare.
  // FAIL returns from the test if the call comes back normally.
  if (c.convertError) {
    try {
      CheckColumnList(Cp(c.list), c.maxColumn);
      FAIL() << "no conversion error for " << c.list;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), Cp(*c.convertError));
    }
    return;
  }
  ColumnListCheck check = CheckColumnList(Cp(c.list), c.maxColumn);
  EXPECT_EQ(check.tooLarge, c.tooLarge.has_value());
  if (c.tooLarge) {
    EXPECT_EQ(check.tooLargeItem, Cp(*c.tooLarge));
  } else {
    EXPECT_EQ(check.values, c.values);
  }
}

// Only the upper bound is checked, so "-5,0" passes even with a limit of 0. The two longest
// numbers sit on either side of the 64-bit maximum: the first can be read and is then too large,
// the second cannot be read at all and gives the conversion error.
INSTANTIATE_TEST_SUITE_P(
    Lists, ColumnListTable,
    ::testing::Values(
        ListCase{"1,3", 10, {1, 3}, {}, {}},
        ListCase{"3,1,3", 10, {3, 1, 3}, {}, {}},
        // Left to right, the first bad item decides.
        ListCase{"3,x,99", 10, {}, {}, "'x' is not a valid integer value"},
        ListCase{"3,99,x", 10, {}, "99", {}},
        ListCase{"1,2,", 10, {}, {}, "'' is not a valid integer value"},
        ListCase{"1,,2", 10, {}, {}, "'' is not a valid integer value"},
        ListCase{",", 10, {}, {}, "'' is not a valid integer value"},
        // The runtime's reading: hexadecimal forms, a sign, blanks only before.
        ListCase{"0x2,$3,X4,+5", 10, {2, 3, 4, 5}, {}, {}},
        ListCase{" 2", 10, {2}, {}, {}},
        ListCase{"2 ", 10, {}, {}, "'2 ' is not a valid integer value"},
        ListCase{"1, 2", 10, {1, 2}, {}, {}},
        ListCase{"1 ,2", 10, {}, {}, "'1 ' is not a valid integer value"},
        // Only the ASCII comma separates.
        ListCase{"1，2", 10, {}, {}, "'1，2' is not a valid integer value"},
        // The bound is MaxColumn itself; the item is quoted as written.
        ListCase{"10", 10, {10}, {}, {}},
        ListCase{"1, 11", 10, {}, " 11", {}},
        ListCase{"0xB", 10, {}, "0xB", {}},
        ListCase{"1", 0, {}, "1", {}},
        ListCase{"-5,0", 0, {-5, 0}, {}, {}},
        ListCase{"9223372036854775807", 10, {}, "9223372036854775807", {}},
        ListCase{"9223372036854775808", 10, {}, {}, "'9223372036854775808' is not a valid integer value"}));

TEST(ColumnSet, DropsBelowOneSortsAndMerges) {
  ColumnSet set({5, -1, 0, 2, 5, 1});
  EXPECT_EQ(set.Columns(), (std::vector<std::int64_t>{1, 2, 5}));
  EXPECT_TRUE(set.Contains(2));
  EXPECT_FALSE(set.Contains(0));
}

// Text that is not empty and matches no known word counts as both ends, so a mistyped mode still
// inserts.
TEST(InsertMode, FromTrimmedText) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    SetSystemCodePage(codePage);
    EXPECT_EQ(InsertModeFromText(""), InsertMode::kNone);
    EXPECT_EQ(InsertModeFromText(Cp("前面")), InsertMode::kFront);
    EXPECT_EQ(InsertModeFromText(Cp("后面")), InsertMode::kBack);
    EXPECT_EQ(InsertModeFromText(Cp("前后")), InsertMode::kBothEnds);
    EXPECT_EQ(InsertModeFromText(Cp("前补")), InsertMode::kPadFront);
    EXPECT_EQ(InsertModeFromText(Cp("后补")), InsertMode::kPadBack);
    EXPECT_EQ(InsertModeFromText("x"), InsertMode::kBothEnds);
  }
}

// The rebuild never leaves a line's characters split, whatever the columns:
// removing the inserted copies gives the trimmed line back.
TEST(RebuildLine, KeepsEveryCharacterWhole) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    SetSystemCodePage(codePage);
    // "\xff" stands alone: an undecodable byte, one column.
    const std::string line = codePage == kCodePageUtf8 ? Cp(" 中😀a") + "\xff" + Cp("文b😀 ")
                                                       : Cp(" 中a") + "\xff\xA1\x40" + Cp("文b丂 ");
    const std::string trimmed = std::string(TrimmedView(line));
    const std::size_t width = Utf16Length(trimmed);
    std::vector<std::int64_t> all;
    // Runs from 0 to two past the width, so both outer values must insert nothing. The trimmed
    // line is 9 columns wide in UTF-8 and 7 in GBK, which gives 10 and 8 copies.
    for (std::int64_t k = 0; k <= static_cast<std::int64_t>(width) + 2; ++k) all.push_back(k);
    const std::string rebuilt = RebuildLine(line, ColumnSet(all), "|");
    EXPECT_EQ(ReplaceAll(rebuilt, "|", ""), trimmed);
    // Every column 1..L+1 inserts exactly one copy.
    EXPECT_EQ(std::count(rebuilt.begin(), rebuilt.end(), '|'), static_cast<long>(width + 1));
  }
}

}  // namespace
}  // namespace tessaline
