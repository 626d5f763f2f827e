// BufferMemo: a memo held in memory, for tests and for work without a window.
// It is the shared document model (DocumentMemo) with a process-wide string
// for its clipboard (BufferClipboard()), so it follows the contract of
// memo.h exactly as the window's memo does.
#pragma once

#include <string>

#include "core/document_memo.h"

namespace tessaline {

std::string& BufferClipboard();

class BufferMemo : public DocumentMemo {
 public:
  BufferMemo() = default;
  explicit BufferMemo(const std::string& text) : DocumentMemo(text) {}

 protected:
  void SetClipboardText(const std::string& text) override;
  std::string ClipboardText() override;
};

}  // namespace tessaline
