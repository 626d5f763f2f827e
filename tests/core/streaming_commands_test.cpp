// Every whole-document command against the reference implementation that it
// replaced (reference_commands.h): on a table of documents in GBK and UTF-8 —
// empty lines, no final break, lines over 64 KB, a line of a megabyte,
// multi-byte characters straddling the 64 KB and megabyte marks where the
// commands' pieces and progress steps fall — the memo's text, undo state and
// selection afterwards, and the text after Undo, must be byte for byte the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/text_commands.h"

#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/column_insert.h"
#include "core/file_encoding.h"
#include "core/line_cleanup.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/text_buffer.h"
#include "core/text_lines.h"
#include "core/textfile.h"
#include "reference_commands.h"

namespace {

using tessaline::BufferMemo;
using tessaline::Cp;
using tessaline::Memo;

namespace fs = std::filesystem;

// ---- the documents ------------------------------------------------------------------

// Text made of random pieces (ASCII letters of both cases, digits, blanks,
// tabs, brackets, Chinese characters and ideographic spaces of the code page,
// line breaks), in which a multi-byte character starts one byte before each
// of `marks`, so that it straddles it.
std::string MixedText(std::size_t length, unsigned seed, std::vector<std::size_t> marks = {},
                      int breakEvery = 24) {
  // The standard fixes the output of mt19937 for a given seed, so a seed names one text per code
  // page and a failure can be repeated.
  std::mt19937 random(seed);
  // Built anew on each call instead of kept static: Cp gives bytes of the code page in force, and
  // the suites switch it between tests. No piece holds a line break; breaks come from `breakEvery`
  // alone.
  const std::vector<std::string> pieces = {"a",   "Z",  "q",  "5",  "0",   " ",   "  ", "\t", "(",
                                           ")",   "&",  "<",  ">",  ",",   "'",   ";",  "Select", "x y",
                                           Cp("中"), Cp("文"), Cp("\u3000"), Cp("张三"), Cp("，")};
  const std::string wide = Cp("中");
  std::string text;
  // The loop stops at the first piece that reaches `length`, so the text may end a few bytes past
  // it; 16 more than covers the longest piece.
  text.reserve(length + 16);
  std::size_t nextMark = 0;
  std::sort(marks.begin(), marks.end());
  while (text.size() < length) {
    // About one piece in `breakEvery` is a line break. A value of 1 << 30 makes a break so
    // unlikely that the whole text is in effect a single line.
    std::string piece = random() % static_cast<unsigned>(breakEvery) == 0 ? std::string("\r\n")
                                                                         : pieces[random() % pieces.size()];
    // A piece that would reach the byte before a mark is dropped for filler and a wide character.
    // With the mark 65536 and 65533 bytes so far, "Select" would reach 65539, so two letters fill
    // up to 65535 and the character covers 65535 and 65536. The subtraction is unsigned: marks
    // must be above 0 and lie at least one wide character apart, or it would wrap.
    if (nextMark < marks.size() && text.size() + piece.size() >= marks[nextMark] - 1) {
      text.append(marks[nextMark] - 1 - text.size(), 'a');
      piece = wide;
      ++nextMark;
    }
    text += piece;
  }
  return text;
}

// Some entries have the length of a number in bytes without being one: nine Chinese characters are
// 18 bytes in GBK, and "12", one character and 13 digits are 18 bytes in UTF-8. The entries
// containing 20240615 and 20240616 sit on kToday and the day after it, so a change of kToday has
// to move them too.
std::string IdNumberLines() {
  // Valid and failing numbers of both forms, empty lines, blanks, Chinese.
  const std::vector<std::string> lines = {
      "11010519491231002X", "110105194912310021", "11010519491231002x", "110105200002290011",
      "110105199002300016", "110105491231002",    "110105000229002",    "11010519491231002",
      "",                   "1101051949123100211", "  110105491231002 ", Cp("中文中文中文中文中"),
      "12" + Cp("中") + "1234567890123",          "110105209912310011", "1101052024061500a1",
      "110105202406150011", "110105202406160011", "abc",                "",
  };
  std::string text;
  for (int round = 0; round < 40; ++round) {
    for (const std::string& line : lines) text += line + "\r\n";
  }
  // The last line goes without a break, so the end of the text has to close a line as a break
  // does.
  return text + "110105491231002";
}

// `make` is a function and not a finished string because the text depends on the code page, which
// is set just before it is called. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct Document {
  const char* name;
  std::string (*make)();
};

