// The dialog objects (through the seam) and the clipboard (CF_UNICODETEXT).
#include "platform/dialogs.h"

#include "platform/win32/win32_internal.h"

#include "core/codepage.h"

#include <cstring>

namespace tessaline {

namespace {
// The clipboard opens for a moment at a time; another program may hold it.
bool OpenTheClipboard() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(5);
  }
  return false;
}
}  // namespace

void ClipboardSetText(const std::string& text) { ClipboardSetText(text, SystemCodePage()); }

std::string ClipboardText() { return ClipboardText(SystemCodePage()); }

void ClipboardSetText(const std::string& text, int codePage) {
  const std::wstring wide = Wide(text, codePage);
  if (!OpenTheClipboard()) return;
  EmptyClipboard();
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  }
  CloseClipboard();
}

std::string ClipboardText(int codePage) {
  if (!OpenTheClipboard()) return std::string();
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Narrow(wide, codePage);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace tessaline
