#include "platform/paint_probe.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QObject>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/qt/memo_view.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

namespace {

constexpr const char* kCounterName = "tessaline-paint-counter";

// Counts the paint events of the widget it watches; a child of that widget,
// so it goes with it.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) : QObject(watched) {
    setObjectName(QLatin1String(kCounterName));
    watched->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

QWidget* Widget(TControl& control) { return control.Handle() == nullptr ? nullptr : control.Handle()->widget; }

// The widget that receives the paint events: a scrolling control's viewport.
QWidget* Surface(TControl& control) {
  QWidget* widget = Widget(control);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
  return widget;
}

QScrollBar* HorizontalBar(TControl& control) {
  auto* area = qobject_cast<QAbstractScrollArea*>(Widget(control));
  return area == nullptr ? nullptr : area->horizontalScrollBar();
}

}  // namespace

void PaintNow(TControl& control) {
  QWidget* surface = Surface(control);
  if (surface == nullptr || !surface->isVisible()) return;
  // repaint() flushes every region of the window that is due, this one included.
  surface->repaint();
}

int PaintCount(TControl& control) {
  QWidget* surface = Surface(control);
  if (surface == nullptr) return 0;
  auto* counter = surface->findChild<PaintCounter*>(QLatin1String(kCounterName), Qt::FindDirectChildrenOnly);
  if (counter == nullptr) counter = new PaintCounter(surface);
  return counter->count;
}

int HorizontalScrollMaximum(TControl& control) {
  QScrollBar* bar = HorizontalBar(control);
  return bar == nullptr ? 0 : bar->maximum();
}

void ScrollHorizontally(TControl& control, double fraction) {
  QScrollBar* bar = HorizontalBar(control);
  if (bar == nullptr) return;
  const double f = std::clamp(fraction, 0.0, 1.0);
  const int value = bar->minimum() + static_cast<int>(std::lround(f * (bar->maximum() - bar->minimum())));
  bar->setSliderPosition(value);  // as a drag does: the slider moves, and the view follows
}

bool CaretInView(TControl& memo) {
  auto* view = qobject_cast<MemoView*>(Widget(memo));
  return view != nullptr && view->viewport()->geometry().contains(view->CaretRect());
}

}  // namespace tessaline