// A static inside a function is built at first use, so the table is ready whenever the
// instantiation below asks for its size or a test asks for a name.
const std::vector<Document>& Documents() {
  static const std::vector<Document> documents = {
      {"Empty", [] { return std::string(); }},
      {"Sql",
       [] {
         std::string text;
         // Row 0 meets all three conditions, so an empty line, a blank one and a SELECT line
         // follow the first insert at once; later they fall at unrelated distances, alone or next
         // to each other.
         for (int i = 0; i < 300; ++i) {
           text += "insert into t_user(id,name,city) values(" + std::to_string(1000000 + i) + ",'" + Cp("张三") +
                   "','" + Cp("北京") + "');\r\n";
           if (i % 17 == 0) text += "\r\n";
           if (i % 23 == 0) text += "   \t \r\n";
           if (i % 29 == 0) text += Cp("  SELECT  a ,\u3000b  FROM   t  \r\n");
         }
         return text;
       }},
      {"NoFinalBreak", [] { return Cp("select A from b\r\n  x  y \r\n\r\nlast line 中文 Ab"); }},
      {"EmptyLines", [] { return std::string("\r\n\r\n a \r\n\r\n\r\n"); }},
      {"BlankOnly", [] { return std::string("  \r\n\t\r\n \x01 \r\n"); }},
      {"BlankLastLineWithoutBreak", [] { return std::string("ab c\r\n\r\n \t "); }},
      // Bytes that are no character of their own in one code page or the
      // other: lone lead bytes, pairs whose trail byte is a letter or a digit's
      // neighbour, 0x80, 0xFF, continuation bytes.
      {"OddBytes",
       [] {
         // The literals are cut where a hex escape is followed by a character that is itself a hex
         // digit: "\x81" and "1b" written together would be read as one long escape.
         return std::string("\x81\x41 a\x81\r\n\x81") + "1b\r\n\xB0" + "a\xB0" + "A9\r\nz\x80y\xFF x\r\n" +
                "\xE4\xB8\r\n\xAD x\xC3\r\n ( \xA1\xA1 ) \r\n\x81";
       }},
      // Runs of lead-range bytes of every length before letters, digits and
      // blanks: a letter after an odd run is a trail byte, after an even one
      // a character of its own.
      {"LeadRunsBeforeLetters",
       [] {
         std::mt19937 random(15);
         std::string text;
         while (text.size() < 300000) {
           // Runs of 0 to 6 bytes give both parities, and an empty run puts two of the endings
           // below side by side.
           const int run = static_cast<int>(random() % 7);
           // 0x81 plus 0 to 0x7D covers 0x81 to 0xFE, the lead bytes of GBK.
           for (int i = 0; i < run; ++i) text += static_cast<char>(0x81 + random() % 0x7E);
           const char* const after[] = {"a", "Z", "5", " ", "\xA1\xA1", "\x80", "\xFF", "\r\n", "q x"};
           text += after[random() % (sizeof after / sizeof after[0])];
         }
         return text;
       }},
      {"Utf8Bytes", [] { return std::string("\xE4\xB8\xAD\xE6\x96\x87 ABC\xE3\x80\x80x\r\n\xF0\x9F\x98\x80 y z\r\n"); }},
      {"GbkBytes", [] { return std::string("\xD6\xD0\xCE\xC4 ABC\xA1\xA1x\r\n\xD5\xC5\xC8\xFD y  z\r\n"); }},
      {"LinesOver64KB",
       [] {
         // The first part is one line of at least 150000 bytes, so both marks lie inside it and a
         // scan of that line meets a split character at 64 KB and again at 128 KB.
         std::string text = MixedText(150000, 1, {65536, 131072}, 1 << 30);
         text += "\r\n" + MixedText(70000, 2, {}, 1 << 30) + "\r\n" + MixedText(300, 3);
         return text;
       }},
      {"MegabyteLine",
       [] {
         // The 100 bytes past the megabyte keep the second mark inside the line, so the line goes
         // on after the character that straddles it.
         std::string text = MixedText((1 << 20) + 100, 4, {65536, 1 << 20}, 1 << 30);
         text += "\r\n" + MixedText((3 << 20) + 5000, 5, {2 << 20, 3 << 20, 4 << 20});
         return text + "\r\n";
       }},
      {"ManyShortLines",
       [] {
         std::mt19937 random(6);
         std::string text;
         // The random part has nine digits whatever is drawn, so a line is 18 digits and a break,
         // 20 bytes, and the document is 2,600,000 bytes: long enough for several progress steps
         // with no long line in it.
         for (int i = 0; i < 130000; ++i) text += std::to_string(100000000 + random() % 900000000) + "123456789\r\n";
         return text;
       }},
      {"IdNumbers", IdNumberLines},
      {"WithNul", [] { return std::string("a\0b c\r\n&d\0\r\n", 13); }},
  };
  return documents;
}

// ---- the commands under test, as the program calls them --------------------------

namespace current {

// The result is built while the view of the memo's text is valid and assigned after ReadText has
// returned, so the memo is not changed under its own reader. The other writing commands here keep
// the same order. An empty optional leaves the memo alone, its undo step included.
void FindAndReplace(Memo& memo, const std::string& find, const std::string& replacement) {
  std::optional<std::string> replaced;
  memo.ReadText([&](std::string_view text) { replaced = tessaline::ReplaceAllText(text, find, replacement); });
  if (replaced) memo.AssignText(std::move(*replaced), false);
}

void CheckIdNumbers(Memo& memo, const reference::Date& today) {
  const std::chrono::year_month_day day{std::chrono::year{today.year},
                                        std::chrono::month{static_cast<unsigned>(today.month)},
                                        std::chrono::day{static_cast<unsigned>(today.day)}};
  // Returning here keeps the undo step of a memo without lines, which the branch further down
  // could otherwise clear.
  if (memo.LineCount() == 0) return;
  tessaline::IdCheckResult result;
  memo.ReadText([&](std::string_view text) { result = tessaline::CheckIdNumbersText(text, day); });
  // Three outcomes have to stay apart: a new text is assigned; a pass that wrote but left the text
  // as it was still drops the undo history; a pass that wrote nothing leaves the memo untouched.
  // The comparison of canUndo and afterUndo tells them apart.
  if (result.text) {
    memo.AssignText(std::move(*result.text), false);
  } else if (result.written) {
    memo.ClearUndo();
  }
}

// The selected lines come as the selection's text (lines joined by CR LF),
// as the window's scratch memo holds them.
void CleanMatchedLines(Memo& memo, const std::vector<std::string>& selected, tessaline::LineCleanupKind kind) {
  // No selected line and one empty selected line would both join to an empty string, so the first
  // case has to leave before the joining.
  if (selected.empty()) return;
  std::string selection;
  // The break goes between lines and not after the last: "a" and "b" become "a\r\nb". A trailing
  // break could be taken for one more, empty, line to match.
  for (std::size_t i = 0; i < selected.size(); ++i) selection += (i > 0 ? "\r\n" : "") + selected[i];
  const tessaline::MatchedLineCleaner cleaner(selection, kind);
  tessaline::TextCleanupResult result;
  memo.ReadText([&](std::string_view text) { result = tessaline::CleanMatchedLinesText(text, cleaner); });
  // As in CheckIdNumbers, a match that changes no text still clears the undo history, while no
  // match at all leaves it.
  if (result.text) {
    memo.AssignText(std::move(*result.text), false);
  } else if (result.matched) {
    memo.ClearUndo();
  }
}

// This one hands the new text back and leaves the memo as it is, so one memo can serve a whole row
// of requests.
tessaline::ColumnInsertResult InsertColumns(Memo& memo, const tessaline::ColumnInsertRequest& request) {
  tessaline::ColumnInsertResult result;
  memo.ReadText([&](std::string_view text) { result = tessaline::InsertColumns(text, request); });
  return result;
}

tessaline::EncodedFile HtmlPageBytes(Memo& memo, const tessaline::FileFormat& format) {
  tessaline::EncodedFile page;
  memo.ReadText([&](std::string_view text) { page = tessaline::HtmlPageBytes(text, format); });
  return page;
}

struct Counts {
  long long visibleAscii, highBytes, wideChars;
  bool operator==(const Counts&) const = default;
};

// The trimmed view points into the text that ReadText lends, so the counting has to finish inside
// the callback; plain numbers leave it.
Counts Statistics(Memo& memo) {
  Counts counts{};
  memo.ReadText([&](std::string_view text) {
    const std::string_view trimmed = tessaline::TrimmedView(text);
    counts = {StringFunction->CountVisibleAscii(trimmed), StringFunction->CountHighBytes(trimmed),
              StringFunction->CountWideChars(trimmed)};
  });
  return counts;
}

}  // namespace current

