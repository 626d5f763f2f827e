// What balloon_probe.cpp sees of a balloon's window (Qt side; defined in
// balloon.cpp, where the window is).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

namespace tessaline {

class TBalloonTip;

struct BalloonWindowView {
  static QRect Geometry(const TBalloonTip& tip);  // on screen
  static QPoint TipLocal(const TBalloonTip& tip);  // the stem's tip in the window
  static QRegion Shape(const TBalloonTip& tip);   // the pixels the window covers
  static QImage Render(const TBalloonTip& tip);   // the window as it paints
  static int PaintCount(const TBalloonTip& tip);
};

}  // namespace tessaline
