// Pressing a key as the user does, for tests and benchmarks: the press and
// the release reach the control as the window system delivers them, through
// whatever looks at keys on the way (the application's handler of Esc while
// a long command runs, the control's own key handling). The key is handled
// before PressKey returns.
#pragma once

#include "platform/controls.h"

namespace tessaline {

enum class TKey { kEscape };

void PressKey(TControl& control, TKey key);

}  // namespace tessaline
