// What balloon_probe.cpp sees of a balloon's window (Win32 side; defined in
// balloon.cpp, where the window is).
#pragma once

#include "platform/win32/win32_api.h"

namespace tessaline {

class TBalloonTip;

struct BalloonWindowView {
  static HWND Window(const TBalloonTip& tip);
  static int PaintCount(const TBalloonTip& tip);
};

}  // namespace tessaline
