// The popup menu on QMenu.
#include "platform/menus.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPoint>

#include "platform/application.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

void TMenuItem::Click() {
  if (OnClick) RunHandler([this] { OnClick(this); });
}

TPopupMenu::TPopupMenu(TForm* owner)
    : owner_(owner), handle_(MakeControlHandle(new QMenu(ClientWidget(owner)))) {}

// The form's widget is the menu's QObject parent and may delete it first; the handle's pointer is
// then null and nothing is deleted twice. Otherwise the handle goes first, which ends its watch on
// the widget, so the pointer is copied out before the reset.
TPopupMenu::~TPopupMenu() {
  if (handle_ != nullptr && handle_->widget != nullptr) {
    QWidget* w = handle_->widget;
    handle_.reset();
    delete w;
  }
}

TMenuItem* TPopupMenu::Add(std::string name, std::string caption) {
  auto item = std::make_unique<TMenuItem>(std::move(name), std::move(caption));
  TMenuItem* raw = item.get();
  items_.push_back(std::move(item));
  if (auto* menu = static_cast<QMenu*>(handle_->widget)) {
    if (raw->Caption() == "-") {
      menu->addSeparator();
    } else {
      // "&X" marks the accelerator, as Qt reads it too.
      QAction* action = menu->addAction(ToQString(raw->Caption()));
      // Capturing raw is sound because items_ holds each item by unique_ptr, so its address stays
      // put as the list grows. The actions die with the menu in the destructor's body, before
      // items_ is released.
      QObject::connect(action, &QAction::triggered, action, [raw] { raw->Click(); });
    }
  }
  return raw;
}

void TPopupMenu::Popup(int x, int y) {
  lastPopup_ = TPoint{x, y};
  if (auto* menu = static_cast<QMenu*>(handle_->widget)) menu->popup(QPoint(x, y));
}

bool TPopupMenu::IsOpen() const {
  return handle_->widget != nullptr && handle_->widget->isVisible();
}

void TPopupMenu::CloseMenu() {
  if (handle_->widget != nullptr) handle_->widget->hide();
}

TPoint MouseCursorPos() {
  QPoint p = QCursor::pos();
  return TPoint{p.x(), p.y()};
}

}  // namespace tessaline
