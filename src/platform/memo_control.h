// TMemo: the window's multi-line edit, on QScintilla, following the memo
// contract of core/memo.h exactly (the same contract suite as BufferMemo).
// Scintilla holds UTF-8; TMemo converts at its edge (code-page bytes and
// positions <-> UTF-8 bytes and positions), losslessly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/memo.h"
#include "platform/controls.h"

namespace tessaline {

class TMemo : public TControl, public Memo {
 public:
  TMemo(TForm* parent, std::string name);
  ~TMemo() override;

  // Memo contract.
  std::string Text() const override;
  void SetText(const std::string& text) override;
  int LineCount() const override;
  std::string Line(int index) const override;
  void SetLine(int index, const std::string& line) override;
  int SelStart() const override;
  void SetSelStart(int position) override;
  int SelLength() const override;
  void SetSelLength(int length) override;
  std::string SelText() const override;
  void SetSelText(const std::string& text) override;
  void SelectAll() override;
  void ReplaceSel(const std::string& text, bool undoable) override;
  int LineFromChar(int position) const override;
  int LineIndex(int line) const override;
  int CaretLine() const override;
  int CaretColumn() const override;
  void Undo() override;
  bool CanUndo() const override;
  void ClearUndo() override;
  void CutToClipboard() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void ClearSelection() override;
  bool IsBlank() const override;
  std::vector<std::string> Lines() const override;
  std::vector<int> LineWidths() const override;

  void Clear() { SetText(""); }
  // Read-only refuses the user's edits (typing, cut, paste, delete); the
  // program's own calls above still change the text.
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  // Kept for the commands that switch it; Scintilla always paints buffered.
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }

  // Typing as the user does (tests, benchmarks): inserts at the caret.
  void TypeText(const std::string& text);

  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  // The change event is Memo::OnChange.

 private:
  bool doubleBuffered_ = false;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessaline
