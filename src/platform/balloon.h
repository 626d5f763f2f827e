// The tracking balloon tip: a borderless, topmost window with a rounded body
// and a stem, showing an optional icon, a bold title and a text, its stem tip
// standing exactly at a point given on the screen. It stands in for the
// tooltip window of the Windows common controls in tracking-balloon mode, and
// offers the same steps: create, make topmost, add the tool, set the title,
// set the track position, activate; destroying the object removes the window.
//
// The balloon never takes the focus and never activates itself; showing it
// paints it at once (see TrackActivate), so it is on screen even when the
// window thread blocks right after.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/types.h"

namespace tessaline {

class TControl;

// The program's own module instance: one value for the whole process.
using HINSTANCE = const void*;
HINSTANCE HInstance();

// Tool flags and title icons, with the values of the common controls.
inline constexpr std::uint32_t TTF_IDISHWND = 0x0001;  // the tool id is a window
inline constexpr std::uint32_t TTF_TRACK = 0x0020;     // shown only by tracking
inline constexpr std::int32_t TTI_NONE = 0;
inline constexpr std::int32_t TTI_INFO = 1;
inline constexpr std::int32_t TTI_WARNING = 2;
inline constexpr std::int32_t TTI_ERROR = 3;

// The size of the tool record in its 44-byte form (size field through the
// application value), the only form this balloon takes.
inline constexpr std::uint32_t kToolInfoSize = 44;

// The tool record. The owner window and the tool id identify the tool: the
// record given to TrackActivate must name the tool AddTool was given.
struct TToolInfo {
  std::uint32_t cbSize = 0;
  std::uint32_t uFlags = 0;
  const TControl* hwnd = nullptr;  // owner window
  std::uintptr_t uId = 0;          // tool id
  TRect rect;                      // unused by tracking tools
  HINSTANCE hinst = nullptr;
  std::string lpszText;            // in the system code page
  std::intptr_t lParam = 0;        // application value
};

class TBalloonTip {
 public:
  // Creates the (hidden) balloon window; null when it cannot be created:
  // no GUI application exists, or a test forced the failure.
  static std::unique_ptr<TBalloonTip> Create();
  // While set, every Create fails (for tests of the caller's failure path).
  static void SetCreateFailsForTesting(bool fail);

  // Destroys the window; the balloon vanishes with it.
  ~TBalloonTip();
  TBalloonTip(const TBalloonTip&) = delete;
  TBalloonTip& operator=(const TBalloonTip&) = delete;

  // Keeps the window above all others; it neither moves, resizes nor activates.
  void MakeTopmost();
  // Registers the tool. A record of another size is refused (false).
  bool AddTool(const TToolInfo& tool);
  // The icon beside the title (TTI_*; any other value shows none) and the
  // title in the system code page. An empty title shows neither.
  void SetTitle(std::int32_t icon, const std::string& title);
  // The point the stem points at: x in the low 16 bits, y in the high 16
  // bits, each a 16-bit two's-complement value (sign-extended here).
  void TrackPosition(std::uint32_t packedPoint);
  // Shows (true) or hides (false) the registered tool the record names; a
  // record naming no registered tool does nothing. Showing returns when the
  // balloon has been drawn on the screen.
  void TrackActivate(bool show, const TToolInfo& tool);

  // ---- what is on screen ----
  bool Showing() const;
  bool Topmost() const;
  bool Active() const;  // the window is the active one (it never should be)
  std::int32_t Icon() const;  // the icon as shown: TTI_NONE for a value outside 0..3
  std::string Title() const;
  std::string Text() const;   // the text of the shown tool
  TPoint TrackPoint() const;  // the unpacked track position
  TRect ScreenRect() const;   // the window's rectangle on screen
  // What it drew: balloon_probe.h.

  // The most recently created balloon still alive; null when none is.
  static TBalloonTip* Current();
  static int LiveCount();

 private:
  TBalloonTip();
  friend struct BalloonWindowView;  // for the test probe
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaline
