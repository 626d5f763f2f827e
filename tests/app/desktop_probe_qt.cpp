// The desktop probe on Qt: input through Qt's window-system entry (as the
// platform plugin delivers it, so popups, focus, enter and leave are Qt's
// own), the screen composed from what each shown window last painted.
#include "desktop_probe.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "platform/qt/qt_internal.h"

namespace tessaline::testing {

namespace {

// Key::Enter becomes Key_Return, the main Enter key, since Qt keeps Key_Enter for the keypad. A
// value outside the listed cases falls through to Key_unknown.
Qt::Key QtKey(Key key) {
  switch (key) {
    case Key::Tab: return Qt::Key_Tab;
    case Key::Enter: return Qt::Key_Return;
    case Key::Escape: return Qt::Key_Escape;
    case Key::Up: return Qt::Key_Up;
    case Key::Down: return Qt::Key_Down;
    case Key::A: return Qt::Key_A;
    case Key::Apps: return Qt::Key_Menu;
    case Key::F10: return Qt::Key_F10;
  }
  return Qt::Key_unknown;
}

// Each bit is tested by itself, so kShiftKey | kCtrlKey gives ShiftModifier | ControlModifier, and
// bits other than these three are ignored.
Qt::KeyboardModifiers QtModifiers(unsigned modifiers) {
  Qt::KeyboardModifiers m;
  if (modifiers & kShiftKey) m |= Qt::ShiftModifier;
  if (modifiers & kCtrlKey) m |= Qt::ControlModifier;
  if (modifiers & kAltKey) m |= Qt::AltModifier;
  return m;
}

Qt::MouseButton QtButton(TMouseButton button) {
  switch (button) {
    case TMouseButton::mbLeft: return Qt::LeftButton;
    case TMouseButton::mbRight: return Qt::RightButton;
    case TMouseButton::mbMiddle: return Qt::MiddleButton;
  }
  return Qt::LeftButton;
}

// Popups and tooltips stand above the other windows.
bool OnTop(const QWindow* w) {
  const Qt::WindowType type = w->type();
  return type == Qt::Popup || type == Qt::ToolTip || (w->flags() & Qt::WindowStaysOnTopHint);
}

// The shown top-level windows, the lowest first.
std::vector<QWindow*> StackedWindows() {
  std::vector<QWindow*> windows;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->isVisible() && w->type() != Qt::Desktop) windows.push_back(w);
  }
  // Only the two groups are ordered; the stable sort keeps Qt's list order inside each. A list of
  // popup, A, B becomes A, B, popup.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const QWindow* a, const QWindow* b) { return !OnTop(a) && OnTop(b); });
  return windows;
}

// Searches from the top down, so a popup wins over the form beneath it. QWindow::geometry() leaves
// out the frame, so a point on a title bar does not count as inside that window. Null when no
// window holds the point.
QWindow* WindowAt(QPoint p) {
  const std::vector<QWindow*> windows = StackedWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->geometry().contains(p)) return *it;
  }
  return nullptr;
}

// Kept between calls by MoveMouse, Click and DoubleClick. The QPointer turns null when its window
// is destroyed, so a popup closed since the last call is not sent a leave event through a dangling
// pointer.
QPointer<QWindow> g_underMouse;

// The window under the point gets the event; the one the pointer left is told.
QWindow* EnterWindowAt(QPoint p) {
  QWindow* w = WindowAt(p);
  if (g_underMouse && g_underMouse != w) {
    QEvent leave(QEvent::Leave);
    // sendEvent delivers at once, so the old window has handled the leave before the caller sends
    // the move to the new one.
    QCoreApplication::sendEvent(g_underMouse.data(), &leave);
  }
  // May store null: moving to an empty spot still sends the leave, and the next call then has no
  // window to tell.
  g_underMouse = w;
  return w;
}

}  // namespace

void PressKey(Key key, unsigned modifiers) {
  QWindow* window = QGuiApplication::focusWindow();
  // Without a focus window, the top-level window of the focused widget takes the key. Its
  // windowHandle() can still be null, and the key is then dropped.
  if (window == nullptr && QApplication::focusWidget() != nullptr) {
    window = QApplication::focusWidget()->window()->windowHandle();
  }
  if (window == nullptr) return;
  QTest::keyClick(window, QtKey(key), QtModifiers(modifiers));
  QApplication::processEvents();
}