// ---- the comparison -----------------------------------------------------------------

// Where two texts differ, with a few bytes around (googletest's own diff of
// two texts of a million lines would take gigabytes).
std::string Difference(const std::string& a, const std::string& b) {
  // Where one text is the beginning of the other, this ends at the shorter length, and the excerpt
  // shows what the longer one has beyond it.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const auto around = [at](const std::string& s) {
    // The excerpt is up to 40 bytes, 20 of them before the difference: for a difference at 100 it
    // covers 80 to 119. Since `from` is never above `at`, and `at` never above either size, substr
    // cannot throw.
    const std::size_t from = at > 20 ? at - 20 : 0;
    std::string shown;
    for (const char c : s.substr(from, 40)) {
      // A plain char may be signed; a high byte would then reach the format as a negative int and
      // print as eight hex digits instead of two.
      const auto b = static_cast<unsigned char>(c);
      char hex[8];
      // Bytes outside printable ASCII are shown in hex, because the cut may fall inside a
      // multi-byte character and the text may be in either code page.
      std::snprintf(hex, sizeof hex, b < 32 || b >= 127 ? "\\x%02X" : "%c", b);
      shown += hex;
    }
    return shown;
  };
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(at) + ": \"" + around(a) + "\" vs \"" + around(b) + "\"";
}

// What a memo shows after a command.
struct MemoState {
  // All but the last field are read before Undo is called; `afterUndo` shows what the step left by
  // the command leads back to.
  std::string text;
  bool canUndo;
  long long selStart, selLength;
  std::string afterUndo;
};

// A memo holding `text` with one undoable step behind it, so that an
// undoable change, an outright one and none at all differ; the caret or a
// selection placed as `select` asks.
void Prepare(Memo& memo, const std::string& text, long long selStart, long long selLength) {
  // Replacing the whole of "earlier" as an undoable edit leaves that word one Undo away. A command
  // that leaves the memo alone then undoes to "earlier", an undoable one to the document, and one
  // that drops the history has nothing to undo.
  memo.SetText("earlier");
  memo.SelectAll();
  memo.ReplaceSel(text, true);
  // The start is set before the length, since the length is counted from it.
  memo.SetSelStart(selStart);
  memo.SetSelLength(selLength);
}

// Reading comes first and Undo second, because Undo changes the very values being recorded. The
// memo is used up by this: afterwards it no longer holds the command's result.
MemoState After(Memo& memo) {
  MemoState state{memo.Text(), memo.CanUndo(), static_cast<long long>(memo.SelStart()),
                  static_cast<long long>(memo.SelLength()), {}};
  memo.Undo();
  state.afterUndo = memo.Text();
  return state;
}

// Both sides are plain function pointers, so the lambdas in the table cannot capture anything;
// what they need comes from constants and functions of this namespace. Without a selection given,
// the caret stands at the start.
struct MemoCommand {
  const char* name;
  void (*ours)(Memo&);
  void (*reference)(Memo&);
  long long selStart = 0, selLength = 0;
};

// A fixed day keeps the date checks independent of the clock, and it has to agree with the dates
// in IdNumberLines.
const reference::Date kToday{2024, 6, 15};

// The first two lines occur exactly so in the Sql document, blanks included, and the number is the
// last line of IdNumbers, so there are real matches as well as documents without any. Built per
// call, as the bytes depend on the code page.
std::vector<std::string> SelectedLines() {
  return {Cp("  SELECT  a ,\u3000b  FROM   t  "), "   \t ", "", "110105491231002", Cp("x y"), "a"};
}

