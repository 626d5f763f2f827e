// PressKey on Win32: the key's messages are posted to the control's window
// and the queue is run, so they pass the message loop's own handling (Esc
// while a long command runs, the dialog manager) as the user's keys do.
#include "platform/key_probe.h"

#include "platform/application.h"
#include "platform/win32/win32_internal.h"

namespace tessaline {

void PressKey(TControl& control, TKey key) {
  if (control.Handle() == nullptr || control.Handle()->hwnd == nullptr) return;
  const WPARAM code = key == TKey::kEscape ? VK_ESCAPE : 0;
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(code), MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(control.Handle()->hwnd, WM_KEYDOWN, code, scan | 1);
  PostMessageW(control.Handle()->hwnd, WM_KEYUP, code, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  if (Application != nullptr) Application->ProcessAllMessages();
}

}  // namespace tessaline
