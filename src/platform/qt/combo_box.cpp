// The combo box on QComboBox: a plain string list, or the numbered list made
// row by row when shown.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <limits>

#include "platform/application.h"
#include "platform/combo_probe.h"
#include "platform/controls.h"
#include "platform/qt/list_accessibility.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

namespace {

// Rows of the drop-down list at least `height` pixels high (never clipping the font).
class ItemHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int height = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (s.height() < height) s.setHeight(height);
    return s;
  }
};

// Every box's list drops below it, as a Windows combo box's does (some
// styles lay it over the box, the chosen item over the field).
class ListBelowStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

QStyle* ListBelow() {
  static ListBelowStyle* style = [] {
    auto* made = new ListBelowStyle();
    made->setParent(qApp);
    return made;
  }();
  return style;
}

// The list "", "1", "2", ... "last", made row by row when the view asks.
class NumberedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int last = 0;
  void SetLast(int value) {
    beginResetModel();
    last = value < 0 ? 0 : value;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : last + 1;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return index.row() == 0 ? QString() : QString::number(index.row());
  }
};

class ComboWidget : public QComboBox {
 public:
  ComboWidget(QWidget* parent, TComboBoxStyle s) : QComboBox(parent), style(s) {
    // QComboBox deletes a replaced model that it parents, so both models
    // belong to a holder of their own and live as long as the box.
    auto* models = new QObject(this);
    strings = new QStringListModel(models);
    numbered = new NumberedListModel(models);
    setModel(strings);
    delegate = new ItemHeightDelegate(this);
    setItemDelegate(delegate);
    // The size is the designed one; never measure a long list for a size hint.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    // The list shows eight items before it scrolls, as every box of the window does.
    setMaxVisibleItems(8);
    setStyle(ListBelow());
    if (s == TComboBoxStyle::csDropDown) {
      setEditable(true);
      setInsertPolicy(QComboBox::NoInsert);
      // The text stays as typed: no completion from the list.
      setCompleter(nullptr);
      lineEdit()->setMaxLength(std::numeric_limits<int>::max());
      // A cut paste or key is told once the edit is done (TEdit's way).
      QObject::connect(lineEdit(), &QLineEdit::inputRejected, this, [this] {
        if (lineEdit()->maxLength() == std::numeric_limits<int>::max()) return;
        QMetaObject::invokeMethod(this, [this] { RaiseNotify(owner, &TComboBox::OnMaxText); }, Qt::QueuedConnection);
      });
    }
    setCurrentIndex(-1);
  }
  TComboBox* owner = nullptr;
  TComboBoxStyle style;
  QStringListModel* strings;
  NumberedListModel* numbered;
  ItemHeightDelegate* delegate;
  int itemHeight = 13;

  // The list becomes `items` in one model reset.
  void ShowStrings(QStringList items) {
    strings->setStringList(std::move(items));
    if (model() != strings) setModel(strings);
    DescribeItemCount(this);
  }
  // The list becomes "", "1", ... "last".
  void ShowNumbers(int last) {
    numbered->SetLast(last);
    if (model() != numbered) setModel(numbered);
    DescribeItemCount(this);
  }
  // Back to the plain string list, keeping the items shown so far.
  void UseStringList() {
    if (model() == strings) return;
    QStringList items;
    items.reserve(numbered->rowCount());
    for (int row = 0; row < numbered->rowCount(); ++row) items.append(numbered->data(numbered->index(row), Qt::DisplayRole).toString());
    ShowStrings(std::move(items));
  }
  QString EditText() const { return isEditable() ? lineEdit()->text() : QString(); }

  void showPopup() override {
    RaiseNotify(owner, &TComboBox::OnDropDown);
    QComboBox::showPopup();
  }
};

// A change of the list keeps the typed text as it is and raises no event:
// the box's signals are blocked for the scope, and an editable box gets its
// text back at the end (Qt would show the text of whatever item is current).
class KeepTypedText {
 public:
  explicit KeepTypedText(ComboWidget* box) : box_(box), text_(box->EditText()), block_(box) {}
  ~KeepTypedText() {
    if (box_->isEditable()) box_->lineEdit()->setText(text_);
  }
  KeepTypedText(const KeepTypedText&) = delete;
  KeepTypedText& operator=(const KeepTypedText&) = delete;

 private:
  ComboWidget* box_;
  QString text_;
  QSignalBlocker block_;
};

ComboWidget* AsCombo(const ControlHandle* h) { return static_cast<ComboWidget*>(h->widget); }

}  // namespace

TComboBox::TComboBox(TForm* parent, std::string name, TComboBoxStyle style)
    : TControl(parent, std::move(name), MakeControlHandle(new ComboWidget(ClientWidget(parent), style))) {
  AsCombo(Handle())->owner = this;
}

TComboBoxStyle TComboBox::Style() const { return AsCombo(Handle())->style; }

