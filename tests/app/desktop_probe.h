// What the window tests do and see through the desktop itself, the same on
// every port: keys and the mouse as a person gives them (through the window
// system's own input path, so that focus, popups, hover and leave behave as
// they do for a user), the pixels the screen shows, the screen's areas, and
// running the event loop for a while. One implementation per port:
// desktop_probe_qt.cpp, desktop_probe_win32.cpp.
//
//   ShowForm();
//   Click(CentreOf(form->Buttonopentxt->ScreenRect()));
//   const ScreenPixels row = GrabSettled(form->Label5->ScreenRect());
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/types.h"

namespace tessaline::testing {

// Keys by their Windows virtual-key codes (the Qt side maps them).
enum class Key : int {
  Tab = 0x09,
  Enter = 0x0D,
  Escape = 0x1B,
  Up = 0x26,
  Down = 0x28,
  A = 0x41,
  Apps = 0x5D,  // the menu key
  F10 = 0x79,
};
enum KeyModifier : unsigned { kNoModifier = 0, kShiftKey = 1, kCtrlKey = 2, kAltKey = 4 };

// Presses and releases `key` with `modifiers` held, as typed, to the window
// that has the focus, then runs the events that caused.
void PressKey(Key key, unsigned modifiers = kNoModifier);

// The pointer moved to a screen pixel, a click and a double click there.
void MoveMouse(TPoint screen);
void Click(TPoint screen, TMouseButton button = TMouseButton::mbLeft);
void DoubleClick(TPoint screen);

// The primary screen, and its part where windows go (without task bars).
TRect ScreenArea();
TRect WorkArea();
int OwnProcessId();
// The form's window on screen with its frame and caption (what centring places).
TRect FrameRect(const TForm& form);
// What the window's title bar and frame offer the user, as the window asks
// the window system for them.
struct FrameOffers {
  bool close = false;
  bool minimize = false;
  bool maximize = false;
  bool resize = false;  // by dragging the frame
  friend bool operator==(const FrameOffers&, const FrameOffers&) = default;
};
FrameOffers FrameOffersOf(const TForm& form);

// What the screen shows of a rectangle, row by row (0x00BBGGRR).
struct ScreenPixels {
  TRect area;
  std::vector<TColor> colors;
  int Width() const { return area.right - area.left; }
  int Height() const { return area.bottom - area.top; }
  bool Empty() const { return colors.empty(); }
  // x, y from the area's top-left.
  TColor At(int x, int y) const { return colors[static_cast<std::size_t>(y * Width() + x)]; }
  friend bool operator==(const ScreenPixels&, const ScreenPixels&) = default;
};
inline void PrintTo(const ScreenPixels& p, std::ostream* os) {
  *os << p.Width() << " x " << p.Height() << " pixels at " << p.area.left << ", " << p.area.top;
}
// How many pixels differ between two pictures of the same size (-1 for
// pictures of different sizes), wherever they were taken.
inline int DifferentPixels(const ScreenPixels& a, const ScreenPixels& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.colors.size() != b.colors.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.colors.size(); ++i) n += a.colors[i] != b.colors[i] ? 1 : 0;
  return n;
}
// The screen as it is now; empty where it cannot be read. Runs no events.
ScreenPixels GrabScreen(const TRect& area);

// Runs the events that come in for `milliseconds`.
inline void RunEventsFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    Application->ProcessAllMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
  Application->ProcessAllMessages();
}

// Runs events until `done` answers true, at most `milliseconds`; what `done` answered last.
inline bool RunEventsUntil(const std::function<bool()>& done, int milliseconds = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  Application->ProcessAllMessages();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Application->ProcessAllMessages();
  }
  return true;
}

// The screen once it shows what the windows last painted: some windows
// systems (Wine's X11 driver) put a paint on the screen a moment after it is
// made, so the area is read until two looks 60 ms apart agree (at most 3 s).
inline ScreenPixels GrabSettled(const TRect& area) {
  ScreenPixels last = GrabScreen(area);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    RunEventsFor(60);
    ScreenPixels now = GrabScreen(area);
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

// ---- small helpers over the above ----

inline TPoint CentreOf(const TRect& r) { return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Pixels darker than the middle grey (text on the white window).
inline bool IsDark(TColor c) {
  return static_cast<int>(c & 0xFF) + static_cast<int>((c >> 8) & 0xFF) + static_cast<int>((c >> 16) & 0xFF) < 384;
}
inline int CountPixels(const ScreenPixels& pixels, const std::function<bool(TColor)>& which) {
  int n = 0;
  for (TColor c : pixels.colors) n += which(c) ? 1 : 0;
  return n;
}

}  // namespace tessaline::testing
