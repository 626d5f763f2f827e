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
  TFont shownFont;             // what `font` was made from (own or the form's)
  int characterExtra = 0;      // CharacterExtraOf(shownFont), device pixels
  // The place and size the program last gave, in designed pixels, to put the
  // window there again at another DPI.
  TRect designed;
  bool placed = false;
  TColor textColor = 0;
  HBRUSH background = nullptr;  // owned; a form's colour
  bool hasColor = false;
  HCURSOR cursor = nullptr;     // null: the class's arrow
  // A label: it paints its whole rectangle itself, the form's background and
  // the text of every label that overlaps it (the form's two dashed rules
  // run under the status labels), so a repaint never leaves an old text
  // behind and never wipes out a neighbour's (PaintLabel, controls.cpp).
  bool isLabel = false;
  // WM_COMMAND notifications (BN_CLICKED, CBN_DROPDOWN, ...) the parent received for this window.
  std::function<void(UINT code)> onCommand;
  // WM_DRAWITEM the parent received for this owner-drawn window.
  std::function<void(const DRAWITEMSTRUCT& item)> onDrawItem;
  // What a control keeps beside its window (the memo's view state).
  std::shared_ptr<void> state;
  // A control that places its window its own way (a combo box, whose window
  // also holds its dropped list); null: the window takes the bounds as given.
  std::function<void(int left, int top, int width, int height)> setBounds;
  // Messages of a subclassed control before its class sees them; true: handled.
  std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)> onMessage;
};

ControlHandle* HandleOf(HWND hwnd);
// A child window of the form's client area of `className`, subclassed so that
// onMessage sees its messages.
ControlHandlePtr MakeChildWindow(TForm* parent, const wchar_t* className, DWORD style, DWORD exStyle = 0);
// The form's window, or null.
HWND WindowOf(TForm* form);
// Puts what the windows painted on the screen now, for a caller that blocks
// the window thread next (the balloon's sleep). Windows shows a paint at
// once; Wine's X11 driver shows it when the thread next finds its queue
// empty, which a look at the queue for a message that never comes gives.
// Nothing is taken from the queue.
void PresentPaintedWindows();
// Paints the place a control stood at (`before`, on screen) and stands at now
// again: the form beneath and every control over it (labels).
void RepaintAround(HWND hwnd, const RECT& before);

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

// The screen's scale: the window was designed at 96 dots per inch, and every
// place, size and font height the program gives is in those pixels; the
// window's own DPI (GetDpiForWindow where the system has it, else the
// screen's) turns them into the device's.
inline constexpr int kDesignDpi = 96;
int DpiOf(HWND hwnd);
int ToDevice(int designed, int dpi);
int ToDesigned(int device, int dpi);
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi);

// A GDI font for a TFont at a DPI (the caller owns it). The design's faces
// (font_substitutes.h) are drawn at the height that gives the designed
// advances, whichever face the system stands in for them.
HFONT MakeFont(const TFont& font, int dpi);
LOGFONTW LogFontOf(const TFont& font, int dpi);
// The spacing added after each character for the design's advances (a face
// drawn bold a pixel wider where its stand-in's bold is not).
int CharacterExtraOf(const TFont& font, int dpi);
// LogFontOf with the family the system actually draws where it stands in for
// the named face, as a font dialog must be given it to show that family.
LOGFONTW DrawnLogFont(const TFont& font, int dpi);
// Back from a LOGFONT at a DPI; the colour is given.
TFont FontOf(const LOGFONTW& font, TColor color, int dpi);
// The memo's tab stop in pixels for the font selected into `dc`.
int TabStopOf(HDC dc);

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