void MoveMouse(TPoint screen) {
  const QPoint p(screen.x, screen.y);
  // QTest takes positions relative to the window, hence the mapping from screen coordinates.
  if (QWindow* w = EnterWindowAt(p)) QTest::mouseMove(w, w->mapFromGlobal(p));
  QApplication::processEvents();
}

void Click(TPoint screen, TMouseButton button) {
  const QPoint p(screen.x, screen.y);
  if (QWindow* w = EnterWindowAt(p)) {
    // The move goes first, so the window sees the pointer arrive before the button goes down.
    QTest::mouseMove(w, w->mapFromGlobal(p));
    QTest::mouseClick(w, QtButton(button), Qt::NoModifier, w->mapFromGlobal(p));
  }
  QApplication::processEvents();
}

void DoubleClick(TPoint screen) {
  const QPoint p(screen.x, screen.y);
  if (QWindow* w = EnterWindowAt(p)) {
    QTest::mouseMove(w, w->mapFromGlobal(p));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, w->mapFromGlobal(p));
  }
  QApplication::processEvents();
}

TRect ScreenArea() {
  const QRect r = QGuiApplication::primaryScreen()->geometry();
  // QRect::right() and bottom() name the last pixel inside, while TRect's edges lie one past it: a
  // screen 1920 wide starting at 0 has right() 1919 and gives 1920.
  return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

TRect WorkArea() {
  const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
  return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

int OwnProcessId() { return static_cast<int>(QCoreApplication::applicationPid()); }

FrameOffers FrameOffersOf(const TForm& form) {
  const QWidget* w = form.Handle()->widget;
  const Qt::WindowFlags flags = w->windowFlags();
  // Without CustomizeWindowHint a window gets every button.
  const bool custom = flags.testFlag(Qt::CustomizeWindowHint);
  FrameOffers offers;
  // With CustomizeWindowHint and WindowCloseButtonHint alone, close is true while minimize and
  // maximize are false.
  offers.close = !custom || flags.testFlag(Qt::WindowCloseButtonHint);
  offers.minimize = !custom || flags.testFlag(Qt::WindowMinimizeButtonHint);
  offers.maximize = !custom || flags.testFlag(Qt::WindowMaximizeButtonHint);
  // A window fixed in one direction only still counts as resizable, because the sizes differ in
  // the other.
  offers.resize = w->minimumSize() != w->maximumSize();
  return offers;
}

TRect FrameRect(const TForm& form) {
  const QRect r = form.Handle()->widget->frameGeometry();
  return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

ScreenPixels GrabScreen(const TRect& area) {
  ScreenPixels out;
  const QRect want(area.left, area.top, area.right - area.left, area.bottom - area.top);
  if (want.isEmpty()) return out;
  // What each window last painted (its backing store), placed where it
  // stands, the lowest first; a shaped window covers only its shape.
  QImage screen(want.size(), QImage::Format_RGB32);
  // Pixels that no window covers stay black.
  screen.fill(Qt::black);
  QPainter painter(&screen);
  for (QWindow* w : StackedWindows()) {
    const QRect g = w->geometry();
    if (!g.intersects(want)) continue;
    const QPixmap painted = w->screen()->grabWindow(w->winId(), 0, 0, g.width(), g.height());
    if (painted.isNull()) continue;
    painter.save();
    // A window at (300, 200) in an area starting at (250, 150) is drawn at (50, 50); what sticks
    // out of the area is cut off by the image's edges.
    painter.translate(g.topLeft() - want.topLeft());
    const QWidget* widget = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() == w) widget = top;
    }
    // An empty mask means no shape was set, so the window is drawn whole. The mask is in the
    // widget's own coordinates, so the clip has to be set after the translation.
    if (widget != nullptr && !widget->mask().isEmpty()) painter.setClipRegion(widget->mask());
    painter.drawPixmap(QPoint(0, 0), painted);
    // Drops this window's translation and clip, which would otherwise carry over to the next one.
    painter.restore();
  }
  painter.end();
  out.area = area;
  out.colors.reserve(static_cast<std::size_t>(want.width() * want.height()));
  // Row by row from the top, so pixel (x, y) of the area lands at index y * width + x.
  for (int y = 0; y < want.height(); ++y) {
    for (int x = 0; x < want.width(); ++x) {
      const QRgb c = screen.pixel(x, y);
      out.colors.push_back(RGB(qRed(c), qGreen(c), qBlue(c)));
    }
  }
  return out;
}

}  // namespace tessaline::testing