const std::vector<MemoCommand>& MemoCommands() {
  // The selection of 70000 bytes from 3 crosses the 64 KB mark in long documents and asks for more
  // than short ones hold. "a" to "aa" and one blank to two put the searched text into the
  // replacement, so a pass that searched its own output would not end. "A" is also the second byte
  // of the pair 0x81 0x41 in OddBytes, which is one character in GBK. No document contains "#", so
  // "#none#" shows that a search without a match leaves the memo alone.
  static const std::vector<MemoCommand> commands = {
      {"DeleteBlankLines", [](Memo& m) { StringFunction->DeleteBlankLines(m); }, reference::DeleteBlankLines},
      {"DeleteSpaces", [](Memo& m) { StringFunction->DeleteSpaces(m); }, reference::DeleteSpaces},
      {"DeleteDigits", [](Memo& m) { StringFunction->DeleteDigits(m); }, reference::DeleteDigits},
      {"DeleteLetters", [](Memo& m) { StringFunction->DeleteLetters(m); }, reference::DeleteLetters},
      {"ConvertToUpper", [](Memo& m) { StringFunction->ConvertToUpper(m); }, reference::ConvertToUpper},
      {"ConvertToLower", [](Memo& m) { StringFunction->ConvertToLower(m); }, reference::ConvertToLower},
      {"ConvertToUpperSelection", [](Memo& m) { StringFunction->ConvertToUpper(m); }, reference::ConvertToUpper, 3,
       70000},
      {"ConvertToLowerSelection", [](Memo& m) { StringFunction->ConvertToLower(m); }, reference::ConvertToLower, 1,
       5},
      {"CapitalizeLines", [](Memo& m) { StringFunction->CapitalizeLines(m); }, reference::CapitalizeLines},
      {"InsertLineNumbers", [](Memo& m) { StringFunction->InsertLineNumbers(m); }, reference::InsertLineNumbers},
      {"JoinLines", [](Memo& m) { StringFunction->JoinLines(m); }, reference::JoinLines},
      {"ReplaceDigit", [](Memo& m) { current::FindAndReplace(m, "1", "X"); },
       [](Memo& m) { reference::FindAndReplace(m, "1", "X"); }},
      {"ReplaceGrows", [](Memo& m) { current::FindAndReplace(m, "a", "aa"); },
       [](Memo& m) { reference::FindAndReplace(m, "a", "aa"); }},
      {"ReplaceBlankByTwo", [](Memo& m) { current::FindAndReplace(m, " ", "  "); },
       [](Memo& m) { reference::FindAndReplace(m, " ", "  "); }},
      {"ReplaceShrinks", [](Memo& m) { current::FindAndReplace(m, "Select", "S"); },
       [](Memo& m) { reference::FindAndReplace(m, "Select", "S"); }},
      {"ReplaceChinese", [](Memo& m) { current::FindAndReplace(m, Cp("中"), Cp("文字")); },
       [](Memo& m) { reference::FindAndReplace(m, Cp("中"), Cp("文字")); }},
      {"ReplaceTrailByteLetter", [](Memo& m) { current::FindAndReplace(m, "A", "[A]"); },
       [](Memo& m) { reference::FindAndReplace(m, "A", "[A]"); }},
      {"ReplaceAcrossBreak", [](Memo& m) { current::FindAndReplace(m, "\r\n\r\n", "\r\n"); },
       [](Memo& m) { reference::FindAndReplace(m, "\r\n\r\n", "\r\n"); }},
      {"ReplaceNothingMatches", [](Memo& m) { current::FindAndReplace(m, "#none#", "x"); },
       [](Memo& m) { reference::FindAndReplace(m, "#none#", "x"); }},
      {"CheckIdNumbers", [](Memo& m) { current::CheckIdNumbers(m, kToday); },
       [](Memo& m) { reference::CheckIdNumbers(m, [](const std::string& s) { return reference::CheckIdNumberOn(s, kToday); }); }},
      {"TrimMatchedLineEnds",
       [](Memo& m) { current::CleanMatchedLines(m, SelectedLines(), tessaline::LineCleanupKind::TrimLineEnd); },
       [](Memo& m) { reference::CleanMatchedLines(m, SelectedLines(), tessaline::LineCleanupKind::TrimLineEnd); }},
      {"CollapseMatchedBlanks",
       [](Memo& m) { current::CleanMatchedLines(m, SelectedLines(), tessaline::LineCleanupKind::CollapseBlankRuns); },
       [](Memo& m) {
         reference::CleanMatchedLines(m, SelectedLines(), tessaline::LineCleanupKind::CollapseBlankRuns);
       }},
  };
  return commands;
}

// The parameters are an index into Documents() and a code page, so a new entry in the table runs
// through all the tests of this fixture under both pages.
class StreamingCommandsTest : public testing::TestWithParam<std::tuple<std::size_t, int>> {
 protected:
  void SetUp() override {
    // The code page comes before the text is made, because Cp and MixedText use the page in force;
    // in the other order the document would be in the page left by the test before.
    tessaline::SetSystemCodePage(std::get<1>(GetParam()));
    text_ = Documents()[std::get<0>(GetParam())].make();
    // The memo's text: breaks as the memo holds them.
    text_ = tessaline::NormalizeLineBreaks(text_);
  }
  std::string text_;
};

// Both sides run on a BufferMemo prepared alike, so a difference comes from the command and not
// from the memo. Each command gets two new memos, as After leaves them undone.
TEST_P(StreamingCommandsTest, MemoCommandsGiveTheReferenceResult) {
  for (const MemoCommand& command : MemoCommands()) {
    SCOPED_TRACE(command.name);
    BufferMemo ours;
    BufferMemo theirs;
    Prepare(ours, text_, command.selStart, command.selLength);
    Prepare(theirs, text_, command.selStart, command.selLength);
    command.ours(ours);
    command.reference(theirs);
    const MemoState a = After(ours);
    const MemoState b = After(theirs);
    // The texts are compared as a bool to keep googletest from printing them. A differing text
    // ends the test for this document; differences in undo state or selection are noted and the
    // next commands still run.
    ASSERT_TRUE(a.text == b.text) << Difference(a.text, b.text);
    EXPECT_EQ(a.canUndo, b.canUndo);
    EXPECT_EQ(a.selStart, b.selStart);
    EXPECT_EQ(a.selLength, b.selLength);
    EXPECT_TRUE(a.afterUndo == b.afterUndo) << Difference(a.afterUndo, b.afterUndo);
  }
}

struct InsertCase {
  const char* name;
  const char* columns;  // "" for no column pass
  const char* mode;     // UTF-8
  const char* content;  // UTF-8
  std::int32_t maxColumn;  // kWidest: the widest line's width plus one, as the status row gives it
};

// Negative, so that it cannot be taken for a real limit in the table.
constexpr std::int32_t kWidest = -1;

const std::vector<InsertCase>& InsertCases() {
  // The strings stay in UTF-8 and are converted where they are used, so this table can be static
  // although the code page changes between tests. Duplicate columns and columns below 1 appear
  // together in "5,5,0,-2"; the entries with both columns and a mode check that the second pass
  // works on the lines as the first one left them.
  static const std::vector<InsertCase> cases = {
      {"Front", "", "前面", "'", kWidest},
      {"Back", "", "后面", "”", kWidest},
      {"BothEnds", "", "前后", "X", kWidest},
      {"OtherModeIsBothEnds", "", "两头", "ab", kWidest},
      {"PadFront", "", "前补", "0", kWidest},
      {"PadBack", "", "后补", "_", kWidest},
      {"PadBackChinese", "", "后补", "中", kWidest},
      {"PadOverflowsAtTheWidestLine", "", "前补", "ab", kWidest},
      {"PadOverflowsAtOnce", "", "前补", "0", 3},
      {"Columns", "1,3,8,70000", "", "X", kWidest},
      {"ColumnsTwiceAndBelowOne", "5,5,0,-2", "", "[]", kWidest},
      {"ColumnsThenBack", "2", "后面", "X", kWidest},
      {"ColumnsThenPadFront", "1", "前补", "0", kWidest},
      {"ColumnsThenPadOverflow", "1", "后补", "XY", kWidest},
  };
  return cases;
}

