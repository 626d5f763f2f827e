// The desktop probe on the Win32 API: input as the hardware gives it
// (SendInput, so it goes through the system's input queue, the focus, the
// dialog manager and mouse tracking), the screen read back with BitBlt.
#include "platform/win32/win32_api.h"

#include "desktop_probe.h"
#include "platform/win32/win32_internal.h"

#include <vector>

namespace tessaline::testing {

namespace {

void Send(std::vector<INPUT>& inputs) {
  if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT KeyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
  if (vk == VK_APPS || vk == VK_UP || vk == VK_DOWN) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  return in;
}

// The pointer to a pixel of the primary screen (absolute units run 0..65535).
INPUT MoveInput(TPoint p) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Rounded up, so that the system's way back to pixels gives the pixel itself.
  in.mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65536 + width - 1) / width);
  in.mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65536 + height - 1) / height);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return in;
}

// A button pressed or let go at a pixel: the event carries its place, so
// that the system never takes it for where an earlier event left the pointer.
INPUT ButtonInput(TMouseButton button, bool up, TPoint at) {
  INPUT in = MoveInput(at);
  switch (button) {
    case TMouseButton::mbLeft: in.mi.dwFlags |= up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN; break;
    case TMouseButton::mbRight: in.mi.dwFlags |= up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN; break;
    case TMouseButton::mbMiddle: in.mi.dwFlags |= up ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_MIDDLEDOWN; break;
  }
  return in;
}

// The input reaches the window thread's queue at once; what it causes
// (mouse tracking, the characters TranslateMessage makes) comes a moment later.
void Settle() { RunEventsFor(40); }
// Under Wine a move of the pointer comes back from the X server a while
// later as a second movement to the same place; it is let in before the
// test goes on.
void SettleMouse() { RunEventsFor(120); }

// Under Wine the pointer's position comes from the X server, which follows
// the input a moment later: waited for, so that what asks for the position
// next (mouse tracking) finds the pointer where the input put it.
void AwaitPointerAt(TPoint p) {
  const auto there = [p] {
    POINT now{};
    return GetCursorPos(&now) && now.x == p.x && now.y == p.y;
  };
  if (RunEventsUntil(there, 500)) return;
  SetCursorPos(p.x, p.y);  // as the hardware would have put it
  RunEventsUntil(there, 500);
}

}  // namespace

void PressKey(Key key, unsigned modifiers) {
  std::vector<INPUT> inputs;
  if (modifiers & kShiftKey) inputs.push_back(KeyInput(VK_SHIFT, false));
  if (modifiers & kCtrlKey) inputs.push_back(KeyInput(VK_CONTROL, false));
  if (modifiers & kAltKey) inputs.push_back(KeyInput(VK_MENU, false));
  inputs.push_back(KeyInput(static_cast<WORD>(key), false));
  inputs.push_back(KeyInput(static_cast<WORD>(key), true));
  if (modifiers & kAltKey) inputs.push_back(KeyInput(VK_MENU, true));
  if (modifiers & kCtrlKey) inputs.push_back(KeyInput(VK_CONTROL, true));
  if (modifiers & kShiftKey) inputs.push_back(KeyInput(VK_SHIFT, true));
  Send(inputs);
  Settle();
}

void MoveMouse(TPoint screen) {
  std::vector<INPUT> inputs{MoveInput(screen)};
  Send(inputs);
  AwaitPointerAt(screen);
  SettleMouse();
}

void Click(TPoint screen, TMouseButton button) {
  MoveMouse(screen);
  std::vector<INPUT> inputs{ButtonInput(button, false, screen), ButtonInput(button, true, screen)};
  Send(inputs);
  Settle();
}

void DoubleClick(TPoint screen) {
  MoveMouse(screen);
  std::vector<INPUT> inputs{ButtonInput(TMouseButton::mbLeft, false, screen),
                            ButtonInput(TMouseButton::mbLeft, true, screen),
                            ButtonInput(TMouseButton::mbLeft, false, screen),
                            ButtonInput(TMouseButton::mbLeft, true, screen)};
  Send(inputs);
  Settle();
}

TRect ScreenArea() { return TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

TRect WorkArea() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return TRect{work.left, work.top, work.right, work.bottom};
}

int OwnProcessId() { return static_cast<int>(GetCurrentProcessId()); }

FrameOffers FrameOffersOf(const TForm& form) {
  const LONG_PTR style = GetWindowLongPtrW(form.Handle()->hwnd, GWL_STYLE);
  FrameOffers offers;
  offers.close = (style & WS_SYSMENU) != 0;
  offers.minimize = (style & WS_MINIMIZEBOX) != 0;
  offers.maximize = (style & WS_MAXIMIZEBOX) != 0;
  offers.resize = (style & WS_THICKFRAME) != 0;
  return offers;
}

TRect FrameRect(const TForm& form) {
  RECT r{};
  GetWindowRect(form.Handle()->hwnd, &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

ScreenPixels GrabScreen(const TRect& area) {
  ScreenPixels out;
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return out;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT)) {
      GdiFlush();
      const auto* pixel = static_cast<const DWORD*>(bits);
      out.area = area;
      out.colors.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int i = 0; i < width * height; ++i) {
        const DWORD c = pixel[i];  // 0x00RRGGBB
        out.colors.push_back(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
      }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace tessaline::testing
