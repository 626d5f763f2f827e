/*
 * Turns keys, typed text and mouse positions into caret moves, selections and edits on a
 * DocumentMemo. Key looks the key up in kBindings through CommandForKey and hands the result to
 * Run, which calls the memo or view itself or goes through MoveTo, MoveRows or Type. The layout
 * answers where rows and x positions lie, and the view is asked to show the caret once the memo
 * has changed. Up and down moves share goalX_, goalCaret_ and movingRows_; a goalX_ of -1 makes
 * the next such move measure the caret's x afresh.
 */
#include "core/memo_editing.h"

#include <algorithm>

namespace tessaline {

namespace {

using K = MemoKey;
using C = MemoCommand;
constexpr MemoModifiers kNoMod = 0;

// Every key the memo acts on. The union of what users meet in the platforms'
// own edit controls: the caret keys with Shift to select and Ctrl for words
// and the text's ends, both spellings of each clipboard key, and the
// keyboard's ways to the context menu.
constexpr MemoKeyBinding kBindings[] = {
    {K::kLeft, kNoMod, C::kCharLeft, true},
    {K::kLeft, kMemoCtrl, C::kWordLeft, true},
    {K::kRight, kNoMod, C::kCharRight, true},
    {K::kRight, kMemoCtrl, C::kWordRight, true},
    {K::kUp, kNoMod, C::kLineUp, true},
    {K::kUp, kMemoCtrl, C::kScrollUp, true},
    {K::kDown, kNoMod, C::kLineDown, true},
    {K::kDown, kMemoCtrl, C::kScrollDown, true},
    {K::kPageUp, kNoMod, C::kPageUp, true},
    {K::kPageDown, kNoMod, C::kPageDown, true},
    {K::kHome, kNoMod, C::kLineStart, true},
    {K::kHome, kMemoCtrl, C::kTextStart, true},
    {K::kEnd, kNoMod, C::kLineEnd, true},
    {K::kEnd, kMemoCtrl, C::kTextEnd, true},
    {K::kEnter, kNoMod, C::kNewLine, false},
    {K::kEnter, kMemoShift, C::kNewLine, false},
    {K::kBackspace, kNoMod, C::kBackspace, false},
    {K::kBackspace, kMemoShift, C::kBackspace, false},
    {K::kBackspace, kMemoAlt, C::kUndo, false},
    {K::kDelete, kNoMod, C::kDelete, false},
    {K::kDelete, kMemoShift, C::kCut, false},
    {K::kInsert, kMemoCtrl, C::kCopy, false},
    {K::kInsert, kMemoShift, C::kPaste, false},
    {K::kInsert, kMemoCtrl | kMemoShift, C::kPaste, false},
    {K::kA, kMemoCtrl, C::kSelectAll, false},
    {K::kC, kMemoCtrl, C::kCopy, false},
    {K::kX, kMemoCtrl, C::kCut, false},
    {K::kV, kMemoCtrl, C::kPaste, false},
    {K::kZ, kMemoCtrl, C::kUndo, false},
    {K::kCopy, kNoMod, C::kCopy, false},
    {K::kCut, kNoMod, C::kCut, false},
    {K::kPaste, kNoMod, C::kPaste, false},
    {K::kUndo, kNoMod, C::kUndo, false},
    {K::kMenu, kNoMod, C::kContextMenu, false},
    {K::kMenu, kMemoShift, C::kContextMenu, false},
    {K::kF10, kMemoShift, C::kContextMenu, false},
    {K::kTab, kNoMod, C::kFocusNext, false},
    {K::kTab, kMemoShift, C::kFocusPrevious, false},
};
// No row: the other Ctrl+letters, Ctrl+Enter, Ctrl+Backspace and Ctrl+Delete
// do nothing (and type nothing).

bool IsMove(MemoCommand c) {
  // Relies on the order of MemoCommand: a new caret move must be declared between kCharLeft and
  // kTextEnd to count. The two scroll commands stand after kTextEnd and so are no moves.
  return c >= C::kCharLeft && c <= C::kTextEnd;
}

enum class WordClass { kWord, kBlank, kOther };

// Expects the first byte of a character: a trail byte of a double-byte character can lie below
// 0x80 and would be classed as ASCII.
WordClass WordClassOf(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Setting bit 0x20 folds upper case onto lower case, so one range test serves both: 'A' (0x41)
  // becomes 0x61, while '[' (0x5B) becomes 0x7B, just past 'z'.
  if (b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) {
    return WordClass::kWord;
  }
  if (b == ' ' || b == '\t') return WordClass::kBlank;
  return WordClass::kOther;
}

}  // namespace

MemoKey MemoLetterKey(char32_t letter) {
  if (letter >= U'a' && letter <= U'z') letter -= U'a' - U'A';
  if (letter < U'A' || letter > U'Z') return MemoKey::kNone;
  // Needs kA to kZ to be contiguous and in alphabetical order: 'c' is first folded to 'C', which
  // is 2 past 'A' and gives kC.
  return static_cast<MemoKey>(static_cast<unsigned>(MemoKey::kA) + (letter - U'A'));
}

std::span<const MemoKeyBinding> MemoKeyBindings() { return kBindings; }

MemoKeyCommand CommandForKey(MemoKey key, MemoModifiers modifiers) {
  // Bits other than these three are dropped, so an unknown modifier cannot keep a row from
  // matching.
  modifiers &= kMemoShift | kMemoCtrl | kMemoAlt;
  for (const MemoKeyBinding& b : kBindings) {
    if (b.key != key) continue;
    if (b.modifiers == modifiers) return MemoKeyCommand{b.command, false};
    // Ctrl+Shift+Left holds 2 | 1 = 3; the plain Left row offers 0 and 1 and is passed over, the
    // Ctrl row offers 2 | 1 = 3 and gives kWordLeft with extend. Rows without shiftExtends need
    // their own Shift row, as Shift+Delete has for cut.
    if (b.shiftExtends && (b.modifiers | kMemoShift) == modifiers) return MemoKeyCommand{b.command, true};
  }
  return MemoKeyCommand{};
}

bool MemoTakesKey(MemoKey key, MemoModifiers modifiers) {
  const MemoCommand c = CommandForKey(key, modifiers).command;
  return c != C::kNone && c != C::kFocusNext && c != C::kFocusPrevious;
}

// ---- the editor ----------------------------------------------------------------

MemoEditor::MemoEditor(DocumentMemo& memo, TextLayout& layout, MemoEditorView& view)
    : memo_(memo), layout_(layout), view_(view) {}

std::size_t MemoEditor::PageRows() const {
  const std::size_t visible = view_.VisibleRows();
  // One row of the old page stays in sight: 20 visible rows give 19. The test comes before the
  // subtraction, so 0 visible rows give 1 and the unsigned value cannot wrap.
  return visible > 2 ? visible - 1 : 1;
}

std::size_t MemoEditor::CaretRow() const { return memo_.Buffer().LineOfPosition(memo_.Caret()); }

bool MemoEditor::Key(MemoKey key, MemoModifiers modifiers) {
  const MemoKeyCommand c = CommandForKey(key, modifiers);
  if (c.command == C::kNone) return false;
  Run(c.command, c.extend);
  // True also when Run refuses the edit in a read-only memo, so the view does not go on to treat
  // the key as unhandled.
  return true;
}

void MemoEditor::MoveTo(std::size_t caret, bool extend) {
  // Without extend, anchor and caret are set to the same position, which drops any selection.
  memo_.SetSelection(extend ? memo_.Anchor() : caret, caret);
  // A caret key shows the caret, also where it stays (Home at a line's start
  // after the view was scrolled away).
  view_.ShowCaret();
  if (extend) view_.UserSelected();
}

void MemoEditor::MoveRows(std::int64_t rows, bool extend) {
  const std::size_t caret = memo_.Caret();
  const std::int64_t row = static_cast<std::int64_t>(CaretRow());
  // The kept x holds only while the caret is where the last vertical move left it. Going down from
  // x 80 through a short line thus returns to x 80 on the next long one.
  if (goalX_ < 0 || caret != goalCaret_) goalX_ = layout_.XOf(static_cast<std::size_t>(row), caret);
  const std::int64_t x = goalX_;
  const std::int64_t last = static_cast<std::int64_t>(layout_.LineCount()) - 1;
  // Needs at least one line in the layout, since std::clamp requires its low bound not to exceed
  // its high one. From row 3, a move of -19 ends on row 0.
  const std::int64_t target = std::clamp<std::int64_t>(row + rows, 0, last);
  std::size_t to = caret;
  // On the first or last row the clamped target can equal the row; the caret then keeps its
  // position instead of being placed anew from x.
  if (target != row) to = layout_.PositionAt(static_cast<std::size_t>(target), x);
  // Set around MoveTo so that a SelectionChanged call arriving during the move does not clear the
  // goal.
  movingRows_ = true;
  MoveTo(to, extend);
  movingRows_ = false;
  goalX_ = x;
  goalCaret_ = memo_.Caret();
}

void MemoEditor::Run(MemoCommand command, bool extend) {
  const bool vertical = command == C::kLineUp || command == C::kLineDown || command == C::kPageUp ||
                        command == C::kPageDown || command == C::kScrollUp || command == C::kScrollDown;
  // Scrolling, copying, the context menu and focus changes leave the caret alone, so the goal x
  // outlives them. The other commands clear it here, even when the caret ends up where it was.
  if (!vertical && (IsMove(command) || command == C::kNewLine || command == C::kBackspace ||
                    command == C::kDelete || command == C::kCut || command == C::kPaste || command == C::kUndo ||
                    command == C::kSelectAll)) {
    goalX_ = -1;
  }
  const bool readOnly = memo_.ReadOnly();
  const std::size_t caret = memo_.Caret();
  const std::size_t selStart = std::min(memo_.Anchor(), caret);
  const std::size_t selEnd = std::max(memo_.Anchor(), caret);
  const TextBuffer& b = memo_.Buffer();
  switch (command) {
    case C::kNone:
      return;
    case C::kCharLeft:
      // With 3 to 8 selected, Left goes to 3 and Right to 8, whichever end the caret is at. With
      // extend the caret end moves by one character instead.
      if (!extend && selStart != selEnd) {
        MoveTo(selStart, false);
      } else {
        MoveTo(memo_.PrevCharStart(caret), extend);
      }
      return;
    case C::kCharRight:
      if (!extend && selStart != selEnd) {
        MoveTo(selEnd, false);
      } else {
        MoveTo(memo_.NextCharStart(caret), extend);
      }
      return;
    case C::kWordLeft:
      MoveTo(memo_.PrevWordStart(caret), extend);
      return;
    case C::kWordRight:
      MoveTo(memo_.NextWordStart(caret), extend);
      return;
    case C::kLineUp:
      MoveRows(-1, extend);
      return;
    case C::kLineDown:
      MoveRows(1, extend);
      return;
    case C::kPageUp:
    case C::kPageDown: {
      const auto page = static_cast<std::int64_t>(PageRows());
      const std::int64_t rows = command == C::kPageUp ? -page : page;
      // Scrolls before moving the caret, because MoveRows ends in ShowCaret. With the page already
      // scrolled the caret's new row is normally in view, and ShowCaret has little or nothing to
      // add.
      view_.ScrollRows(rows);
      MoveRows(rows, extend);
      return;
    }
    case C::kLineStart:
      MoveTo(layout_.LineStart(CaretRow()), extend);
      return;
    case C::kLineEnd:
      MoveTo(layout_.LineEnd(CaretRow()), extend);
      return;
    case C::kTextStart:
      MoveTo(0, extend);
      return;
    case C::kTextEnd:
      MoveTo(b.Length(), extend);
      return;
    case C::kScrollUp:
      view_.ScrollRows(-1);
      return;
    case C::kScrollDown:
      view_.ScrollRows(1);
      return;
    case C::kNewLine:
      // Type makes the read-only check for this command, so there is none here.
      Type("\r\n");
      return;
    case C::kBackspace:
      if (readOnly) {
        memo_.ReportRefusedEdit();
        return;
      }
      memo_.UserBackspace();
      view_.ShowCaret();
      return;
    case C::kDelete:
      if (readOnly) {
        memo_.ReportRefusedEdit();
        return;
      }
      memo_.UserDelete();
      view_.ShowCaret();
      return;
    case C::kCut:
      if (readOnly) {
        memo_.ReportRefusedEdit();
        return;
      }
      memo_.CutToClipboard();
      view_.ShowCaret();
      return;
    case C::kPaste:
      if (readOnly) {
        memo_.ReportRefusedEdit();
        return;
      }
      memo_.PasteFromClipboard();
      view_.ShowCaret();
      return;
    case C::kUndo:
      if (readOnly) {
        memo_.ReportRefusedEdit();
        return;
      }
      memo_.Undo();
      view_.ShowCaret();
      return;
    case C::kSelectAll:
      memo_.SelectAll();
      view_.ShowCaret();
      view_.UserSelected();
      return;
    case C::kCopy:
      memo_.CopyToClipboard();
      return;
    case C::kContextMenu:
      view_.OpenContextMenu();
      return;
    case C::kFocusNext:
    case C::kFocusPrevious:
      view_.MoveFocus(command == C::kFocusNext);
      return;
  }
}

void MemoEditor::SelectionChanged() {
  // A vertical move stores its goal itself once MoveTo returns; any other selection change
  // invalidates it.
  if (!movingRows_) goalX_ = -1;
}

void MemoEditor::Type(std::string_view text) {
  // Tested before the read-only rule, so empty text reports no refused edit.
  if (text.empty()) return;
  if (memo_.ReadOnly()) {
    memo_.ReportRefusedEdit();
    return;
  }
  goalX_ = -1;
  memo_.UserInsert(text);
  view_.ShowCaret();
}

void MemoEditor::Press(std::size_t pos, bool extend) {
  goalX_ = -1;
  memo_.SetSelection(extend ? memo_.Anchor() : pos, pos);
  view_.ShowCaret();
}

// Keeps the anchor that the preceding Press set and moves only the caret end, so a drag may run
// backwards past the anchor.
void MemoEditor::Drag(std::size_t pos) {
  memo_.SetSelection(memo_.Anchor(), pos);
  view_.ShowCaret();
}

void MemoEditor::DoubleClick(std::size_t pos) {
  goalX_ = -1;
  const WordSpan word = WordAt(memo_, pos);
  // The anchor goes to the word's start and the caret to its end, so a following Shift+Right
  // extends to the right.
  memo_.SetSelection(word.start, word.end);
  view_.ShowCaret();
  view_.UserSelected();
}

WordSpan WordAt(const DocumentMemo& memo, std::size_t pos) {
  const TextBuffer& b = memo.Buffer();
  pos = std::min(pos, b.Length());
  const std::size_t line = b.LineOfPosition(pos);
  const std::size_t start = b.LineStart(line);
  // Leaves out the two bytes of the CR LF that ends the line. The last line has no break and no
  // next line start, so it ends with the text.
  const std::size_t end = line < b.CountLF() ? b.LineStart(line + 1) - 2 : b.Length();
  if (end == start) return WordSpan{start, start};
  // A position at or past the line's end takes the last character before it: in "foo bar" with pos
  // 7, from becomes 6, and the run found is [4, 7). The outer max keeps from inside the line.
  std::size_t from = std::max(start, std::min(memo.CharStartAtOrBefore(pos), memo.PrevCharStart(end)));
  const WordClass kind = WordClassOf(b.At(from));
  std::size_t to = memo.NextCharStart(from);
  constexpr int kMaxSteps = 4096;  // a word is not a whole long line
  for (int steps = 0; from > start && steps < kMaxSteps; ++steps) {
    // Steps by whole characters, so the class is judged from a character's first byte.
    const std::size_t prev = memo.PrevCharStart(from);
    if (WordClassOf(b.At(prev)) != kind) break;
    from = prev;
  }
  for (int steps = 0; to < end && steps < kMaxSteps; ++steps) {
    if (WordClassOf(b.At(to)) != kind) break;
    to = memo.NextCharStart(to);
  }
  // The last step may carry to beyond the line's end; the min keeps the line break out of the
  // span.
  return WordSpan{from, std::min(to, end)};
}

}  // namespace tessaline
