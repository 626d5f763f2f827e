/*
 * Answers questions about a balloon in screen coordinates, from its window's geometry and the
 * window-local tip, shape and picture.
 */
#include "platform/balloon_probe.h"

#include <QColor>

#include "platform/qt/balloon_internal.h"

namespace tessaline {

TPoint BalloonStemTip(const TBalloonTip& tip) {
  const QPoint p = BalloonWindowView::Geometry(tip).topLeft() + BalloonWindowView::TipLocal(tip);
  return TPoint{p.x(), p.y()};
}

int BalloonPaintCount(const TBalloonTip& tip) { return BalloonWindowView::PaintCount(tip); }

std::optional<TColor> BalloonDrawnPixel(const TBalloonTip& tip, TPoint screen) {
  if (!tip.Showing()) return std::nullopt;
  // With the window's corner at (100, 200), screen point (116, 200) becomes local (16, 0).
  const QPoint local = QPoint(screen.x, screen.y) - BalloonWindowView::Geometry(tip).topLeft();
  if (!BalloonWindowView::Shape(tip).contains(local)) return std::nullopt;
  // Painted afresh into an image, so the paint count stays unchanged and windows covering the
  // balloon don't matter.
  const QImage image = BalloonWindowView::Render(tip);
  if (!image.rect().contains(local)) return std::nullopt;
  const QColor c = QColor::fromRgba(image.pixel(local));
  if (c.alpha() == 0) return std::nullopt;
  return RGB(c.red(), c.green(), c.blue());
}

}  // namespace tessaline
