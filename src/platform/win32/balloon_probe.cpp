// The balloon probe on the Win32 API: the stem's tip found in the shape the
// tooltip gave its window (its window region), the paints counted by the
// balloon's window, and the pixels read back from the screen.
#include "platform/balloon_probe.h"

#include "platform/win32/win32_internal.h"

#include "platform/win32/balloon_internal.h"

namespace tessaline {

namespace {

// Whether the window covers a pixel of its own (window coordinates): its
// shape when it has one, else its rectangle.
bool Covers(HWND hwnd, HRGN shape, int x, int y) {
  if (shape != nullptr) return PtInRegion(shape, x, y) != FALSE;
  RECT r{};
  GetWindowRect(hwnd, &r);
  return x >= 0 && y >= 0 && x < r.right - r.left && y < r.bottom - r.top;
}

// The window's shape (null: none, the whole rectangle); the caller frees it.
HRGN ShapeOf(HWND hwnd) {
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(hwnd, shape) == ERROR) {
    DeleteObject(shape);
    return nullptr;
  }
  return shape;
}

}  // namespace

TPoint BalloonStemTip(const TBalloonTip& tip) {
  HWND hwnd = BalloonWindowView::Window(tip);
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HRGN shape = ShapeOf(hwnd);
  // The stem ends above or below the body: the first row of the shape seen
  // from the top, and from the bottom, that covers anything; the stem's is
  // the narrower, and its tip the middle pixel of that row.
  TPoint best{r.left, r.top};
  int fewest = width + 1;
  for (const int step : {1, -1}) {
    for (int y = step > 0 ? 0 : height - 1; y >= 0 && y < height; y += step) {
      int first = -1, count = 0;
      for (int x = 0; x < width; ++x) {
        if (!Covers(hwnd, shape, x, y)) continue;
        if (first < 0) first = x;
        ++count;
      }
      if (count == 0) continue;
      if (count < fewest) {
        fewest = count;
        best = TPoint{r.left + first + (count - 1) / 2, r.top + y};
      }
      break;
    }
  }
  if (shape != nullptr) DeleteObject(shape);
  return best;
}

int BalloonPaintCount(const TBalloonTip& tip) { return BalloonWindowView::PaintCount(tip); }

std::optional<TColor> BalloonDrawnPixel(const TBalloonTip& tip, TPoint screen) {
  if (!tip.Showing()) return std::nullopt;
  HWND hwnd = BalloonWindowView::Window(tip);
  RECT r{};
  GetWindowRect(hwnd, &r);
  HRGN shape = ShapeOf(hwnd);
  const bool covered = Covers(hwnd, shape, screen.x - r.left, screen.y - r.top);
  if (shape != nullptr) DeleteObject(shape);
  if (!covered) return std::nullopt;
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, screen.x, screen.y);
  ReleaseDC(nullptr, dc);
  if (c == CLR_INVALID) return std::nullopt;
  return RGB(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace tessaline
