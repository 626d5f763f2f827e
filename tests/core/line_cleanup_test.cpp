// The in-memory line edits of the editing menu: the selection-matched
// clean-up, the last-character deletion and the brackets, in GBK and UTF-8.
#include "core/line_cleanup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/codepage.h"

namespace tessaline {
namespace {

using Lines = std::vector<std::string>;

// Program texts are written in UTF-8 here and turned into the code page under test.
Lines InCodePage(const Lines& utf8) {
  // The conversion goes into the current system code page, so call this only once the test has
  // pinned its own.
  Lines out;
  for (const std::string& line : utf8) out.push_back(FromUtf8(line));
  return out;
}

// Pins the system code page for one test and gives the old one back.
class CodePagePin {
 public:
  // The old code page is read in the initializer list, before the body replaces it; the other way
  // round the destructor would restore the test's own page.
  explicit CodePagePin(int codePage) : saved_(SystemCodePage()) { SetSystemCodePage(codePage); }
  ~CodePagePin() { SetSystemCodePage(saved_); }

 private:
  int saved_;
};

class CodePageTest : public ::testing::TestWithParam<int> {
 protected:
  // As a fixture member the pin is set before the test body runs and undone after it, even when a
  // fatal assertion leaves the body early.
  CodePagePin pin_{GetParam()};
};

std::string CodePageName(const ::testing::TestParamInfo<int>& info) {
  return info.param == kCodePageGbk ? "Gbk" : "Utf8";
}

// ---- selection-matched clean-up ------------------------------------------------

struct CleanupCase {
  const char* name;
  LineCleanupKind kind;
  // May hold several lines with the same blank-free form; the last of them supplies the text that
  // is written.
  Lines selected;   // UTF-8
  Lines document;   // UTF-8
  Lines expected;   // UTF-8
  // True as soon as a line matches, even if writing the cleaned form leaves the text as it was.
  bool matched;
};

const LineCleanupKind kTrim = LineCleanupKind::TrimLineEnd;
const LineCleanupKind kCollapse = LineCleanupKind::CollapseBlankRuns;

// Lines match when they are equal without their spaces, and a matching document line is replaced
// by the cleaned selected line, not cleaned itself. Selecting "a b  " gives the form "ab", so " a
// b" and "ab" both become "a b" under trimming, while "abc" stays. Tabs and ideographic spaces are
// not blanks and must agree. A selected line of spaces matches document lines of spaces, but an
// empty line on either side matches nothing.
const std::vector<CleanupCase> kCleanupCases = {
    {"TrimTakesSelectedForm", kTrim, {"a b  "}, {"a b  ", "ab", " a  b", "a b ", "x", "abc"},
     {"a b", "a b", "a b", "a b", "x", "abc"}, true},
    {"CollapseTakesSelectedForm", kCollapse, {"select  a ,   b "},
     {"select  a ,   b ", "selecta,b", "  select a,b", "select a,b c"},
     {"select a , b ", "select a , b ", "select a , b ", "select a,b c"}, true},
    {"CollapseKeepsLeadingAndTrailingBlank", kCollapse, {"x   ", "   y"}, {"x", "y", " x "},
     {"x ", " y", "x "}, true},
    {"TrimRemovesTrailingTab", kTrim, {"a\t"}, {"a\t", " a\t", "a"}, {"a", "a", "a"}, true},
    {"CollapseKeepsTabsAndDoesNotMergeThem", kCollapse, {"a  \t  b"}, {"a\tb", "a \t b"},
     {"a \t b", "a \t b"}, true},
    {"CaseMatters", kTrim, {"Select a "}, {"select a ", "Selecta"}, {"select a ", "Select a"}, true},
    {"TabIsNotABlank", kCollapse, {"a  b"}, {"a\tb"}, {"a\tb"}, false},
    {"IdeographicSpaceIsNotABlank", kTrim, {"中　文 "}, {"中文", "中 　文"}, {"中文", "中　文"}, true},
    {"TailOfAPartlySelectedLine", kTrim, {"b  c "}, {"   b  c", "a b c", "bc"}, {"b  c", "a b c", "b  c"},
     true},
    {"BlankSelectedLineTrimsBlankLinesEmpty", kTrim, {"   "}, {"  ", " ", "", "a"}, {"", "", "", "a"}, true},
    {"BlankSelectedLineCollapsesToOneBlank", kCollapse, {"   "}, {"  ", "    ", "", "a"},
     {" ", " ", "", "a"}, true},
    {"EmptySelectedLinesMatchNothing", kTrim, {"", "a ", ""}, {"", " ", "a  ", "b"}, {"", " ", "a", "b"},
     true},
    {"LastSelectedLineDecides", kTrim, {"a b", "ab  ", "c"}, {"a  b", "ab"}, {"ab", "ab"}, true},
    {"LastSelectedLineDecidesCollapse", kCollapse, {"a  b", " ab"}, {"ab "}, {" ab"}, true},
    {"NoMatchLeavesEverything", kCollapse, {"zz"}, {"a  b", "", " "}, {"a  b", "", " "}, false},
    {"CleanLinesStillCountAsMatched", kTrim, {"ab"}, {"ab", "c"}, {"ab", "c"}, true},
    {"ChineseLines", kCollapse, {"中  文  ,  b"}, {"中文,b", "中 文 , b", "中文b"},
     {"中 文 , b", "中 文 , b", "中文b"}, true},
};

class CleanupTest : public ::testing::TestWithParam<std::tuple<int, CleanupCase>> {
 protected:
  // The parameter is a tuple here, so the code page is taken from its first element; CodePageTest
  // expects a plain int.
  CodePagePin pin_{std::get<0>(GetParam())};
};

TEST_P(CleanupTest, MatchesByBlankFreeForm) {
  const CleanupCase& c = std::get<1>(GetParam());
  int calls = 0;
  LineCleanupResult result =
      CleanMatchedLines(InCodePage(c.document), InCodePage(c.selected), c.kind, [&] { ++calls; });
  EXPECT_EQ(result.lines, InCodePage(c.expected));
  EXPECT_EQ(result.matched, c.matched);
  // Differs from matched: selecting "ab" for a document line "ab" is a match that changes nothing.
  EXPECT_EQ(result.changed, result.lines != InCodePage(c.document));
  // The first written line: the first whose line-by-line look-up matches.
  MatchedLineCleaner cleaner(InCodePage(c.selected), c.kind);
  const Lines document = InCodePage(c.document);
  // Stays -1 when no line matches, which is also what firstMatch must then hold.
  int first = -1;
  for (std::size_t i = 0; i < document.size() && first < 0; ++i) {
    std::string_view form;
    if (cleaner.Match(document[i], form)) {
      first = static_cast<int>(i);
      EXPECT_EQ(form, result.lines[i]);
    }
  }
  EXPECT_EQ(result.firstMatch, first);
  EXPECT_EQ(calls, static_cast<int>(c.document.size())) << "once per document line";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanupTest,
    ::testing::Combine(::testing::Values(kCodePageGbk, kCodePageUtf8), ::testing::ValuesIn(kCleanupCases)),
    [](const ::testing::TestParamInfo<CleanupTest::ParamType>& info) {
      return std::string(std::get<0>(info.param) == kCodePageGbk ? "Gbk_" : "Utf8_") +
             std::get<1>(info.param).name;
    });

// The line-by-line walk as the menu command describes it: every document
// line against every selected line, the last match writing last.
LineCleanupResult Walk(Lines document, const Lines& selected, LineCleanupKind kind) {
  LineCleanupResult result;
  for (std::size_t i = 0; i < document.size(); ++i) {
    // A copy, because document[i] may be overwritten below while later selected lines must still
    // be compared with the text as it stood before.
    const std::string d = document[i];
    if (d.empty()) continue;
    for (const std::string& t : selected) {
      // Emptiness is tested on the raw line: " " and "" have the same blank-free form, yet only
      // the first may match.
      if (t.empty() || BlankFreeForm(d) != BlankFreeForm(t)) continue;
      if (!result.matched) result.firstMatch = static_cast<int>(i);
      result.matched = true;
      // No break follows, so a later match overwrites an earlier one. With "a b" and then "ab  "
      // selected, "a  b" ends as "ab".
      document[i] = CleanedForm(kind, t);
    }
  }
  // The changed flag is not set here; the test checks it against the document instead.
  result.lines = std::move(document);
  return result;
}

// Long documents go through the look-up in blocks; a generated document with
// repeated, empty and blank lines must come out as the walk leaves it.
TEST(CleanupWalk, GeneratedDocumentsMatchTheLineByLineWalk) {
  // A fixed seed gives the same documents on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  // The space appears twice to make runs of blanks common, and the small alphabet makes short
  // lines repeat and match often.
  const char alphabet[] = {'a', 'b', ' ', ' ', '\t', 'A'};
  auto line = [&](int maxLength) {
    std::string s;
    // The length is drawn once, from 0 to maxLength inclusive, so empty lines occur too.
    for (int n = static_cast<int>(random() % static_cast<unsigned>(maxLength + 1)); n > 0; --n)
      s += alphabet[random() % sizeof alphabet];
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    Lines document, selected;
    for (int i = 0; i < 500; ++i) document.push_back(line(5));
    for (int i = 0; i < 40; ++i) selected.push_back(line(5));
    for (LineCleanupKind kind : {kTrim, kCollapse}) {
      int calls = 0;
      LineCleanupResult fast = CleanMatchedLines(document, selected, kind, [&] { ++calls; });
      // Walk takes the document by value, so the unedited one remains for the comparison below and
      // for the second kind.
      LineCleanupResult walk = Walk(document, selected, kind);
      EXPECT_EQ(fast.lines, walk.lines) << "round " << round;
      EXPECT_EQ(fast.matched, walk.matched);
      EXPECT_EQ(fast.firstMatch, walk.firstMatch);
      EXPECT_EQ(fast.changed, fast.lines != document);
      EXPECT_EQ(calls, 500);
    }
  }
}

// The first line ends in a run of blanks and the next begins with one; a count carried over would
// swallow the single blank that " b" must keep.
TEST(CleanupForms, CollapseRunCountStartsAfreshForEveryLine) {
  EXPECT_EQ(CollapseBlankRuns("a   "), "a ");
  EXPECT_EQ(CollapseBlankRuns("   b"), " b");
  EXPECT_EQ(CollapseBlankRuns(""), "");
  EXPECT_EQ(BlankFreeForm(" a \tb "), "a\tb");
}

TEST(CleanupForms, TrimLineEndRemovesControlBytesOnlyAtTheEnd) {
  // Space, tab, CR and 0x01 go in one sweep from the end, whatever their order, while the same
  // bytes before the text stay.
  EXPECT_EQ(CleanedForm(kTrim, " \ta b \t\r\x01"), " \ta b");
  EXPECT_EQ(CleanedForm(kTrim, " \t "), "");
}

TEST(CleanupForms, NoSelectedLinesMatchNothing) {
  // The per-line callback may be left out. The blank line shows that an empty selection does not
  // match lines whose blank-free form is empty.
  LineCleanupResult result = CleanMatchedLines({"a", " "}, {}, kTrim);
  EXPECT_FALSE(result.matched);
  EXPECT_EQ(result.lines, (Lines{"a", " "}));
}

// ---- the last character --------------------------------------------------------

struct LastCharCase {
  std::string line;      // bytes in the code page under test
  std::string expected;
};

class LastCharacterTest : public CodePageTest {};

TEST_P(LastCharacterTest, RemovesTheWholeLastCharacter) {
  // Built inside the test and not as a constant table, because FromUtf8 needs the pinned code
  // page.
  std::vector<LastCharCase> cases = {
      {FromUtf8("ab中"), "ab"},
      {"x", ""},
      {"", ""},
      {FromUtf8("中文"), FromUtf8("中")},
      {FromUtf8("a\xE3\x80\x80"), "a"},  // an ideographic space
  };
  if (GetParam() == kCodePageGbk) {
    // Trail bytes that look like ASCII or like a lead byte: only reading from
    // the start tells where the last character begins.
    cases.push_back({"x\x81\x41", "x"});
    // Read from the start this is the pair 81 81 and then "A", so one byte goes. Read from the
    // end, 81 41 would pass for a pair and half a character would be left.
    cases.push_back({"\x81\x81\x41", "\x81\x81"});
    cases.push_back({"\xB0\xA1\xB0\xA1", "\xB0\xA1"});
    cases.push_back({"a\xB0", "a"});  // a lone lead byte at the end is a character of its own
  } else {
    cases.push_back({"a\xF0\x9F\x98\x80", "a"});  // outside the BMP
    // E4 B8 is a three-byte sequence without its last byte, so only B8 is removed.
    cases.push_back({"a\xE4\xB8", "a\xE4"});       // a broken sequence goes byte by byte
  }
  for (const LastCharCase& c : cases) EXPECT_EQ(WithoutLastCharacter(c.line), c.expected) << c.line;
}

INSTANTIATE_TEST_SUITE_P(CodePages, LastCharacterTest, ::testing::Values(kCodePageGbk, kCodePageUtf8),
                         CodePageName);

// ---- brackets ------------------------------------------------------------------

struct BracketCase {
  const char* name;
  const char* first;  // UTF-8
  const char* last;   // UTF-8
  // Set when first and last are one and the same line, so that the second write has to contain the
  // first.
  bool sameLine;
  const char* newFirst;  // nullptr: not written
  const char* newLast;   // nullptr: not written
};

// A bracket found anywhere in the line counts, so "insert into t(a)" gets no opening one, and
// empty lines are not written. For the single line "abc" the first write is "(abc" and the last
// "(abc)", since the later one replaces the earlier. Full-width brackets are ordinary characters.
const std::vector<BracketCase> kBracketCases = {
    {"TwoLines", "a", "b", false, "(a", "b)"},
    {"SingleLineGetsBoth", "abc", "abc", true, "(abc", "(abc)"},
    {"BracketAnywhereInFirstLine", "insert into t(a)", "x", false, nullptr, "x)"},
    {"BracketAnywhereInLastLine", "y", "f(a) b", false, "(y", nullptr},
    {"EmptyFirstLine", "", "b", false, nullptr, "b)"},
    {"EmptyLastLine", "a", "", false, "(a", nullptr},
    {"AlreadyBracketed", "(a", "b)", false, nullptr, nullptr},
    {"SingleLineWithClosingOnly", "a)", "a)", true, "(a)", nullptr},
    {"SingleLineWithOpeningOnly", "(a", "(a", true, nullptr, "(a)"},
    {"FullWidthBracketsDoNotCount", "（中）", "（文）", false, "(（中）", "（文）)"},
};

class BracketTest : public ::testing::TestWithParam<std::tuple<int, BracketCase>> {
 protected:
  CodePagePin pin_{std::get<0>(GetParam())};
};

TEST_P(BracketTest, AddsMissingBrackets) {
  const BracketCase& c = std::get<1>(GetParam());
  BracketEdit edit = BracketEnds(FromUtf8(c.first), FromUtf8(c.last), c.sameLine);
  EXPECT_EQ(edit.writeFirst, c.newFirst != nullptr);
  // The text is compared only when a write is expected; otherwise the flag alone matters.
  if (c.newFirst) {
    EXPECT_EQ(edit.first, FromUtf8(c.newFirst));
  }
  EXPECT_EQ(edit.writeLast, c.newLast != nullptr);
  if (c.newLast) {
    EXPECT_EQ(edit.last, FromUtf8(c.newLast));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BracketTest,
    ::testing::Combine(::testing::Values(kCodePageGbk, kCodePageUtf8), ::testing::ValuesIn(kBracketCases)),
    [](const ::testing::TestParamInfo<BracketTest::ParamType>& info) {
      return std::string(std::get<0>(info.param) == kCodePageGbk ? "Gbk_" : "Utf8_") +
             std::get<1>(info.param).name;
    });

// ---- joining -------------------------------------------------------------------

TEST(JoinWithBreaks, KeepsEmptyLinesAndTheFinalBreakAsAsked) {
  // No lines give no break, even when a final one is asked for.
  EXPECT_EQ(JoinWithBreaks({}, true), "");
  EXPECT_EQ(JoinWithBreaks({"a", "", "b"}, false), "a\r\n\r\nb");
  // The empty last line gets its own break, hence two in a row at the end.
  EXPECT_EQ(JoinWithBreaks({"a", ""}, true), "a\r\n\r\n");
}

}  // namespace
}  // namespace tessaline