TEST_P(StreamingCommandsTest, ColumnInsertionGivesTheReferenceResult) {
  BufferMemo memo(text_);
  // Taken once for all cases: the memo is only read here, so its widest line stays the same.
  const std::int32_t widest = static_cast<std::int32_t>(memo.MaxLineWidth()) + 1;
  for (const InsertCase& c : InsertCases()) {
    SCOPED_TRACE(c.name);
    tessaline::ColumnInsertRequest request;
    request.content = Cp(c.content);
    request.modeText = Cp(c.mode);
    request.maxColumn = c.maxColumn == kWidest ? widest : c.maxColumn;
    // Padding every line of a document with a line of a megabyte to its
    // width would make gigabytes: the padding is compared where it stays small.
    if (tessaline::IsPaddingMode(tessaline::InsertModeFromText(request.modeText)) &&
        static_cast<double>(memo.LineCount()) * request.maxColumn > 64e6) {
      // The estimate is lines times width, in double so that the product cannot overflow.
      // ManyShortLines gives about 130000 times 19, some 2.5 million, and is compared; a limit
      // above a million times tens of thousands of lines is far over 64 million and is skipped.
      continue;
    }
    if (*c.columns != '\0') request.columns = tessaline::ColumnSet(tessaline::CheckColumnList(c.columns, 1 << 30).values);
    const tessaline::ColumnInsertResult ours = current::InsertColumns(memo, request);
    const reference::ColumnInsertOutcome theirs = reference::InsertColumns(text_, request);
    EXPECT_EQ(ours.overflow, theirs.overflow);
    // With an overflow on both sides the line where it happened is the result and the texts are
    // not looked at. If just one side overflows, the check above has already failed and the texts
    // are shown as well.
    if (ours.overflow && theirs.overflow) {
      EXPECT_EQ(ours.overflowLine, theirs.overflowLine);
    } else {
      ASSERT_TRUE(ours.text == theirs.text) << Difference(ours.text, theirs.text);
    }
  }
}

TEST_P(StreamingCommandsTest, HtmlPageGivesTheReferenceBytes) {
  BufferMemo memo(text_);
  for (const tessaline::Encoding encoding : {tessaline::Encoding::kGbk, tessaline::Encoding::kUtf8}) {
    tessaline::FileFormat format = tessaline::NewDocumentFormat();
    format.encoding = encoding;
    // The mark is asked for with UTF-8 alone; a GBK file has none.
    format.bom = encoding == tessaline::Encoding::kUtf8;
    SCOPED_TRACE(tessaline::EncodingName(encoding));
    const tessaline::EncodedFile theirs = reference::HtmlPageBytes(text_, format);
    const tessaline::EncodedFile ours = current::HtmlPageBytes(memo, format);
    if (theirs.badLine != 0) {
      // The page's line less the three lines before the body: the document's.
      EXPECT_EQ(ours.badLine, theirs.badLine - 3);
      EXPECT_TRUE(ours.bytes.empty());
      continue;
    }
    EXPECT_EQ(ours.badLine, 0);
    ASSERT_TRUE(ours.bytes == theirs.bytes) << Difference(ours.bytes, theirs.bytes);
  }
}

// A save that needs no conversion writes the buffer's own pieces: the same
// bytes as the copy made for it, wherever the gap stands, with or without
// the final break and the mark.
TEST_P(StreamingCommandsTest, SaveFromTheBufferGivesTheBytesOfTheCopy) {
  // The start, the middle, the end and one byte before the end. The middle may split a character,
  // and before the end the gap separates the CR from the LF of a final break, which a save without
  // that break has to drop from both sides of it. An empty text has no byte before its end; the
  // condition keeps the subtraction from wrapping.
  for (const std::size_t gapAt : {std::size_t{0}, text_.size() / 2, text_.size(), text_.size() > 0 ? text_.size() - 1 : 0}) {
    tessaline::TextBuffer buffer(text_);
    buffer.Replace(gapAt, 0, "");
    // Putting a byte in and taking it out again moves the gap while the content stays equal to
    // text_.
    buffer.Replace(gapAt, 0, "x");
    buffer.Replace(gapAt, 1, "");  // the gap now stands at gapAt
    for (const bool finalBreak : {true, false}) {
      for (const bool bom : {false, true}) {
        tessaline::FileFormat format = tessaline::NewDocumentFormat();
        format.finalBreak = finalBreak;
        format.bom = bom && format.encoding == tessaline::Encoding::kUtf8;
        // The views can stand for the file only if the format needs no conversion, so this has to
        // hold before the two are compared.
        ASSERT_TRUE(tessaline::SavedAsHeld(format));
        std::string viewed;
        // The pieces are views and are joined at once, while the buffer they come from is alive
        // and unchanged.
        for (const std::string_view piece : tessaline::FileViewsFromMemo(buffer, format)) viewed += piece;
        const tessaline::EncodedFile made = tessaline::FileBytesFromMemo(buffer, format);
        ASSERT_TRUE(viewed == made.bytes) << Difference(viewed, made.bytes) << " gap " << gapAt;
      }
    }
  }
}

