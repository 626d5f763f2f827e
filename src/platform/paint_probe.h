// Painting on demand and seeing it happen, for benchmarks that must count
// what a change costs on screen. The window system paints when it gets round
// to it; these paint now, say how often a control was painted, and scroll a
// control sideways as the user drags its scroll bar.
#pragma once

#include "platform/controls.h"

namespace tessaline {

// Paints whatever of the control's window is due, and the control itself
// (the visible part of a scrolling control), synchronously. Nothing for a
// control that is not shown.
void PaintNow(TControl& control);

// How many times the control's surface (a scrolling control's viewport) has
// been painted since PaintCount was first asked about it; the first call
// starts the count at 0.
int PaintCount(TControl& control);

// The horizontal scroll bar of a scrolling control: its maximum in pixels
// (0 for a control without one), and moving it to `fraction` (0 to 1) of
// that maximum as the user drags the thumb.
int HorizontalScrollMaximum(TControl& control);
void ScrollHorizontally(TControl& control, double fraction);

// True when the memo's caret lies wholly inside the part of the memo that is
// shown (false for any other control).
bool CaretInView(TControl& memo);

}  // namespace tessaline
