/*
 * Gives Qt's accessibility layer its own interfaces for list views that carry a marker property.
 * DescribeItemCount marks a combo box's view and drops the interface Qt holds for it, so that the
 * next query reaches ListFactory and gets a ListAccessible. That object makes an ItemAccessible
 * for a row when asked, registers it with Qt and keeps the id, so a row asked for again yields the
 * same object. Items hold a view pointer and a row number and read the model at each call.
 */
#include "platform/qt/list_accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QListView>
#include <QPointer>

#include <map>

namespace tessaline {
namespace {

// Dynamic property that marks a view for ListAccessible; ListFactory declines a view without it.
constexpr const char* kListProperty = "tessalineCountedList";

class ListAccessible;

// One item of the list, by its row.
class ItemAccessible final : public QAccessibleInterface {
 public:
  ItemAccessible(QAbstractItemView* view, int row) : view_(view), row_(row) {}
  // An item can outlast its row: with row_ 5 it is valid while the model has six rows or more.
  // text, rect and state test this before they ask the model.
  bool isValid() const override { return view_ != nullptr && view_->model() != nullptr && row_ < view_->model()->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ != nullptr ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return view_->model()->index(row_, 0).data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // visualRect answers in viewport coordinates, so the mapping to the screen starts from the
    // viewport, not from the view with its frame.
    const QRect r = view_->visualRect(view_->model()->index(row_, 0));
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!isValid()) return s;
    const QModelIndex index = view_->model()->index(row_, 0);
    s.selected = view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(index);
    s.focused = view_->currentIndex() == index && view_->hasFocus();
    s.invisible = !view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(index));
    return s;
  }
  int Row() const { return row_; }

 private:
  // Turns null when the view is destroyed, which isValid and window test for.
  QPointer<QAbstractItemView> view_;
  int row_;
};

// The list: its first kListedItems items are its children; child(row) answers
// for any row, so the view's events (which name rows) reach the right item.
class ListAccessible final : public QAccessibleWidget {
 public:
  explicit ListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~ListAccessible() override {
    // Registered interfaces belong to Qt's cache, so they are freed through their ids, not with
    // delete.
    for (const auto& [row, id] : items_) QAccessible::deleteAccessibleInterface(id);
  }
  QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget()); }
  int Rows() const { return View()->model() != nullptr ? View()->model()->rowCount() : 0; }
  int childCount() const override { return std::min(Rows(), kListedItems); }
  QAccessibleInterface* child(int index) const override {
    // The limit is Rows(), not childCount(): with 5000 rows childCount() says 1000, yet
    // child(4200) still answers.
    if (index < 0 || index >= Rows()) return nullptr;
    if (auto it = items_.find(index); it != items_.end()) return QAccessible::accessibleInterface(it->second);
    // Items are kept while few; a walk far down the list starts the store over.
    if (items_.size() >= 4 * static_cast<std::size_t>(kListedItems)) {
      // Reached at 4000 stored items. Deleting them ends the life of the item objects handed out
      // earlier.
      for (const auto& [row, id] : items_) QAccessible::deleteAccessibleInterface(id);
      items_.clear();
    }
    auto* item = new ItemAccessible(View(), index);
    items_[index] = QAccessible::registerAccessibleInterface(item);
    return item;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const ItemAccessible*>(child);
    return item != nullptr ? item->Row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = View()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = View()->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return CountText(Rows());
    return QAccessibleWidget::text(t);
  }
  static QString CountText(int rows) { return QStringLiteral(u"共 %1 项").arg(rows); }

 private:
  mutable std::map<int, QAccessible::Id> items_;
};

QAccessibleInterface* ListFactory(const QString&, QObject* object) {
  auto* view = qobject_cast<QAbstractItemView*>(object);
  // Null tells Qt to go on to the next factory.
  if (view == nullptr || !view->property(kListProperty).toBool()) return nullptr;
  return new ListAccessible(view);
}

}  // namespace

void InstallListAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(ListFactory);
    return true;
  }();
  (void)installed;
}

void DescribeItemCount(QComboBox* box) {
  InstallListAccessibility();
  QAbstractItemView* view = box->view();
  // The interface is dropped once per view, when it is first marked; later calls only refresh the
  // box's description.
  if (!view->property(kListProperty).toBool()) {
    view->setProperty(kListProperty, true);
    // An interface made before is dropped, so the next question gets ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
  }
  // The box's text is a snapshot taken here, so it has to be set again when the count changes; the
  // list computes its own at each question.
  box->setAccessibleDescription(ListAccessible::CountText(box->count()));
}

}  // namespace tessaline