TEST_P(StreamingCommandsTest, StatisticsGiveTheReferenceCounts) {
  BufferMemo memo(text_);
  // The reference counts on a trimmed copy and ours on a trimmed view, so a difference in what
  // counts as a blank at the ends shows up here too.
  const std::string trimmed = reference::Trim(text_);
  const current::Counts theirs{reference::CountVisibleAscii(trimmed), reference::CountHighBytes(trimmed),
                               reference::CountWideChars(trimmed)};
  const current::Counts ours = current::Statistics(memo);
  EXPECT_EQ(ours.visibleAscii, theirs.visibleAscii);
  EXPECT_EQ(ours.highBytes, theirs.highBytes);
  EXPECT_EQ(ours.wideChars, theirs.wideChars);
}

// googletest accepts letters, digits and underscores in these names and wants them unique, hence a
// suffix for the code page.
std::string TestName(const testing::TestParamInfo<std::tuple<std::size_t, int>>& info) {
  return std::string(Documents()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) == tessaline::kCodePageGbk ? "_Gbk" : "_Utf8");
}

// Range leaves out its end, so the indices run from 0 to the last document.
INSTANTIATE_TEST_SUITE_P(Documents, StreamingCommandsTest,
                         testing::Combine(testing::Range<std::size_t>(0, Documents().size()),
                                          testing::Values(tessaline::kCodePageGbk, tessaline::kCodePageUtf8)),
                         TestName);

// ---- progress and cancel ----------------------------------------------------------

// Every command tells its progress forward to its total, every megabyte or
// so, and stops with CommandCancelled when the callback says no.
TEST(StreamingCommandsProgressTest, ForwardToTheTotalAndCancelStops) {
  // Set here because this test has no fixture to do it, and MixedText needs it before it builds
  // the text.
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  // Five megabytes, so that a step of about a megabyte gives more than the four calls asked for
  // below.
  const std::string text = tessaline::NormalizeLineBreaks(MixedText(5 << 20, 9, {1 << 20, 2 << 20}));
  const std::chrono::year_month_day today{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{15}};
  const tessaline::MatchedLineCleaner cleaner(std::string_view("a b\r\nSelect"), tessaline::LineCleanupKind::TrimLineEnd);
  tessaline::FileFormat utf8 = tessaline::NewDocumentFormat();
  utf8.encoding = tessaline::Encoding::kUtf8;
  using Run = std::function<void(std::string_view, const tessaline::CommandProgress&)>;
  // The results are thrown away: just the calls to the callback matter here. `today`, `cleaner`
  // and `utf8` are captured by reference and outlive the table.
  const std::vector<std::pair<const char*, Run>> commands = {
      {"DeleteBlankLines", [](std::string_view t, const auto& p) { tessaline::DeleteBlankLinesText(t, p); }},
      {"DeleteSpaces", [](std::string_view t, const auto& p) { tessaline::DeleteSpacesText(t, p); }},
      {"UpperCase", [](std::string_view t, const auto& p) { tessaline::UpperCaseText(t, p); }},
      {"LowerCase", [](std::string_view t, const auto& p) { tessaline::LowerCaseText(t, p); }},
      {"CapitalizeLines", [](std::string_view t, const auto& p) { tessaline::CapitalizeLinesText(t, p); }},
      {"InsertLineNumbers", [](std::string_view t, const auto& p) { tessaline::InsertLineNumbersText(t, p); }},
      {"JoinLines", [](std::string_view t, const auto& p) { tessaline::JoinLinesText(t, p); }},
      {"DeleteDigits", [](std::string_view t, const auto& p) { tessaline::DeleteDigitsText(t, p); }},
      {"DeleteLetters", [](std::string_view t, const auto& p) { tessaline::DeleteLettersText(t, p); }},
      {"ReplaceShorter", [](std::string_view t, const auto& p) { tessaline::ReplaceAllText(t, "Select", "S", p); }},
      {"ReplaceLonger", [](std::string_view t, const auto& p) { tessaline::ReplaceAllText(t, "a", "aaa", p); }},
      {"CheckIdNumbers", [&](std::string_view t, const auto& p) { tessaline::CheckIdNumbersText(t, today, p); }},
      {"CleanMatchedLines", [&](std::string_view t, const auto& p) { tessaline::CleanMatchedLinesText(t, cleaner, p); }},
      {"HtmlPage", [](std::string_view t, const auto& p) { tessaline::HtmlPageBytes(t, tessaline::NewDocumentFormat(), p); }},
      {"HtmlPageConverted", [&](std::string_view t, const auto& p) { tessaline::HtmlPageBytes(t, utf8, p); }},
  };
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    run(text, [&calls](std::uint64_t done, std::uint64_t total) {
      calls.emplace_back(done, total);
      return true;
    });
    // An assertion and not an expectation, since the lines below read the first and the last call.
    ASSERT_GE(calls.size(), 4u);
    for (std::size_t i = 1; i < calls.size(); ++i) {
      EXPECT_GE(calls[i].first, calls[i - 1].first);
      EXPECT_EQ(calls[i].second, calls[0].second);
    }
    // A command that ends without a last call at its total would leave a progress display short of
    // the end.
    EXPECT_EQ(calls.back().first, calls.back().second);
    // The first call brings `left` to 1 and goes on, the second brings it to 0 and refuses. The
    // stop therefore comes after work has been done and not before the first step.
    int left = 2;
    EXPECT_THROW(run(text, [&left](std::uint64_t, std::uint64_t) { return --left > 0; }), tessaline::CommandCancelled);
  }
}

// A document numbered in pieces of whole lines, each piece from the lines
// before it, gives the text of the document numbered whole.
TEST(StreamingCommandsPiecesTest, LineNumbersOfPiecesJoinIntoTheWhole) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  std::string text;
  // A line is 8 bytes, "line ", one digit and the break, so the cuts at multiples of 8 fall
  // between lines as the pieces require.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 7) + "\r\n";
  const std::string whole = tessaline::InsertLineNumbersText(text);
  // Cuts at 0 and at the end leave one piece empty, and it must add nothing. The cut at 8 * 999
  // makes the second piece begin with the thousandth line.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{8 * 999}, text.size()}) {
    const std::string first = tessaline::InsertLineNumbersText(std::string_view(text).substr(0, cut));
    // The last argument is the number of lines before the piece; without it the second piece would
    // start its numbers afresh.
    const std::string second =
        tessaline::InsertLineNumbersText(std::string_view(text).substr(cut), {}, tessaline::CountLines(text.substr(0, cut)));
    EXPECT_TRUE(first + second == whole) << cut;
    // Limits the unused room in the result to what SpareGap grants for its size, plus 16 bytes. A
    // piece that reserved far more than it needs would keep that memory for as long as its text
    // lives.
    EXPECT_LE(second.capacity() - second.size(), tessaline::TextBuffer::SpareGap(second.size()) + 16) << cut;
  }
}

