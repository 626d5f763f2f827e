// The form on a top-level QWidget: its window (native_window.h) and what
// TForm does natively. The shared part is in control_common.cpp, the drops
// in file_drops.cpp.
#include "platform/controls.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include "platform/qt/file_drops.h"
#include "platform/native_window.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

namespace {

class FormWidget : public QWidget {
 public:
  // The drop target is a child of this widget and is deleted with it.
  explicit FormWidget(TForm* form) : QWidget(nullptr), owner(form), drops(new FileDropTarget(this)) {
    // CustomizeWindowHint drops the default title bar buttons, so only the ones named here are
    // asked for: no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    drops->form = form;
  }
  // The form, until it goes.
  TForm* owner;
  FileDropTarget* drops;

 protected:
  // The form decides whether its window may close. Once owner is null there is no form left to
  // ask, and the close goes through.
  void closeEvent(QCloseEvent* e) override {
    if (owner == nullptr || AnswerCloseRequest(*owner)) {
      e->accept();
    } else {
      e->ignore();
    }
  }
  void dragEnterEvent(QDragEnterEvent* e) override { drops->Drag(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { drops->Drag(e); }
  void dropEvent(QDropEvent* e) override { drops->Drop(e); }
};

// The cast is unchecked: it holds only for a handle made by NewFormWindow.
FormWidget* AsForm(const ControlHandle* h) { return static_cast<FormWidget*>(h->widget); }

// A form is a top-level window for assistive technology (a frame over
// AT-SPI, so that a screen reader names it by its caption when it becomes
// active); Qt would take a plain QWidget for a client area.
QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
  // FormWidget declares no Q_OBJECT, so Qt knows it by the class name of its base, QWidget. Plain
  // widgets come by the same name, and only the dynamic_cast tells them apart; null leaves them to
  // Qt's other factories.
  if (className != QLatin1String("QWidget")) return nullptr;
  auto* form = dynamic_cast<FormWidget*>(object);
  return form == nullptr ? nullptr : new QAccessibleWidget(form, QAccessible::Window);
}

}  // namespace

namespace native {

ControlHandlePtr NewFormWindow(TForm& form) {
  // The static runs the installation once, however many forms are made.
  static const bool accessible = [] {
    QAccessible::installFactory(FormAccessible);
    return true;
  }();
  (void)accessible;
  return MakeControlHandle(new FormWidget(&form));
}

void DestroyFormWindow(ControlHandlePtr& window) {
  FormWidget* w = AsForm(window.get());
  // The widget is fetched before the handle goes, since the handle is the way to it. Both links to
  // the form are cut first, so that an event arriving while the widget is torn down finds no form
  // to call.
  w->owner = nullptr;
  w->drops->form = nullptr;
  window.reset();
  delete w;
}

}  // namespace native

std::string TForm::Caption() const { return FromQString(handle_->widget->windowTitle()); }
void TForm::SetCaption(const std::string& caption) { handle_->widget->setWindowTitle(ToQString(caption)); }

void TForm::SetClientSize(int width, int height) {
  // A fixed size also keeps the user from resizing the window. Negative sizes count as 0.
  handle_->widget->setFixedSize(std::max(0, width), std::max(0, height));
}

int TForm::ClientWidth() const { return handle_->widget->width(); }
int TForm::ClientHeight() const { return handle_->widget->height(); }

void TForm::SetColor(TColor color) {
  QWidget* w = handle_->widget;
  // Changing a copy of the current palette keeps its other colors.
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(palette);
}

void TForm::CenterOnScreen() {
  QWidget* w = handle_->widget;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect available = screen->availableGeometry();
  // The frame counts too, so that the title bar is centered with the rest. An available area at
  // (0, 40) of 1920 by 1040 and a frame of 800 by 600 give x = 560 and y = 40 + 220 = 260.
  QSize size = w->frameGeometry().size();
  w->move(available.x() + (available.width() - size.width()) / 2,
          available.y() + (available.height() - size.height()) / 2);
}

// For a top-level widget, x and y are the corner of the frame, not of the client area, the same
// point that move sets in CenterOnScreen.
TPoint TForm::Position() const { return TPoint{handle_->widget->x(), handle_->widget->y()}; }

void TForm::DragAcceptFiles(bool accept) { AsForm(handle_.get())->drops->SetAccept(accept); }
bool TForm::AcceptsDroppedFiles() const { return handle_->widget->acceptDrops(); }

void TForm::SetIcon(const std::string& pngBytes) {
  QPixmap pixmap;
  // Bytes that do not decode as PNG leave the icon as it was.
  if (pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), static_cast<uint>(pngBytes.size()),
                          "PNG")) {
    handle_->widget->setWindowIcon(QIcon(pixmap));
  }
}

void TForm::Show() { handle_->widget->show(); }
bool TForm::Showing() const { return handle_->widget->isVisible(); }
// This goes through closeEvent, so the form can refuse and the window stays open.
void TForm::Close() { handle_->widget->close(); }

}  // namespace tessaline
