// TMemo: the window's multi-line edit. The document and the whole memo
// contract of core/memo.h are the core's DocumentMemo (the same code as every
// other memo, so the same contract suite passes), and what the keys and the
// mouse do is the core's MemoEditor (core/memo_editing.h); this class adds
// the system clipboard and the window that shows it (MemoView on Qt, the
// memo's own window on Win32), which only translates native input.
// The document is held in its own code page (DocumentMemo::CodePage); text
// crosses to the toolkit, converted from or into it, only at the clipboard,
// the keyboard, the input method and the paint.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/document_memo.h"
#include "core/memo_editing.h"
#include "platform/controls.h"

namespace tessaline {

class MemoView;

// The memo's context menu asked for from the keyboard: where it is to open,
// in screen coordinates.
using TContextPopupEvent = std::function<void(TObject* sender, TPoint screenPos)>;

class TMemo : public TControl, public DocumentMemo {
 public:
  TMemo(TForm* parent, std::string name);
  ~TMemo() override;

  void Clear() { SetText(""); }
  // Read-only refuses every edit of the user's (typing, Enter, Backspace,
  // Delete, cut, paste, undo, the input method: core/memo_editing.h); the
  // program's own calls still change the text.
  bool ReadOnly() const { return DocumentMemo::ReadOnly(); }
  void SetReadOnly(bool readOnly);
  // Kept for the commands that switch it; the view always paints buffered.
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }

  // Typing as the user does (tests, benchmarks): inserts at the caret, one
  // change per character, CR, LF or CR LF as the Enter key.
  void TypeText(const std::string& text);

  // A key pressed on the memo, as the keyboard presses it (tests): the
  // platform makes the native key event (press and release, with the
  // modifiers held) and delivers it the way the system delivers a key, the
  // window's own handling of keys (the dialog manager, shortcuts) included,
  // and lets what it causes run.
  void PressKey(MemoKey key, MemoModifiers modifiers = 0);

  // Where the menu asked for from the keyboard opens: below the caret's
  // left edge, kept inside the memo's text area, in screen coordinates.
  TPoint ContextMenuPoint() const;

  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  // The menu key or Shift+F10 on the memo, with ContextMenuPoint(). (The
  // right button is OnMouseDown's.)
  TContextPopupEvent OnContextPopup;
  // The change event is Memo::OnChange.

  // The widget (src/platform only).
  MemoView* View() const;

 protected:
  void SetClipboardText(const std::string& text) override;
  std::string ClipboardText() override;

 private:
  bool doubleBuffered_ = false;
};

}  // namespace tessaline
