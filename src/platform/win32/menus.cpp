// The popup menu on a Win32 popup menu (TrackPopupMenuEx): "&X" marks the
// accelerator, as Windows reads it; "-" is a separator. Popup returns once
// the menu has closed, as the native menu does, and runs the chosen item.
#include "platform/menus.h"

#include "platform/win32/win32_internal.h"

namespace tessaline {

namespace {
bool g_menuOpen = false;
}  // namespace

void TMenuItem::Click() {
  if (OnClick) RunHandler([this] { OnClick(this); });
}

TPopupMenu::TPopupMenu(TForm* owner) : owner_(owner), handle_(new ControlHandle) {
  handle_->hwnd = reinterpret_cast<HWND>(::CreatePopupMenu());
}

TPopupMenu::~TPopupMenu() { DestroyMenu(reinterpret_cast<HMENU>(handle_->hwnd)); }

TMenuItem* TPopupMenu::Add(std::string name, std::string caption) {
  auto item = std::make_unique<TMenuItem>(std::move(name), std::move(caption));
  TMenuItem* raw = item.get();
  items_.push_back(std::move(item));
  HMENU menu = reinterpret_cast<HMENU>(handle_->hwnd);
  const UINT id = static_cast<UINT>(items_.size());  // 1-based: 0 is "nothing chosen"
  if (raw->Caption() == "-") {
    AppendMenuW(menu, MF_SEPARATOR, id, nullptr);
  } else {
    AppendMenuW(menu, MF_STRING, id, Wide(raw->Caption()).c_str());
  }
  return raw;
}

void TPopupMenu::Popup(int x, int y) {
  lastPopup_ = TPoint{x, y};
  HWND owner = WindowOf(owner_);
  if (owner == nullptr) return;
  // The menu's owner must be the foreground window, or the menu would not
  // close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  g_menuOpen = true;
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(reinterpret_cast<HMENU>(handle_->hwnd),
                                                         TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, x, y,
                                                         owner, nullptr));
  g_menuOpen = false;
  PostMessageW(owner, WM_NULL, 0, 0);
  if (chosen >= 1 && chosen <= items_.size()) items_[chosen - 1]->Click();
}

bool TPopupMenu::IsOpen() const { return g_menuOpen; }

void TPopupMenu::CloseMenu() {
  if (g_menuOpen) EndMenu();
}

TPoint MouseCursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return TPoint{p.x, p.y};
}

}  // namespace tessaline
