// The memo's editing behaviour without a window: each key of the table from
// a start state to the text, caret, selection and undo it leaves, what it asks
// of the view, the read-only refusal of every edit, and the mouse commands.
#include "core/memo_editing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/codepage.h"

namespace tessaline {
namespace {

// Holds the clipboard in a string instead of the system one: cut, copy and paste reach it through
// the two overrides below, so a test can seed it first and read it afterwards without touching the
// desktop.
class TestMemo : public DocumentMemo {
 public:
  using DocumentMemo::DocumentMemo;
  // Starts empty. Tests that must show the clipboard was left alone set it to "clip" first, so a
  // stray write of an empty string would show too.
  std::string clipboard;

 protected:
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  std::string ClipboardText() override { return clipboard; }
};

// Records what the editor asks of the view, as a list of words.
class RecordingView : public MemoEditorView {
 public:
  // A page move goes one row less than this, so with 3 rows Page Down is expected to ask for
  // "scroll 2". Changing it changes the expected page rows in the tables.
  std::size_t rows = 3;
  // Compared as a whole list, so an extra request, a missing one or another order fails a test:
  // Shift+Page Up has to scroll before it reports the selection.
  std::vector<std::string> asked;
  // Counted apart from the words in `asked`, so the key tables can list scrolls and selections
  // without an entry for each time the caret is shown.
  int shown = 0;

  std::size_t VisibleRows() override { return rows; }
  void ScrollRows(std::int64_t n) override { asked.push_back("scroll " + std::to_string(n)); }
  void ShowCaret() override { ++shown; }
  void OpenContextMenu() override { asked.push_back("menu"); }
  void MoveFocus(bool forward) override { asked.push_back(forward ? "focus next" : "focus previous"); }
  void UserSelected() override { asked.push_back("selected"); }
};

// A memo, its layout (no font: x counts columns) and an editor over them.
struct Editing {
  // Members are built in the order they are declared below, not the order written here: the memo
  // comes before the layout that reads it, and the view before the editor that is given it. The
  // callbacks capture `this`, so an Editing must stay where it was built; a copy would still
  // report to the first object.
  explicit Editing(const std::string& text) : memo(text), layout(memo), editor(memo, layout, view) {
    // Hands each text change on to the layout. Without it, row moves made after an edit would work
    // from the rows of the old text.
    memo.OnTextChanged = [this](const TextChange& change) { layout.TextChanged(change); };
    memo.OnChange = [this] { ++changes; };
    // Lets the editor hear of selections it did not make itself. The column kept by up and down
    // moves depends on this: a SetSelection from outside has to end it.
    memo.OnSelectionChanged = [this] { editor.SelectionChanged(); };
  }
  TestMemo memo;
  TextLayout layout;
  RecordingView view;
  MemoEditor editor;
  // Number of OnChange calls: keys that only move the caret must leave it at 0, and an edit must
  // raise it by exactly one.
  int changes = 0;
};

// Modifiers are bits joined with |, so Ctrl and Shift held together are the one value kCtrl |
// kShift, and zero means that none is held.
constexpr MemoModifiers kNone = 0, kShift = kMemoShift, kCtrl = kMemoCtrl, kAlt = kMemoAlt;

// Runs every test with GBK as the system code page, since the texts spell Chinese characters as
// GBK byte pairs and expect a pair to be passed or deleted as one character. The setting outlives
// a single test, so the former one is kept and put back afterwards.
class MemoEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemCodePage();
    SetSystemCodePage(kCodePageGbk);
  }
  void TearDown() override { SetSystemCodePage(saved_); }

 private:
  // The initial value is a placeholder; SetUp overwrites it before TearDown reads it.
  int saved_ = kCodePageGbk;
};

// ---- caret keys ------------------------------------------------------------------