// A command cancelled on the memo's own bytes leaves the memo as it was: its
// text, its undo step, its selection (the result is handed over only at the end).
TEST(StreamingCommandsProgressTest, ACancelledCommandLeavesTheMemoAsItWas) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  const std::string text = tessaline::NormalizeLineBreaks(MixedText(3 << 20, 14));
  BufferMemo memo;
  Prepare(memo, text, 5, 7);
  // Refusing the first call stops the command at its earliest point.
  const auto cancelAtOnce = [](std::uint64_t, std::uint64_t) { return false; };
  // Same order as in the commands above: the exception leaves through ReadText, so AssignText is
  // not reached and the unfinished text dies with `result`.
  const auto command = [&] {
    std::string result;
    memo.ReadText([&](std::string_view t) { result = tessaline::InsertLineNumbersText(t, cancelAtOnce); });
    memo.AssignText(std::move(result), true);
  };
  EXPECT_THROW(command(), tessaline::CommandCancelled);
  EXPECT_TRUE(memo.Text() == text);
  EXPECT_TRUE(memo.CanUndo());
  EXPECT_EQ(memo.SelStart(), 5);
  EXPECT_EQ(memo.SelLength(), 7);
  // Undo leads to "earlier", so the step on top is still the one from Prepare and the cancelled
  // command added none.
  memo.Undo();
  EXPECT_EQ(memo.Text(), "earlier");
}

// ---- the load ----------------------------------------------------------------------

// Files as they come: both break styles and their mixes, a lone CR, the old
// end-of-file marker, marks, encodings that fit the code page and that do
// not, multi-byte characters across the load's pieces.
// A file of about 2.5 MB of random pieces; with `rare` above 0, the pieces
// after the first two are `rare` times less frequent.
std::string RandomFile(unsigned seed, const std::vector<std::string>& pieces, unsigned rare = 0) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < (std::size_t{5} << 19)) {
    const std::size_t k = random() % pieces.size();
    // `rare` is tested first, which also keeps a 0 away from the remainder. With 8 pieces and
    // `rare` 40, a later piece is drawn once in 8 and kept once in 40, so it appears about once in
    // 320 draws; the rest become one of the first two pieces. A piece listed again further back
    // counts as rare in that place.
    if (rare > 0 && k >= 2 && random() % rare != 0) {
      text += pieces[random() % 2];
    } else {
      text += pieces[k];
    }
  }
  // Ends in a break and an end-of-file marker, so the end of the file is handled after a long
  // mixed text and not just in the tiny cases.
  return text + "\r\n\x1A";
}

struct FileCase {
  const char* name;
  std::string (*bytes)();
};

