/*
 * Keeps clipboard text in one static string, empty at first; each set replaces it for every
 * BufferMemo.
 */
#include "core/buffer_memo.h"

namespace tessaline {

std::string& BufferClipboard() {
  static std::string clipboard;
  return clipboard;
}

void BufferMemo::SetClipboardText(const std::string& text) { BufferClipboard() = text; }

std::string BufferMemo::ClipboardText() { return BufferClipboard(); }

}  // namespace tessaline
