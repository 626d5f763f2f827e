// The document memo's editing behaviour, one for every view: what each key
// and each mouse command does to a DocumentMemo laid out by a TextLayout.
//
// A view turns its native input into a MemoKey and the modifiers held (the
// Qt view a QKeyEvent, the Windows view WM_KEYDOWN / WM_CHAR /
// WM_SYSKEYDOWN) and hands it to MemoEditor::Key; a click, a drag or a
// double click it hit-tests to a byte position and hands to Press, Drag or
// DoubleClick. What the command then does is decided here, from one table
// (kMemoKeyBindings), so the ports cannot drift apart. The view is told only
// what it alone can do (MemoEditorView): how many rows it shows, scroll,
// bring the caret into view, open the context menu, move the focus.
//
// The read-only rule: a read-only memo refuses every edit of the user's
// (typing, Enter, Backspace, Delete, cut, paste, undo, what an input method
// commits, a middle-click paste); the caret moves, selections and copy still
// work. A command that walks the document holds it by making the memo
// read-only for as long as it runs (TForm1::DocumentHold), so this one rule
// also keeps a held document from changing under the command's feet, through
// whatever the user presses meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/document_memo.h"
#include "core/text_layout.h"

namespace tessaline {

// The keys the editing behaviour knows, whatever the keyboard and system.
// Keypad keys are their main keys (keypad Enter is kEnter).
enum class MemoKey : std::uint8_t {
  kNone,  // a key of no meaning here
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kEnter,
  kTab,
  kBackspace,
  kDelete,
  kInsert,
  kEscape,
  kMenu,  // the context-menu key (beside the right Ctrl)
  kF10,
  // A keyboard's own keys for these commands, where it has them.
  kCopy,
  kCut,
  kPaste,
  kUndo,
  // The letter keys, whatever the layout types with them.
  kA,
  kB,
  kC,
  kD,
  kE,
  kF,
  kG,
  kH,
  kI,
  kJ,
  kK,
  kL,
  kM,
  kN,
  kO,
  kP,
  kQ,
  kR,
  kS,
  kT,
  kU,
  kV,
  kW,
  kX,
  kY,
  kZ,
};

// The letter key of 'A'..'Z' (either case); kNone for anything else.
MemoKey MemoLetterKey(char32_t letter);

// Modifier bits held with a key. The views fold the other modifiers of their
// systems into these (Qt's Meta counts as Alt).
using MemoModifiers = unsigned;
inline constexpr MemoModifiers kMemoShift = 1;
inline constexpr MemoModifiers kMemoCtrl = 2;
inline constexpr MemoModifiers kMemoAlt = 4;

enum class MemoCommand : std::uint8_t {
  kNone,
  // Caret moves; with `extend` the anchor stays and the selection grows.
  kCharLeft,    // without extend, a selection collapses to its start instead
  kCharRight,   // ... to its end
  kWordLeft,
  kWordRight,
  kLineUp,      // up and down keep the x the first of them started from
  kLineDown,
  kPageUp,      // the view scrolls by a page, and the caret moves as many rows
  kPageDown,
  kLineStart,
  kLineEnd,     // before the line break
  kTextStart,
  kTextEnd,
  // The view scrolls one row; the caret stays where it is.
  kScrollUp,
  kScrollDown,
  // Edits (refused when read-only).
  kNewLine,     // CR LF
  kBackspace,   // the selection, or the character before the caret
  kDelete,      // the selection, or the character after the caret
  kCut,
  kPaste,
  kUndo,
  // Neither moves nor edits.
  kSelectAll,
  kCopy,
  kContextMenu,    // the memo's context menu, at the caret
  kFocusNext,      // the focus goes to the next control of the window's order
  kFocusPrevious,
};

// One row of the key table. A row with shiftExtends takes the key with and
// without Shift (Shift extends the selection); any other row takes exactly
// its modifiers.
struct MemoKeyBinding {
  MemoKey key;
  MemoModifiers modifiers;
  MemoCommand command;
  bool shiftExtends;
};

// The table, in no particular order (no key and modifiers appear twice).
std::span<const MemoKeyBinding> MemoKeyBindings();

struct MemoKeyCommand {
  MemoCommand command = MemoCommand::kNone;
  bool extend = false;
};
// What the key does (kNone: not an editing key; typed text is the view's to
// hand to MemoEditor::Type).
MemoKeyCommand CommandForKey(MemoKey key, MemoModifiers modifiers);

// True when the memo acts on the key itself, so the window must leave it to
// the memo (the Windows dialog manager must not take Enter for the default
// button); false for keys the window handles (Tab walks the controls).
bool MemoTakesKey(MemoKey key, MemoModifiers modifiers);

// What the editing behaviour asks of a view.
class MemoEditorView {
 public:
  virtual ~MemoEditorView() = default;
  // The whole rows the view shows (at least 1).
  virtual std::size_t VisibleRows() = 0;
  // Scrolls by `rows` (negative: up), clamped to the document; the caret stays.
  virtual void ScrollRows(std::int64_t rows) = 0;
  // Scrolls as little as needed to show the caret.
  virtual void ShowCaret() = 0;
  // Opens the memo's context menu at the caret.
  virtual void OpenContextMenu() = 0;
  // Gives the focus to the next (or previous) control of the window's order.
  virtual void MoveFocus(bool forward) = 0;
  // The user made a selection by keys or mouse (the X11 primary selection
  // offers it).
  virtual void UserSelected() {}
};

class MemoEditor {
 public:
  MemoEditor(DocumentMemo& memo, TextLayout& layout, MemoEditorView& view);
  MemoEditor(const MemoEditor&) = delete;
  MemoEditor& operator=(const MemoEditor&) = delete;

