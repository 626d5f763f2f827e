// PressKey on Qt: the events are sent to the control's widget at once, as
// delivered events go: the application's event filters see them first.
#include "platform/key_probe.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/qt/qt_internal.h"

namespace tessaline {

void PressKey(TControl& control, TKey key) {
  if (control.Handle() == nullptr || control.Handle()->widget == nullptr) return;
  QWidget* widget = control.Handle()->widget;
  const int code = key == TKey::kEscape ? Qt::Key_Escape : Qt::Key_unknown;
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

}  // namespace tessaline