TEST_F(MemoEditingTest, CaretKeysMoveAndShiftSelects) {
  // Row 0: "ab cd" then 中文 (GBK pairs), row 1: "x", row 2: "long line here".
  const std::string text = "ab cd\xD6\xD0\xCE\xC4\r\nx\r\nlong line here";
  // Positions are byte offsets, not characters. Row 0 spans 0 to 9 with its two pairs at 5 and 7,
  // row 1 spans 11 to 12, and row 2 spans 14 to 28, the end of the text. An anchor greater than
  // the caret is a selection made backwards.
  struct Case {
    const char* name;
    std::size_t anchor, caret;
    MemoKey key;
    MemoModifiers mods;
    std::size_t wantAnchor, wantCaret;
    std::vector<std::string> asked;
  };
  using K = MemoKey;
  // Vertical moves go by column and stop at the row's end: Down from offset 4 is column 4, row 1
  // holds a single character, so the caret lands at 12. Up from 12 is column 1 and gives 1. A line
  // break is one step, so Left from 11 goes to 9 and not between CR and LF. Only the moves with
  // Shift are expected to report "selected".
  const std::vector<Case> cases = {
      {"Right over a GBK pair", 5, 5, K::kRight, kNone, 7, 7, {}},
      {"Left over a GBK pair", 9, 9, K::kLeft, kNone, 7, 7, {}},
      {"Left over the line break", 11, 11, K::kLeft, kNone, 9, 9, {}},
      {"Left at the start stays", 0, 0, K::kLeft, kNone, 0, 0, {}},
      {"Right at the end stays", 28, 28, K::kRight, kNone, 28, 28, {}},
      {"Shift+Right selects", 1, 1, K::kRight, kShift, 1, 2, {"selected"}},
      {"Shift+Left shrinks a selection", 1, 4, K::kLeft, kShift, 1, 3, {"selected"}},
      {"Left collapses a selection to its start", 1, 4, K::kLeft, kNone, 1, 1, {}},
      {"Left collapses a backward selection to its start", 4, 1, K::kLeft, kNone, 1, 1, {}},
      {"Right collapses a selection to its end", 4, 1, K::kRight, kNone, 4, 4, {}},
      {"Home", 4, 4, K::kHome, kNone, 0, 0, {}},
      {"Home on the second row", 12, 12, K::kHome, kNone, 11, 11, {}},
      {"End stops before the break", 1, 1, K::kEnd, kNone, 9, 9, {}},
      {"Shift+End", 1, 1, K::kEnd, kShift, 1, 9, {"selected"}},
      {"Ctrl+Home", 20, 20, K::kHome, kCtrl, 0, 0, {}},
      {"Ctrl+End", 2, 2, K::kEnd, kCtrl, 28, 28, {}},
      {"Ctrl+Shift+End", 2, 2, K::kEnd, kCtrl | kShift, 2, 28, {"selected"}},
      {"Ctrl+Shift+Home", 20, 20, K::kHome, kCtrl | kShift, 20, 0, {"selected"}},
      {"Ctrl+Right: next word", 0, 0, K::kRight, kCtrl, 3, 3, {}},
      {"Ctrl+Left: word start", 4, 4, K::kLeft, kCtrl, 3, 3, {}},
      {"Ctrl+Shift+Right extends by a word", 0, 0, K::kRight, kCtrl | kShift, 0, 3, {"selected"}},
      {"Down to a short line ends it", 4, 4, K::kDown, kNone, 12, 12, {}},
      {"Up from a short line", 12, 12, K::kUp, kNone, 1, 1, {}},
      {"Shift+Down", 0, 0, K::kDown, kShift, 0, 11, {"selected"}},
      {"Up on the first row stays", 2, 2, K::kUp, kNone, 2, 2, {}},
      {"Down on the last row stays", 20, 20, K::kDown, kNone, 20, 20, {}},
      {"Down collapses a selection", 0, 3, K::kDown, kNone, 12, 12, {}},
      // A page is one row less than the view shows (3 rows here).
      {"Page Down scrolls and moves a page", 0, 0, K::kPageDown, kNone, 14, 14, {"scroll 2"}},
      {"Shift+Page Up selects a page up", 14, 14, K::kPageUp, kShift, 14, 0, {"scroll -2", "selected"}},
      {"Ctrl+Down scrolls, the caret stays", 4, 4, K::kDown, kCtrl, 4, 4, {"scroll 1"}},
      {"Ctrl+Up scrolls, the selection stays", 1, 4, K::kUp, kCtrl, 1, 4, {"scroll -1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editing e(text);
    e.memo.SetSelection(c.anchor, c.caret);
    // True is expected even where the caret cannot move, as with Left at offset 0: the key counts
    // as handled because it has a command, not because something changed.
    EXPECT_TRUE(e.editor.Key(c.key, c.mods));
    EXPECT_EQ(e.memo.Anchor(), c.wantAnchor);
    EXPECT_EQ(e.memo.Caret(), c.wantCaret);
    EXPECT_EQ(e.view.asked, c.asked);
    EXPECT_EQ(e.memo.Text(), text);
    // Together with the text check, this catches a move that rewrites the text with the same
    // bytes, which comparing the text alone would miss.
    EXPECT_EQ(e.changes, 0);
  }
}

// A caret key asks for the caret to be shown once, even when it has nowhere to go. Ctrl+Up and
// Ctrl+Down must not ask at all, since showing the caret could take back the scroll they have just
// made.
TEST_F(MemoEditingTest, CaretKeysShowTheCaretScrollKeysDoNot) {
  Editing e("one\r\ntwo");
  for (const MemoKey key : {MemoKey::kHome, MemoKey::kUp, MemoKey::kLeft}) {
    const int before = e.view.shown;
    e.editor.Key(key, kNone);  // none of them moves from 0
    EXPECT_EQ(e.view.shown, before + 1) << static_cast<int>(key);
  }
  const int before = e.view.shown;
  e.editor.Key(MemoKey::kDown, kCtrl);
  e.editor.Key(MemoKey::kUp, kCtrl);
  EXPECT_EQ(e.view.shown, before);
}

// The editor remembers the column where a run of vertical moves began, so passing through a short
// row does not lose it. Anything else that places the caret or edits the text ends the run, and
// the next vertical move takes its column from where the caret then is.
TEST_F(MemoEditingTest, UpAndDownKeepTheColumnUntilTheCaretGoesElsewhere) {
  struct Step {
    MemoKey key;
    MemoModifiers mods;
    std::size_t caret;
  };
  struct Case {
    const char* name;
    std::string text;
    std::size_t start;
    std::vector<Step> steps;
  };
  using K = MemoKey;
  // In the first case offset 6 is column 6. Row 1 starts at 10 and holds two characters, so Down
  // stops at 12; row 2 starts at 14, so the next Down gives 14 + 6 = 20. In the edit case
  // Backspace leaves the caret at 11, column 1, and moves row 2 to 13, so Down gives 14; the
  // remembered column would have given 19.
  const std::vector<Case> cases = {
      {"through a short line and back out", "abcdefgh\r\nab\r\nabcdefgh", 6,
       {{K::kDown, kNone, 12}, {K::kDown, kNone, 20}, {K::kUp, kNone, 12}, {K::kUp, kNone, 6}}},
      {"a page move keeps it too", "abcdefgh\r\nab\r\nabcdefgh\r\nabcdefgh", 6,
       {{K::kDown, kNone, 12}, {K::kPageDown, kNone, 30}}},
      {"an edit in between starts from the caret again", "abcdefgh\r\nab\r\nabcdefgh", 6,
       {{K::kDown, kNone, 12}, {K::kBackspace, kNone, 11}, {K::kDown, kNone, 14}}},
      {"a move in between starts from the caret again", "abcdefgh\r\nab\r\nabcdefgh", 6,
       {{K::kDown, kNone, 12}, {K::kLeft, kNone, 11}, {K::kDown, kNone, 15}}},
      {"columns of GBK pairs count one each", "\xD6\xD0\xCE\xC4\xD6\xD0\r\nabc", 4,
       {{K::kDown, kNone, 10}, {K::kUp, kNone, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editing e(c.text);
    e.memo.SetSelection(c.start, c.start);
    // The steps run on one editor, since the remembered column lives between keys. The caret is
    // checked after each step, so a failure shows at the move that caused it.
    for (const Step& s : c.steps) {
      e.editor.Key(s.key, s.mods);
      EXPECT_EQ(e.memo.Caret(), s.caret);
    }
  }
  // The caret put by the program (a command, a click) between two down
  // moves, elsewhere or where it stood: the next one starts from the caret.
  for (const std::size_t put : {1u, 12u}) {
    SCOPED_TRACE(put);
    Editing e("abcdefgh\r\nab\r\nabcdefgh");
    e.memo.SetSelection(6, 6);
    e.editor.Key(MemoKey::kDown, kNone);
    e.memo.SetSelection(put, put);
    e.editor.Key(MemoKey::kDown, kNone);
    // From 1 the column is 1, and row 1 starts at 10, which gives 11. From 12 the column is 2,
    // which gives 14 + 2 = 16. Had column 6 survived the second SetSelection, the answer there
    // would be 20, although the caret was put exactly where it already stood.
    EXPECT_EQ(e.memo.Caret(), put == 1 ? 11u : 16u);
  }
}

// ---- editing keys ----------------------------------------------------------------

TEST_F(MemoEditingTest, EditingKeys) {
  // One key on a small text, with everything it may leave behind. Rows that only copy, select or
  // do nothing expect the same text and no undo step, so they also show that no empty edit is
  // recorded.
  struct Case {
    const char* name;
    std::string text;
    std::size_t anchor, caret;
    MemoKey key;
    MemoModifiers mods;
    std::string wantText;
    std::size_t wantCaret;
    std::string wantClipboard;  // the clipboard starts as "clip"
    bool undoable;              // Undo afterwards gives the text back
  };
  using K = MemoKey;
  // The wanted caret is the start of the replaced range plus the bytes put in: pasting "clip" over
  // offsets 1 to 3 of "abcd" leaves it at 1 + 4 = 5, and Enter over the same range at 1 + 2 = 3.
  // Copy leaves the caret where it was, while Ctrl+A puts it at the end of the text.
  const std::vector<Case> cases = {
      {"Enter is CR LF", "ab", 1, 1, K::kEnter, kNone, "a\r\nb", 3, "clip", true},
      {"Shift+Enter is CR LF", "ab", 1, 1, K::kEnter, kShift, "a\r\nb", 3, "clip", true},
      {"Enter replaces the selection", "abcd", 3, 1, K::kEnter, kNone, "a\r\nd", 3, "clip", true},
      {"Backspace joins lines", "a\r\nb", 3, 3, K::kBackspace, kNone, "ab", 1, "clip", true},
      {"Shift+Backspace as Backspace", "ab", 2, 2, K::kBackspace, kShift, "a", 1, "clip", true},
      {"Backspace takes a whole GBK pair", "a\xD6\xD0", 3, 3, K::kBackspace, kNone, "a", 1, "clip", true},
      {"Backspace at the start does nothing", "ab", 0, 0, K::kBackspace, kNone, "ab", 0, "clip", false},
      {"Delete takes the line break", "a\r\nb", 1, 1, K::kDelete, kNone, "ab", 1, "clip", true},
      {"Delete takes the selection", "abcd", 3, 1, K::kDelete, kNone, "ad", 1, "clip", true},
      {"Delete takes a whole GBK pair", "\xD6\xD0x", 0, 0, K::kDelete, kNone, "x", 0, "clip", true},
      {"Ctrl+X cuts", "one two", 4, 7, K::kX, kCtrl, "one ", 4, "two", true},
      {"Shift+Delete cuts", "one two", 0, 3, K::kDelete, kShift, " two", 0, "one", true},
      {"the Cut key cuts", "one two", 0, 3, K::kCut, kNone, " two", 0, "one", true},
      {"cut with nothing selected leaves the clipboard", "ab", 1, 1, K::kX, kCtrl, "ab", 1, "clip", false},
      {"Ctrl+V pastes over the selection", "abcd", 1, 3, K::kV, kCtrl, "aclipd", 5, "clip", true},
      {"Shift+Insert pastes", "ab", 1, 1, K::kInsert, kShift, "aclipb", 5, "clip", true},
      {"Ctrl+Shift+Insert pastes", "ab", 1, 1, K::kInsert, kCtrl | kShift, "aclipb", 5, "clip", true},
      {"the Paste key pastes", "ab", 2, 2, K::kPaste, kNone, "abclip", 6, "clip", true},
      {"Ctrl+C copies", "one two", 4, 7, K::kC, kCtrl, "one two", 7, "two", false},
      {"Ctrl+Insert copies", "one two", 0, 3, K::kInsert, kCtrl, "one two", 3, "one", false},
      {"the Copy key copies", "one two", 0, 3, K::kCopy, kNone, "one two", 3, "one", false},
      {"copy with nothing selected leaves the clipboard", "ab", 1, 1, K::kC, kCtrl, "ab", 1, "clip", false},
      {"Ctrl+A selects all", "ab\r\ncd", 1, 1, K::kA, kCtrl, "ab\r\ncd", 6, "clip", false},
      {"Ctrl+Backspace does nothing", "ab cd", 5, 5, K::kBackspace, kCtrl, "ab cd", 5, "clip", false},
      {"Ctrl+Delete does nothing", "ab cd", 0, 0, K::kDelete, kCtrl, "ab cd", 0, "clip", false},
      {"Ctrl+Enter does nothing", "ab", 1, 1, K::kEnter, kCtrl, "ab", 1, "clip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editing e(c.text);
    e.memo.clipboard = "clip";
    e.memo.SetSelection(c.anchor, c.caret);
    e.editor.Key(c.key, c.mods);
    EXPECT_EQ(e.memo.Text(), c.wantText);
    EXPECT_EQ(e.memo.Caret(), c.wantCaret);
    EXPECT_EQ(e.memo.clipboard, c.wantClipboard);
    EXPECT_EQ(e.memo.CanUndo(), c.undoable);
    // Replacing a selection must arrive as a single change, not as a deletion followed by an
    // insertion.
    EXPECT_EQ(e.changes, c.wantText != c.text ? 1 : 0);
    if (c.undoable) {
      // A single Undo has to restore the whole text, so a selection and what replaced it belong to
      // the same undo step.
      e.memo.Undo();
      EXPECT_EQ(e.memo.Text(), c.text);
    }
  }
}

// The two typed letters join into one undo step and Enter makes its own. The first undo therefore
// takes back only the line break, the second both letters, and the third finds nothing left and
// must leave the text alone.
TEST_F(MemoEditingTest, UndoKeysTakeBackTheLastEdit) {
  for (const auto& [key, mods] : std::vector<std::pair<MemoKey, MemoModifiers>>{
           {MemoKey::kZ, kCtrl}, {MemoKey::kBackspace, kAlt}, {MemoKey::kUndo, kNone}}) {
    SCOPED_TRACE(static_cast<int>(key));
    Editing e("ab");
    e.memo.SetSelection(2, 2);
    e.editor.Type("x");
    e.editor.Type("y");
    e.editor.Key(MemoKey::kEnter, kNone);
    e.editor.Key(key, mods);
    EXPECT_EQ(e.memo.Text(), "abxy");
    e.editor.Key(key, mods);
    EXPECT_EQ(e.memo.Text(), "ab");  // the typing was one step
    e.editor.Key(key, mods);
    EXPECT_EQ(e.memo.Text(), "ab");
  }
}

// The lone LF in the typed text becomes CR LF, so three typed bytes are stored as four and the
// caret ends at 1 + 4 = 5. Typing an empty string afterwards must not count as a change.
TEST_F(MemoEditingTest, TypedTextReplacesTheSelectionWithItsBreaksAsCrLf) {
  Editing e("abcd");
  e.memo.SetSelection(1, 3);
  e.editor.Type("x\ny");
  EXPECT_EQ(e.memo.Text(), "ax\r\nyd");
  EXPECT_EQ(e.memo.Caret(), 5u);
  e.editor.Type("");
  EXPECT_EQ(e.changes, 1);
}

// ---- read-only and the held document ---------------------------------------------

// Every row of the key table on a read-only memo: the edits change nothing
// (text, selection, clipboard, undo memory), everything else does exactly
// what it does on an editable memo.
TEST_F(MemoEditingTest, ReadOnlyRefusesEveryEditOnlyTheEdits) {
  // Sorts the rows of the key table into edits and the rest. A new command that edits has to be
  // added here, or its row is held to the outcome on an editable memo instead of to a refusal.
  const std::set<MemoCommand> edits = {MemoCommand::kNewLine, MemoCommand::kBackspace, MemoCommand::kDelete,
                                       MemoCommand::kCut, MemoCommand::kPaste, MemoCommand::kUndo};
  const std::string text = "one two\r\n\xD6\xD0\xCE\xC4 three\r\nfour";
  int editRows = 0;
  for (const MemoKeyBinding& b : MemoKeyBindings()) {
    std::vector<MemoModifiers> forms = {b.modifiers};
    // Such a row stands for two key forms, with and without Shift, and both are tried.
    if (b.shiftExtends) forms.push_back(b.modifiers | kShift);
    for (const MemoModifiers mods : forms) {
      SCOPED_TRACE(std::to_string(static_cast<int>(b.key)) + " with modifiers " + std::to_string(mods));
      // Gives both memos the same history and state, so that read-only is the only difference
      // between them. It is switched on after the text and its undo step are in place, and the
      // change count is cleared last because filling the memo already raised it.
      const auto prepare = [&](Editing& e, bool readOnly) {
        e.memo.SelectAll();
        e.memo.ReplaceSel(text, true);  // something to undo
        e.memo.clipboard = "clip";
        // Selects from "two" over the line break to the end of the second GBK pair. It must not be
        // empty, or Cut would have nothing to do on the editable memo.
        e.memo.SetSelection(4, 13);
        e.memo.SetReadOnly(readOnly);
        e.changes = 0;
      };
      Editing editable(""), readOnly("");
      prepare(editable, false);
      prepare(readOnly, true);
      editable.editor.Key(b.key, mods);
      readOnly.editor.Key(b.key, mods);
      // These three hold for every row, edit or not. CanUndo also shows that a refused Undo did
      // not use up its step.
      EXPECT_EQ(readOnly.memo.Text(), text);
      EXPECT_EQ(readOnly.changes, 0);
      EXPECT_TRUE(readOnly.memo.CanUndo());
      if (edits.count(b.command) != 0) {
        ++editRows;
        // Guards the comparison itself: if the key did nothing on the editable memo either, an
        // unchanged read-only memo would prove nothing. Text and clipboard are joined so that a
        // change in either one is enough.
        EXPECT_NE(editable.memo.Text() + editable.memo.clipboard, text + "clip") << "the edit did something";
        EXPECT_EQ(readOnly.memo.Anchor(), 4u);
        EXPECT_EQ(readOnly.memo.Caret(), 13u);
        EXPECT_EQ(readOnly.memo.clipboard, "clip");
      } else {
        EXPECT_EQ(readOnly.memo.Anchor(), editable.memo.Anchor());
        EXPECT_EQ(readOnly.memo.Caret(), editable.memo.Caret());
        EXPECT_EQ(readOnly.memo.clipboard, editable.memo.clipboard);
        // Scrolling, selecting and the other requests to the view must match the editable memo in
        // content and order.
        EXPECT_EQ(readOnly.view.asked, editable.view.asked);
      }
    }
  }
  // Fails if no row of the table was treated as an edit, in which case the refusal checks above
  // would have passed without running.
  EXPECT_GT(editRows, 0);
  // Typing, and what an input method or a middle click brings, likewise.
  Editing e(text);
  e.memo.SetSelection(1, 2);
  e.memo.SetReadOnly(true);
  // Type does not go through the key table, so the refusal has to hold here as well, for a plain
  // character and for a line break.
  e.editor.Type("x");
  e.editor.Type("\r\n");
  EXPECT_EQ(e.memo.Text(), text);
  EXPECT_EQ(e.changes, 0);
}

// ---- which keys the memo takes ---------------------------------------------------

TEST_F(MemoEditingTest, TheMemoTakesItsKeysAndLeavesTabToTheWindow) {
  // Having a command and being taken by the memo are separate answers. Tab has a focus command,
  // yet `takes` is false for it; a key without a command is not taken either.
  struct Case {
    const char* name;
    MemoKey key;
    MemoModifiers mods;
    MemoCommand command;
    bool takes;
    std::vector<std::string> asked;
  };
  using K = MemoKey;
  using C = MemoCommand;
  const std::vector<Case> cases = {
      {"Enter", K::kEnter, kNone, C::kNewLine, true, {}},
      {"Shift+Enter", K::kEnter, kShift, C::kNewLine, true, {}},
      {"the menu key", K::kMenu, kNone, C::kContextMenu, true, {"menu"}},
      {"Shift+the menu key", K::kMenu, kShift, C::kContextMenu, true, {"menu"}},
      {"Shift+F10", K::kF10, kShift, C::kContextMenu, true, {"menu"}},
      {"F10 alone is the window's", K::kF10, kNone, C::kNone, false, {}},
      {"Tab walks on", K::kTab, kNone, C::kFocusNext, false, {"focus next"}},
      {"Shift+Tab walks back", K::kTab, kShift, C::kFocusPrevious, false, {"focus previous"}},
      {"Ctrl+Tab is nothing", K::kTab, kCtrl, C::kNone, false, {}},
      {"Escape is the window's", K::kEscape, kNone, C::kNone, false, {}},
      {"a letter is typing, not a command", K::kQ, kNone, C::kNone, false, {}},
      {"Ctrl+L types nothing", K::kL, kCtrl, C::kNone, false, {}},
      {"Alt+Left is nothing", K::kLeft, kAlt, C::kNone, false, {}},
      {"Ctrl+Z", K::kZ, kCtrl, C::kUndo, true, {}},
      {"Ctrl+Shift+Z is nothing", K::kZ, kCtrl | kShift, C::kNone, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandForKey(c.key, c.mods).command, c.command);
    EXPECT_EQ(MemoTakesKey(c.key, c.mods), c.takes);
    Editing e("ab\r\ncd");
    e.memo.SetSelection(1, 1);
    // Key reports whether a command was found, so it is true for Tab even though MemoTakesKey says
    // false.
    EXPECT_EQ(e.editor.Key(c.key, c.mods), c.command != C::kNone);
    EXPECT_EQ(e.view.asked, c.asked);
    // Limited to the menu and focus commands because other rows, such as Enter, do change the text
    // and the caret.
    if (c.command == C::kContextMenu || c.command == C::kFocusNext || c.command == C::kFocusPrevious) {
      EXPECT_EQ(e.memo.Caret(), 1u);  // the caret and the text stay
      EXPECT_EQ(e.memo.Text(), "ab\r\ncd");
    }
  }
}

// A row marked shiftExtends also claims its key with Shift added, so both forms go into the set. A
// separate Shift row for the same key would then be found as a duplicate, whichever of the two
// comes first.
TEST_F(MemoEditingTest, TheTableHasNoKeyTwice) {
  std::set<std::pair<MemoKey, MemoModifiers>> seen;
  for (const MemoKeyBinding& b : MemoKeyBindings()) {
    EXPECT_TRUE(seen.insert({b.key, b.modifiers}).second) << static_cast<int>(b.key) << "+" << b.modifiers;
    if (b.shiftExtends) {
      EXPECT_TRUE(seen.insert({b.key, b.modifiers | kShift}).second) << static_cast<int>(b.key) << "+Shift";
    }
  }
}

// Both cases of a letter give the same key. '[' directly follows 'Z' in ASCII, so it catches a
// range that runs one too far; digits and characters outside ASCII give kNone.
TEST_F(MemoEditingTest, LetterKeys) {
  EXPECT_EQ(MemoLetterKey(U'a'), MemoKey::kA);
  EXPECT_EQ(MemoLetterKey(U'V'), MemoKey::kV);
  EXPECT_EQ(MemoLetterKey(U'z'), MemoKey::kZ);
  EXPECT_EQ(MemoLetterKey(U'1'), MemoKey::kNone);
  EXPECT_EQ(MemoLetterKey(U'['), MemoKey::kNone);
  EXPECT_EQ(MemoLetterKey(U'\x4E2D'), MemoKey::kNone);
}

// ---- the mouse -------------------------------------------------------------------

TEST_F(MemoEditingTest, ClickShiftClickAndDrag) {
  // The second row starts at 12, with its pairs at 12 and 14, so 16 is just after them and 13
  // falls in the middle of the first.
  Editing e("alpha beta\r\n\xD6\xD0\xCE\xC4 gamma\r\nlast");
  e.editor.Press(2, false);
  EXPECT_EQ(e.memo.Anchor(), 2u);
  EXPECT_EQ(e.memo.Caret(), 2u);
  // A drag keeps the anchor set by the press and moves only the caret, here across the line break.
  e.editor.Drag(16);
  EXPECT_EQ(e.memo.Anchor(), 2u);
  EXPECT_EQ(e.memo.Caret(), 16u);
  e.editor.Press(6, true);  // Shift+click moves the caret end only
  EXPECT_EQ(e.memo.Anchor(), 2u);
  EXPECT_EQ(e.memo.Caret(), 6u);
  e.editor.Press(13, false);  // inside 中: at its start
  EXPECT_EQ(e.memo.Caret(), 12u);
  EXPECT_EQ(e.memo.Anchor(), 12u);
  EXPECT_EQ(e.changes, 0);
  // A click between two down moves: the next one starts from the click.
  e.editor.Press(1, false);
  e.editor.Key(MemoKey::kDown, kNone);
  EXPECT_EQ(e.memo.Caret(), 14u);  // column 1 of the second row: after 中
}

TEST_F(MemoEditingTest, DoubleClickSelectsTheWordUnderIt) {
  const std::string text = "select t.id_1, \xD6\xD0\xCE\xC4x  ;;\r\n\r\nend";
  // `at` is a byte offset into the text above: the first line ends at 24, the empty one is at 26,
  // and "end" runs from 28 to 31. Offset 16 is the second byte of a GBK pair and must still select
  // the whole word from 15.
  struct Case {
    const char* name;
    std::size_t at;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a word from its middle", 2, "select"},
      {"a word from its first letter", 0, "select"},
      {"letters, digits and '_' are one word", 10, "id_1"},
      {"punctuation runs are their own", 8, "."},
      {"non-ASCII characters join the word", 16, "\xD6\xD0\xCE\xC4x"},
      {"blanks", 20, "  "},
      {"at the line's end: the last character's run", 24, ";;"},
      {"an empty line selects nothing", 26, ""},
      {"the last line", 31, "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editing e(text);
    e.editor.DoubleClick(c.at);
    EXPECT_EQ(e.memo.SelText(), c.want);
    // Reported exactly once for every double click, including the one on the empty line that
    // selects nothing.
    EXPECT_EQ(e.view.asked, std::vector<std::string>{"selected"});
  }
}

}  // namespace
}  // namespace tessaline