const std::vector<FileCase>& FileCases() {
  // Contents with a NUL give their length, because a string made from a bare literal stops at the
  // first one. "\x1A" and "b" are separate literals since b is a hex digit and would be drawn into
  // the escape. The cases across pieces fill the first megabyte up to one or two bytes, so that
  // the break, marker or character begins in one piece and ends in the next.
  static const std::vector<FileCase> cases = {
      {"Empty", [] { return std::string(); }},
      {"CrLf", [] { return std::string("a\r\nb\r\n"); }},
      {"Lf", [] { return std::string("a\nb\n\nc"); }},
      {"Mixed", [] { return std::string("a\r\nb\nc\r\n\r\n\nd"); }},
      {"LoneCr", [] { return std::string("a\rb\r\nc\r\r\n\r"); }},
      {"LoneCrJoiningBytes", [] { return std::string("x\xB0\r\xA1y\n"); }},
      {"EofMarker", [] { return std::string("a\r\nb\x1A\r\n\x1A\x1A\n"); }},
      {"CtrlZInText", [] { return std::string("a\x1A" "b\r\n"); }},
      {"GbkCrLf", [] { return std::string("\xD6\xD0\xCE\xC4\r\n\xD5\xC5\xC8\xFD\r\n"); }},
      {"GbkLf", [] { return std::string("\xD6\xD0\xCE\xC4\n\xD5\xC5\xC8\xFD"); }},
      {"Utf8", [] { return std::string("\xE4\xB8\xAD\xE6\x96\x87\r\nx\n"); }},
      {"Utf8Bom", [] { return std::string("\xEF\xBB\xBF\xE4\xB8\xAD\n"); }},
      {"Utf8NotInGbk", [] { return std::string("\xF0\x9F\x98\x80 x\r\n"); }},
      {"Utf16Le", [] { return std::string("\xFF\xFE" "a\0\r\0\n\0\x2D\x4E\n\0", 12); }},
      {"Utf16Be", [] { return std::string("\xFE\xFF\0a\0\n", 6); }},
      {"NeitherUtf8NorGbk", [] { return std::string("a\x80\xFF\r\n\x81"); }},
      {"Binary", [] { return std::string("ab\0cd", 5); }},
      {"LargeGbkLf",
       [] {
         // The file is meant to be GBK under both parameters, so the page is set here for
         // MixedText; the fixture sets the test's own page afterwards.
         tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
         std::string text = MixedText(3 << 20, 7, {65536, 1 << 20, 2 << 20});
         return reference::ReplaceAll(text, "\r\n", "\n");
       }},
      {"LargeUtf8CrLf",
       [] {
         tessaline::SetSystemCodePage(tessaline::kCodePageUtf8);
         // The added CR is the last byte of the file, with nothing after it to tell whether an LF
         // would follow.
         return MixedText(3 << 20, 8, {65536, 1 << 20, 2 << 20}) + "\r";
       }},
      {"LargeAscii", [] { return std::string(5 << 20, 'a') + "\n" + std::string(70000, 'b'); }},
      // The load reads a megabyte at a time: breaks, markers and characters
      // across the first piece's end.
      {"CrLfAcrossPieces", [] { return std::string((1 << 20) - 1, 'a') + "\r\nb\n"; }},
      {"LoneCrAtAPiecesEnd", [] { return std::string((1 << 20) - 1, 'a') + "\rb\r\n"; }},
      {"LoneLfAtAPiecesStart", [] { return std::string(1 << 20, 'a') + "\nb\r\n"; }},
      {"Utf8AcrossPieces", [] { return std::string((1 << 20) - 2, 'a') + "\xE4\xB8\xAD\r\n"; }},
      {"InvalidUtf8AcrossPieces", [] { return std::string((1 << 20) - 1, 'a') + "\xE4\xB8x\r\n"; }},
      {"GbkAcrossPieces", [] { return std::string((1 << 20) - 1, 'a') + "\xD6\xD0\r\n"; }},
      {"MarkerAcrossPieces", [] { return std::string((1 << 20) - 2, 'a') + "\r\n\x1A\r\n\x1A\n"; }},
      {"CtrlZBeforeTextAcrossPieces", [] { return std::string((1 << 20) - 1, 'a') + "\x1A" "b\r\n\x1A"; }},
      {"OnlyBreaksAndMarkers", [] { return std::string("\r\n\n\x1A\r\r\x1A"); }},
      {"OnlyALoneCr", [] { return std::string("\r"); }},
      {"MarkAlone", [] { return std::string("\xEF\xBB\xBF"); }},
      {"MarkAndMarker", [] { return std::string("\xEF\xBB\xBF\x1A"); }},
      // Random bytes of the kinds the load treats apart, a few of them in
      // much text of one kind: mostly CR LF, mostly LF, lone CRs, markers.
      {"RandomMixes", [] { return RandomFile(10, {"a", "b c", "\r\n", "\n", "\r", "\x1A", "\xD6\xD0", "\xE4\xB8\xAD", "\x80", "\r\r\n", "\t"}); }},
      {"RandomMostlyCrLf", [] { return RandomFile(11, {"abc def ghi jkl", "\r\n", "\r\n", "0123456789", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD", "\n", "\r"}, 40); }},
      {"RandomMostlyLf", [] { return RandomFile(12, {"abc def", "\n", "\n", "0123456789", "\xD6\xD0", "\r\n", "\x1A"}, 40); }},
      {"RandomBreaksOnly", [] { return RandomFile(13, {"\r", "\n", "\r\n", "\x1A", "x"}); }},
  };
  return cases;
}

class StreamingLoadTest : public testing::TestWithParam<std::tuple<std::size_t, int>> {
 protected:
  void SetUp() override {
    // The bytes are made before the page is set, because some of the makers switch the page
    // themselves; in the other order the load would run under theirs.
    bytes_ = FileCases()[std::get<0>(GetParam())].bytes();
    tessaline::SetSystemCodePage(std::get<1>(GetParam()));
    // The process id keeps test processes running at the same time off each other's file. Tests
    // within one process run in turn and can use the same name again.
    path_ = tessaline::TempFolder() + "/streaming-load-" + std::to_string(getpid()) + ".txt";
    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // before the test loads it.
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string bytes_;
  std::string path_;
};

TEST_P(StreamingLoadTest, LoadGivesTheReferenceDocument) {
  std::string theirsError;
  tessaline::LoadedDocument theirs;
  // Both loads may refuse a file, and then the messages have to agree. The two documents stay as
  // constructed in that case, and the checks further down run on them all the same.
  try {
    theirs = reference::LoadDocument(path_);
  } catch (const tessaline::Exception& e) {
    theirsError = e.Message();
  }
  std::string oursError;
  tessaline::LoadedDocument ours;
  try {
    ours = tessaline::LoadDocument(path_);
  } catch (const tessaline::Exception& e) {
    oursError = e.Message();
  }
  EXPECT_EQ(oursError, theirsError);
  ASSERT_TRUE(ours.memoText == theirs.memoText) << Difference(ours.memoText, theirs.memoText);
  EXPECT_TRUE(ours.format == theirs.format);
  // The index the load made on its way is the text's own, and the memo takes
  // both without a copy.
  const tessaline::LineStarts own(ours.memoText);
  // The counts have to agree before the loop, which asks both indexes for the same positions.
  ASSERT_EQ(ours.memoLineStarts.Count(), own.Count());
  for (std::size_t k = 0; k < own.Count(); ++k) {
    ASSERT_EQ(ours.memoLineStarts.At(k), own.At(k)) << k;
  }
  // Address and length are noted before the move, after which the string can no longer be asked
  // for them.
  const char* bytes = ours.memoText.data();
  const std::size_t length = ours.memoText.size();
  BufferMemo memo("old text");
  memo.AssignLoadedText(std::move(ours.memoText), std::move(ours.memoLineStarts));
  ASSERT_EQ(memo.Buffer().Length(), length);
  // A string of up to 15 bytes is held inside the string object by libstdc++, so a move copies it
  // and the address changes. Longer ones pass on their allocation, and an equal address shows that
  // nothing was copied.
  if (length > 15) {
    EXPECT_EQ(memo.Buffer().Contiguous().data(), bytes);
  }
  // The count from the index handed over has to match the lines the memo cuts from its text.
  EXPECT_EQ(static_cast<std::size_t>(memo.LineCount()), memo.Lines().size());
}

std::string LoadTestName(const testing::TestParamInfo<std::tuple<std::size_t, int>>& info) {
  return std::string(FileCases()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) == tessaline::kCodePageGbk ? "_Gbk" : "_Utf8");
}

// The same files are loaded under both code pages, as the page may decide how bytes without a mark
// are read and whether they fit the memo.
INSTANTIATE_TEST_SUITE_P(Files, StreamingLoadTest,
                         testing::Combine(testing::Range<std::size_t>(0, FileCases().size()),
                                          testing::Values(tessaline::kCodePageGbk, tessaline::kCodePageUtf8)),
                         LoadTestName);

}  // namespace
