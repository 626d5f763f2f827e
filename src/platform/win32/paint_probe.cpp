// The paint probe on the Win32 API: painting now with UpdateWindow, paints
// counted in the control's own messages, the horizontal scroll bar's range,
// the caret read where the system caret stands.
#include "platform/paint_probe.h"

#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cmath>

#include "platform/memo_control.h"

namespace tessaline {

namespace {
constexpr wchar_t kCounterProperty[] = L"TessalinePaintCount";
}  // namespace

void PaintNow(TControl& control) {
  HWND hwnd = control.Handle()->hwnd;
  if (!IsWindowVisible(hwnd)) return;
  if (GetUpdateRect(hwnd, nullptr, FALSE)) {
    UpdateWindow(hwnd);
  } else {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

int PaintCount(TControl& control) {
  ControlHandle* h = control.Handle();
  auto count = static_cast<int*>(GetPropW(h->hwnd, kCounterProperty));
  if (count == nullptr) {
    // The counter goes with the window; the control's own messages run as before.
    count = new int(0);
    SetPropW(h->hwnd, kCounterProperty, count);
    auto before = h->onMessage;
    h->onMessage = [h, count, before](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
      if (message == WM_PAINT) ++*count;
      if (message == WM_NCDESTROY) delete static_cast<int*>(RemovePropW(h->hwnd, kCounterProperty));
      return before ? before(message, wParam, lParam, result) : false;
    };
  }
  return *count;
}

int HorizontalScrollMaximum(TControl& control) {
  HWND hwnd = control.Handle()->hwnd;
  if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_HSCROLL) == 0) return 0;
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, SB_HORZ, &info)) return 0;
  return std::max(0, info.nMax - static_cast<int>(info.nPage) + 1 - info.nMin);
}

void ScrollHorizontally(TControl& control, double fraction) {
  HWND hwnd = control.Handle()->hwnd;
  const int maximum = HorizontalScrollMaximum(control);
  const int value = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * maximum));
  // As a drag of the thumb: the bar moves, and the control follows its position.
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, value, 0};
  SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
  SendMessageW(hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, value), 0);
}

bool CaretInView(TControl& memo) {
  if (dynamic_cast<TMemo*>(&memo) == nullptr) return false;
  HWND hwnd = memo.Handle()->hwnd;
  // The memo places the system caret while it has the focus: it takes the
  // focus for the look and gives it back.
  HWND before = GetFocus();
  if (before != hwnd) SetFocus(hwnd);
  POINT caret{};
  const bool placed = GetCaretPos(&caret) != FALSE;
  if (before != hwnd) SetFocus(before);
  RECT client{};
  GetClientRect(hwnd, &client);
  return placed && caret.x >= client.left && caret.x < client.right && caret.y >= client.top &&
         caret.y < client.bottom;
}

}  // namespace tessaline
