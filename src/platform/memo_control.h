// TMemo: the window's multi-line edit. The document and the whole memo
// contract of core/memo.h are the core's DocumentMemo (the same code as every
// other memo, so the same contract suite passes); this class adds the
// system clipboard and the widget that shows it (MemoView, memo_view.h).
// The document is held in its own code page (DocumentMemo::CodePage); text
// crosses to Qt, converted from or into it, only at the clipboard, the
// keyboard, the input method and the paint.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/document_memo.h"
#include "platform/controls.h"

namespace tessaline {

class MemoView;

class TMemo : public TControl, public DocumentMemo {
 public:
  TMemo(TForm* parent, std::string name);
  ~TMemo() override;

  void Clear() { SetText(""); }
  // Read-only refuses the user's edits (typing, cut, paste, delete); the
  // program's own calls still change the text.
  bool ReadOnly() const { return DocumentMemo::ReadOnly(); }
  void SetReadOnly(bool readOnly);
  // Kept for the commands that switch it; the view always paints buffered.
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }

  // Typing as the user does (tests, benchmarks): inserts at the caret, one
  // change per character, CR, LF or CR LF as the Enter key.
  void TypeText(const std::string& text);

  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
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