  // A key press: runs its command. False when the key is no editing key (the
  // view may then type its text or let the window have it).
  bool Key(MemoKey key, MemoModifiers modifiers);
  // Runs one command (extend: the Shift form of a move).
  void Run(MemoCommand command, bool extend = false);

  // Text the user typed, an input method committed or a middle click pasted,
  // in the system code page: replaces the selection. Refused when read-only.
  void Type(std::string_view text);

  // The mouse, at byte positions the view hit-tested: a left press puts the
  // caret there (extend: Shift held, the selection runs from the anchor to
  // there); a drag with the button held moves the caret end; a double click
  // selects the word there.
  void Press(std::size_t pos, bool extend);
  void Drag(std::size_t pos);
  void DoubleClick(std::size_t pos);

  // The rows a page move goes: one less than the view shows, at least 1.
  std::size_t PageRows() const;

  // To be called from DocumentMemo::OnSelectionChanged: a caret put anywhere
  // by anything but an up or down move (a command, a click, an edit) makes
  // the next up or down move start from the caret's own x.
  void SelectionChanged();

 private:
  void MoveTo(std::size_t caret, bool extend);
  void MoveRows(std::int64_t rows, bool extend);
  std::size_t CaretRow() const;

  DocumentMemo& memo_;
  TextLayout& layout_;
  MemoEditorView& view_;
  // The x that consecutive up and down moves keep, while the caret stands
  // where the last of them put it (goalCaret_); -1: none.
  std::int64_t goalX_ = -1;
  std::size_t goalCaret_ = 0;
  bool movingRows_ = false;  // inside an up or down move
};

// The word around pos on its line, as a double click selects it: a run of
// one class of characters (ASCII letters, digits, '_' and every non-ASCII
// character; blanks; other punctuation), at most 4096 characters each way;
// [start, end) within the line, empty on an empty line.
struct WordSpan {
  std::size_t start;
  std::size_t end;
};
WordSpan WordAt(const DocumentMemo& memo, std::size_t pos);

}  // namespace tessaline
