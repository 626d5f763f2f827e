// BufferMemo: a memo held in memory, for tests and for work without a window.
// It follows the contract of memo.h exactly; its clipboard is a process-wide
// string (BufferClipboard()).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/memo.h"

namespace tessaline {

std::string& BufferClipboard();

class BufferMemo : public Memo {
 public:
  BufferMemo();
  explicit BufferMemo(const std::string& text);
  ~BufferMemo() override;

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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessaline
