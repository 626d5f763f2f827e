// Commands run on the held document and taken over as one prepared change
// must leave the memo exactly as running them on the memo itself does: the
// text, the selection, whether Undo can act and what it brings back. A
// cancelled command leaves the memo untouched, and a command that hands over
// a new whole text hands over that very string, the document not copied.
#include "core/command_on_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/document_commands.h"
#include "core/line_cleanup.h"

namespace tessaline {
namespace {

std::string Gbk(std::string_view utf8) { return FromUtf8(utf8); }

constexpr const char* kEarlier = "earlier\r\n";

struct CommandCase {
  const char* name;
  std::function<void(Memo&)> command;
  const char* text;  // UTF-8
  int selStart;
  int selLength;
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// What a memo shows after a command and after an Undo that follows it.
struct Outcome {
  std::string text;
  std::size_t anchor = 0, caret = 0;
  bool canUndo = false;
  std::string undone;
  std::size_t undoneAnchor = 0, undoneCaret = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "text \"" << o.text << "\" selection " << o.anchor << ".." << o.caret << (o.canUndo ? " undoable" : "")
      << ", undone \"" << o.undone << "\" " << o.undoneAnchor << ".." << o.undoneCaret;
}

class CommandOnDocumentTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override { SetSystemCodePage(kCodePageGbk); }

  // The document, reached by an undoable change from kEarlier, so that
  // Undo afterwards tells whether the command left the undo memory alone.
  static void Prepare(BufferMemo& memo, const CommandCase& c) {
    memo.SetText(kEarlier);
    memo.SelectAll();
    memo.ReplaceSel(Gbk(c.text), true);
    memo.SetSelStart(c.selStart);
    memo.SetSelLength(c.selLength);
  }
  static Outcome Look(BufferMemo& memo) {
    Outcome o;
    o.text = memo.Text();
    o.anchor = memo.Anchor();
    o.caret = memo.Caret();
    o.canUndo = memo.CanUndo();
    memo.Undo();
    o.undone = memo.Text();
    o.undoneAnchor = memo.Anchor();
    o.undoneCaret = memo.Caret();
    return o;
  }
};

TEST_P(CommandOnDocumentTest, LeavesTheMemoAsTheCommandOnItDoes) {
  const CommandCase& c = GetParam();
  BufferMemo direct;
  Prepare(direct, c);
  c.command(direct);
  const Outcome expected = Look(direct);

  BufferMemo memo;
  Prepare(memo, c);
  const std::string before = memo.Text();
  int changes = 0;
  memo.OnChange = [&] { ++changes; };
  JobProgress progress;
  std::string_view text;
  memo.ReadText([&](std::string_view whole) { text = whole; });
  PreparedChange change = RunOnDocument(memo.Buffer(), text, memo.Anchor(), memo.Caret(),
                                        [&](Memo& standIn, JobProgress&) { c.command(standIn); }, progress);
  EXPECT_EQ(memo.Text(), before) << "the stand-in, not the memo, ran the command";
  memo.ApplyPrepared(std::move(change));
  EXPECT_EQ(changes, memo.Text() == before ? 0 : 1) << "one change at most, and one notice of it";
  memo.OnChange = nullptr;
  EXPECT_EQ(Look(memo), expected);
}

const std::chrono::year_month_day kToday{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{1}};

const std::vector<CommandCase> kCommandCases = {
    {"DeleteBlankLines", [](Memo& m) { StringFunction->DeleteBlankLines(m); }, "a\r\n\r\n  \r\nb\r\n", 0, 0},
    {"DeleteSpaces", [](Memo& m) { StringFunction->DeleteSpaces(m); }, "a b\u3000c\r\n d", 1, 2},
    {"DeleteDigits", [](Memo& m) { StringFunction->DeleteDigits(m); }, "a1b2\r\n中3", 0, 0},
    {"DeleteDigitsWithoutDigits", [](Memo& m) { StringFunction->DeleteDigits(m); }, "abc\r\n", 2, 1},
    {"DeleteLetters", [](Memo& m) { StringFunction->DeleteLetters(m); }, "a1B2\r\n中x", 0, 0},
    {"UpperCaseOfTheWhole", [](Memo& m) { StringFunction->ConvertToUpper(m); }, "ab\r\ncd", 0, 0},
    {"UpperCaseOfASelection", [](Memo& m) { StringFunction->ConvertToUpper(m); }, "ab\r\ncd\r\nef", 3, 5},
    {"UpperCaseOfEverythingSelected", [](Memo& m) { StringFunction->ConvertToUpper(m); }, "ab\r\ncd", 0, 6},
    // Nothing removed: the text stays, the caret goes to its end.
    {"DeleteSpacesWithoutSpaces", [](Memo& m) { StringFunction->DeleteSpaces(m); }, "ab\r\ncd", 1, 2},
    {"ReplaceEverythingSelectedOutright", [](Memo& m) { m.SetSelText("x\ny"); }, "ab\r\ncd", 0, 6},
    {"ReplaceEverythingSelectedByItself", [](Memo& m) { m.ReplaceSel("ab\r\ncd", true); }, "ab\r\ncd", 0, 6},
    {"LowerCaseOfAnUnchangedSelection", [](Memo& m) { StringFunction->ConvertToLower(m); }, "ab\r\nCD", 0, 2},
    {"CapitalizeLines", [](Memo& m) { StringFunction->CapitalizeLines(m); }, "one two\r\nTHREE", 0, 0},
    {"InsertLineNumbers", [](Memo& m) { StringFunction->InsertLineNumbers(m); }, "a\r\nb", 0, 0},
    {"JoinLines", [](Memo& m) { StringFunction->JoinLines(m); }, "a\r\n中\r\nb\r\n", 4, 0},
    {"CommentSelection", [](Memo& m) { StringFunction->CommentSelection(m); }, "select 1;\r\nselect 2;", 11, 9},
    {"CommentNothing", [](Memo& m) { StringFunction->CommentSelection(m); }, "select 1;", 3, 0},
    {"Replace", [](Memo& m) { ReplaceInDocument(m, "a", "bb"); }, "a中a\r\nxa", 0, 0},
    {"ReplaceWithoutMatch", [](Memo& m) { ReplaceInDocument(m, "q", "bb"); }, "abc", 1, 1},
    {"IdCheckWithFailures",
     [](Memo& m) { CheckIdNumbersInDocument(m, kToday); }, "11010519491231002X\r\n123\r\n\r\n", 0, 0},
    {"IdCheckAllValid", [](Memo& m) { CheckIdNumbersInDocument(m, kToday); }, "11010519491231002X\r\n", 2, 3},
    {"CleanUpMatching",
     [](Memo& m) {
       CleanUpMatchedLinesInDocument(m, {"a b  "}, LineCleanupKind::TrimLineEnd);
     },
     "a b  \r\nab\r\nc", 0, 5},
    {"CleanUpOfCleanLines",
     [](Memo& m) {
       CleanUpMatchedLinesInDocument(m, {"a b"}, LineCleanupKind::CollapseBlankRuns);
     },
     "a b\r\nc", 0, 3},
    {"CleanUpWithoutMatch",
     [](Memo& m) {
       CleanUpMatchedLinesInDocument(m, {"zz"}, LineCleanupKind::TrimLineEnd);
     },
     "a b\r\nc", 0, 3},
    {"DeleteLastCharacter", [](Memo& m) { DeleteLastCharacterOfDocument(m); }, "ab\r\ncd中", 0, 0},
    // Two writes through the line list: one outright change of the whole.
    {"Brackets", [](Memo& m) { BracketDocument(m); }, "a\r\nb\r\nc", 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandOnDocumentTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reading and handing over in place --------------------------------------------

// The command reads the document's own bytes, and the new whole text it
// hands over becomes the change's buffer as it is: no copy of either.
TEST(CommandOnDocument, ReadsTheDocumentAndHandsOverTheNewTextWithoutACopy) {
  BufferMemo memo("one\r\ntwo\r\n");
  std::string_view view;
  memo.ReadText([&](std::string_view whole) { view = whole; });
  const char* handedOver = nullptr;
  JobProgress progress;
  PreparedChange change = RunOnDocument(
      memo.Buffer(), view, 0, 0,
      [&](Memo& standIn, JobProgress&) {
        standIn.ReadText([&](std::string_view text) { EXPECT_EQ(text.data(), view.data()); });
        std::string text = "three\r\n";
        text.reserve(1000);
        handedOver = text.data();
        standIn.AssignText(std::move(text), true);
        EXPECT_EQ(standIn.Text(), "three\r\n") << "reads after the change see the new text";
      },
      progress);
  ASSERT_EQ(change.kind, PreparedChange::Kind::kUndoable);
  EXPECT_EQ(change.text.Part1().data(), handedOver);
  EXPECT_EQ(memo.Text(), "one\r\ntwo\r\n");
  memo.ApplyPrepared(std::move(change));
  EXPECT_EQ(memo.Text(), "three\r\n");
  memo.Undo();
  EXPECT_EQ(memo.Text(), "one\r\ntwo\r\n");
}

// A view that is not the document's whole text is refused before the command runs.
TEST(CommandOnDocument, RefusesAViewOfAnotherLength) {
  BufferMemo memo("one\r\n");
  JobProgress progress;
  bool ran = false;
  EXPECT_THROW(RunOnDocument(memo.Buffer(), "one", 0, 0, [&](Memo&, JobProgress&) { ran = true; }, progress),
               std::logic_error);
  EXPECT_FALSE(ran);
}

// ---- cancelling -------------------------------------------------------------------

struct CancelCase {
  const char* name;
  std::function<void(Memo&, JobProgress&)> command;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelOnDocumentTest : public ::testing::TestWithParam<CancelCase> {};

// Wherever the flag is seen (before the command, while its lines are read,
// in its walk, before a change), the command stops and the memo is as it was.
TEST_P(CancelOnDocumentTest, StopsAndLeavesTheMemoAlone) {
  BufferMemo memo;
  memo.SetText(kEarlier);
  memo.SelectAll();
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line\r\n\r\n";
  memo.ReplaceSel(text, true);
  JobProgress progress;
  std::string_view view;
  memo.ReadText([&](std::string_view whole) { view = whole; });
  EXPECT_THROW(RunOnDocument(memo.Buffer(), view, 0, 0, GetParam().command, progress), CommandCancelled);
  EXPECT_EQ(memo.Text(), text);
  memo.Undo();
  EXPECT_EQ(memo.Text(), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CancelOnDocumentTest,
    ::testing::Values(CancelCase{"BeforeTheChange",
                                 [](Memo& m, JobProgress& p) {
                                   p.Cancel();
                                   StringFunction->DeleteBlankLines(m);
                                 }},
                      CancelCase{"WhileTheLinesAreRead",
                                 [](Memo& m, JobProgress& p) {
                                   p.Cancel();
                                   (void)m.Lines();
                                   ADD_FAILURE() << "the lines were read to the end";
                                 }},
                      CancelCase{"InACommandsOwnLoop",
                                 [](Memo& m, JobProgress& p) {
                                   JobMeter meter(&p, static_cast<std::uint64_t>(m.LineCount()), 500, 900);
                                   CheckIdNumbersInDocument(m, kToday, [&] {
                                     p.Cancel();
                                     meter.Advance();
                                   });
                                 }},
                      CancelCase{"AfterTheCommand", [](Memo& m, JobProgress& p) {
                                   StringFunction->JoinLines(m);
                                   p.Cancel();
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The change takes the progress to 90 %.
TEST(CommandOnDocument, CountsProgress) {
  BufferMemo memo("a\r\n\r\nb\r\n");
  JobProgress progress;
  std::string_view view;
  memo.ReadText([&](std::string_view whole) { view = whole; });
  RunOnDocument(memo.Buffer(), view, 0, 0, [](Memo& m, JobProgress&) { StringFunction->DeleteBlankLines(m); },
                progress);
  EXPECT_EQ(progress.PerMille(), 900);
}

// ---- a new whole text -------------------------------------------------------------------

struct WholeCase {
  const char* name;
  const char* document;
  const char* text;
  bool undoable;
  const char* expected;   // after the change
  const char* afterUndo;  // after an Undo that follows it
};
void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class PrepareWholeTextTest : public ::testing::TestWithParam<WholeCase> {};

// The document is reached by an undoable change from kEarlier.
TEST_P(PrepareWholeTextTest, ReplacesTheDocumentAsAnAssignmentOrAReplacementDoes) {
  const WholeCase& c = GetParam();
  BufferMemo memo;
  memo.SetText(kEarlier);
  memo.SelectAll();
  memo.ReplaceSel(c.document, true);
  memo.ApplyPrepared(PrepareWholeText(memo.Buffer(), std::string(c.text), c.undoable));
  EXPECT_EQ(memo.Text(), c.expected);
  memo.Undo();
  EXPECT_EQ(memo.Text(), c.afterUndo);
}

// The text handed over is taken whole, also when it equals the document:
// nothing of it is left for the caller to free (the window's thread).
TEST(PrepareWholeText, TakesTheTextAlsoWhenItIsEqual) {
  for (const char* text : {"a\r\nb", "x\r\n"}) {
    SCOPED_TRACE(text);
    BufferMemo memo("a\r\nb");
    std::string handed(text);
    (void)PrepareWholeText(memo.Buffer(), std::move(handed), true);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(handed.capacity(), std::string().capacity());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareWholeTextTest,
    ::testing::Values(WholeCase{"Outright", "a\r\nb", "x\r\ny\r\n", false, "x\r\ny\r\n", "x\r\ny\r\n"},
                      WholeCase{"Undoable", "a\r\nb", "x", true, "x", "a\r\nb"},
                      WholeCase{"LoneLfBecomesCrLfALoneCrStays", "a", "x\ny\rz", false, "x\r\ny\rz", "x\r\ny\rz"},
                      // An equal text changes nothing, the undo memory included.
                      WholeCase{"EqualTextOutright", "a\r\nb", "a\r\nb", false, "a\r\nb", kEarlier},
                      WholeCase{"EqualOnceItsBreaksAreMade", "a\r\nb", "a\nb", true, "a\r\nb", kEarlier}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaline
