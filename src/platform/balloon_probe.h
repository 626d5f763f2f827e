// Seeing what the balloon tip drew, for tests, as paint_probe.h does for the
// controls: the screen pixel at the tip of the stem, how often the balloon
// has been painted, and the colour it drew at a screen pixel.
#pragma once

#include <optional>

#include "platform/balloon.h"
#include "platform/types.h"

namespace tessaline {

// The screen pixel at the tip of the stem.
TPoint BalloonStemTip(const TBalloonTip& tip);
// How often the balloon has been painted since it was created.
int BalloonPaintCount(const TBalloonTip& tip);
// The colour the balloon draws at a screen pixel (0x00BBGGRR); none where the
// balloon does not cover it (outside its shape, or hidden).
std::optional<TColor> BalloonDrawnPixel(const TBalloonTip& tip, TPoint screen);

}  // namespace tessaline