std::string TComboBox::Text() const {
  auto* w = AsCombo(Handle());
  if (w->isEditable()) return FromQString(w->lineEdit()->text());
  int index = w->currentIndex();
  return index >= 0 ? FromQString(w->itemText(index)) : std::string();
}

void TComboBox::SetText(const std::string& text) {
  auto* w = AsCombo(Handle());
  QString t = ToQString(text);
  if (w->isEditable()) {
    w->lineEdit()->setText(t);
    return;
  }
  // The item of exactly that text, or none.
  w->setCurrentIndex(w->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TComboBox::Clear() {
  auto* w = AsCombo(Handle());
  w->ShowStrings(QStringList());
  w->setCurrentIndex(-1);
  if (w->isEditable()) w->lineEdit()->clear();
}

void TComboBox::AddItem(const std::string& item) {
  auto* w = AsCombo(Handle());
  // Adding keeps the selection and the text as they are (Qt would select the
  // first item added to an empty list).
  int index = w->currentIndex();
  const KeepTypedText keep(w);
  w->UseStringList();
  int row = w->strings->rowCount();
  w->strings->insertRows(row, 1);
  w->strings->setData(w->strings->index(row), ToQString(item));
  DescribeItemCount(w);
  w->setCurrentIndex(index);
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  auto* w = AsCombo(Handle());
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& item : items) list.append(ToQString(item));
  const bool hadCurrent = w->currentIndex() >= 0;
  const QString current = hadCurrent ? w->itemText(w->currentIndex()) : QString();
  const KeepTypedText keep(w);
  w->ShowStrings(std::move(list));
  if (w->isEditable()) {
    w->setCurrentIndex(-1);
  } else {
    w->setCurrentIndex(hadCurrent ? w->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1);
  }
}

void TComboBox::SetNumberedItems(int last) {
  auto* w = AsCombo(Handle());
  const KeepTypedText keep(w);
  w->ShowNumbers(last);
  w->setCurrentIndex(-1);
}

int TComboBox::ItemCount() const { return AsCombo(Handle())->count(); }

std::string TComboBox::Item(int index) const {
  auto* w = AsCombo(Handle());
  if (index < 0 || index >= w->count()) return std::string();
  return FromQString(w->itemText(index));
}

int TComboBox::ItemIndex() const { return AsCombo(Handle())->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  auto* w = AsCombo(Handle());
  if (index < 0 || index >= w->count()) {
    w->setCurrentIndex(-1);
    if (w->isEditable()) w->lineEdit()->clear();
  } else {
    w->setCurrentIndex(index);
  }
}

int TComboBox::ItemHeight() const { return AsCombo(Handle())->itemHeight; }

void TComboBox::SetItemHeight(int height) {
  auto* w = AsCombo(Handle());
  w->itemHeight = height;
  w->delegate->height = height;
}

int TComboBox::MaxLength() const {
  auto* w = AsCombo(Handle());
  return w->isEditable() ? MaxLengthOf(*w->lineEdit()) : 0;
}

void TComboBox::SetMaxLength(int length) {
  auto* w = AsCombo(Handle());
  if (w->isEditable()) SetMaxLengthOf(*w->lineEdit(), length);
}

void TComboBox::PasteFromClipboard() {
  auto* w = AsCombo(Handle());
  if (w->isEditable()) w->lineEdit()->paste();
}

void TComboBox::DropDown() { AsCombo(Handle())->showPopup(); }

bool TComboBox::DroppedDown() const {
  auto* w = AsCombo(Handle());
  return w->view() != nullptr && w->view()->isVisible();
}

void TComboBox::CloseUp() { AsCombo(Handle())->hidePopup(); }

// ---- the open list on the screen (combo_probe.h) ----

namespace {
TRect ScreenRectOf(const QWidget* w, const QRect& local) {
  const QPoint topLeft = w->mapToGlobal(local.topLeft());
  return TRect{topLeft.x(), topLeft.y(), topLeft.x() + local.width(), topLeft.y() + local.height()};
}
}  // namespace

TRect DroppedListRect(const TComboBox& box) {
  auto* w = AsCombo(box.Handle());
  if (w->view() == nullptr || !w->view()->isVisible()) return TRect{};
  const QWidget* list = w->view()->window();
  return ScreenRectOf(list, list->rect());
}

TRect DroppedItemRect(const TComboBox& box, int index) {
  auto* w = AsCombo(box.Handle());
  QAbstractItemView* view = w->view();
  if (view == nullptr || !view->isVisible() || index < 0 || index >= w->count()) return TRect{};
  const QRect item = view->visualRect(w->model()->index(index, 0)) & view->viewport()->rect();
  if (item.isEmpty()) return TRect{};
  return ScreenRectOf(view->viewport(), item);
}

}  // namespace tessaline
