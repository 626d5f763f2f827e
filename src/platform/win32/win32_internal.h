// The Win32 side of the platform layer, shared by its own .cpp files only:
// the control handle (one window), the text conversion between the system
// code page and UTF-16, fonts.
#pragma once

#include "platform/win32/win32_api.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/native_window.h"
#include "platform/types.h"

namespace tessaline {

// One window behind a control or a form. The window's GWLP_USERDATA points
// back here, so that messages find their control.
struct ControlHandle {
  ControlHandle() = default;
  ~ControlHandle();
  ControlHandle(const ControlHandle&) = delete;
  ControlHandle& operator=(const ControlHandle&) = delete;

  HWND hwnd = nullptr;
  WNDPROC baseProc = nullptr;  // the class's own procedure of a subclassed control
  TForm* form = nullptr;       // for a form's window, until the form goes
  unsigned focusWays = 0;      // native::FocusWays
  HFONT font = nullptr;        // owned; the control's own font or the form's
  bool ownFont = false;        // a control's own font; else it shows its form's
  TColor textColor = 0;
  HBRUSH background = nullptr;  // owned; a form's colour
  bool hasColor = false;
  HCURSOR cursor = nullptr;     // null: the class's arrow
  // A label: it paints only its text over what its form paints beneath it
  // (WS_EX_TRANSPARENT keeps the form painting there, a hollow brush from
  // WM_CTLCOLORSTATIC keeps the control from filling its rectangle), so
  // labels that overlap never wipe out each other's text.
  bool seeThrough = false;
  // WM_COMMAND notifications (BN_CLICKED, CBN_DROPDOWN, ...) the parent received for this window.
  std::function<void(UINT code)> onCommand;
  // What a control keeps beside its window (the memo's view state).
  std::shared_ptr<void> state;
  // Messages of a subclassed control before its class sees them; true: handled.
  std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)> onMessage;
};

ControlHandle* HandleOf(HWND hwnd);
// A child window of the form's client area of `className`, subclassed so that
// onMessage sees its messages.
ControlHandlePtr MakeChildWindow(TForm* parent, const wchar_t* className, DWORD style, DWORD exStyle = 0);
// The form's window, or null.
HWND WindowOf(TForm* form);

// The message-only window of the window thread (timers, queued handlers),
// and the queued handler it runs for TApplication::Queue.
HWND QueueWindow();
inline constexpr UINT kQueuedHandlerMessage = WM_APP + 1;
// Posted to an edit box or a combo box whose input was cut at its limit
// (EN_MAXTEXT): OnMaxText runs once the edit is done.
inline constexpr UINT kMaxTextMessage = WM_APP + 2;
void RunQueuedHandler(LPARAM handler);

// Bytes of the system code page (every control's text) <-> UTF-16,
// losslessly (core/codepage.h); the same for another code page (a document's).
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);
std::wstring Wide(std::string_view text, int codePage);
std::string Narrow(std::wstring_view text, int codePage);
std::wstring WindowText(HWND hwnd);
// `text` cut to `limit` UTF-16 units (0: no limit), never between the two
// halves of a surrogate pair: what an edit with that limit takes.
std::wstring CutToLimit(std::wstring text, int limit);
std::string WindowTextBytes(HWND hwnd);

// A GDI font for a TFont (the caller owns it).
HFONT MakeFont(const TFont& font);
// The memo's tab stop in pixels for the font selected into `dc`.
int TabStopOf(HDC dc);
LOGFONTW LogFontOf(const TFont& font);
TFont FontOf(const LOGFONTW& font, TColor color);

// Shift state bits the program's mouse handlers know (as on every platform).
inline constexpr TShiftState kShiftShift = 1, kShiftAlt = 2, kShiftCtrl = 4, kShiftLeft = 8,
                             kShiftRight = 16, kShiftMiddle = 32, kShiftDouble = 64;
TShiftState ShiftStateOf(WPARAM mouseKeys);

template <class Owner>
void RaiseNotify(Owner* owner, TNotifyEvent Owner::*event) {
  if (owner == nullptr || !(owner->*event)) return;
  RunHandler([owner, event] { (owner->*event)(owner); });
}

}  // namespace tessaline
