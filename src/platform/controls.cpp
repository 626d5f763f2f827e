// The controls and the form on Qt widgets.
#include "platform/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <limits>

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/qt_internal.h"

namespace tessaline {

namespace {

// Null stands both for a missing handle and for a handle without a widget, so callers test a
// single pointer.
QWidget* W(const ControlHandle* h) { return h != nullptr ? h->widget : nullptr; }

// ---- widgets ------------------------------------------------------------------

class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {
    // Captions are shown as they stand. QLabel's default would guess at rich text and interpret a
    // caption containing tags.
    setTextFormat(Qt::PlainText);
    // Without tracking, Qt reports moves only while a button is held, and OnMouseMove would miss
    // plain hovering.
    setMouseTracking(true);
    setAutoFillBackground(false);  // the form's background shows through
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // Set by the TLabel constructor once the widget exists. It is null until then, so the event
  // overrides test it.
  TLabel* owner = nullptr;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    QLabel::mouseMoveEvent(e);
    // The closure gets its own copies of the owner, shift state and point, so it depends on
    // neither the event nor this widget while the handler runs.
    if (owner != nullptr && owner->OnMouseMove) {
      TLabel* o = owner;
      QPoint p = e->position().toPoint();
      TShiftState s = ShiftStateOf(e->modifiers(), e->buttons());
      RunHandler([o, s, p] { o->OnMouseMove(o, s, p.x(), p.y()); });
    }
  }
  void leaveEvent(QEvent* e) override {
    QLabel::leaveEvent(e);
    if (owner != nullptr && owner->OnMouseLeave) {
      TLabel* o = owner;
      RunHandler([o] { o->OnMouseLeave(o); });
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QLabel::mouseDoubleClickEvent(e);
    if (owner != nullptr && owner->OnDblClick) {
      TLabel* o = owner;
      RunHandler([o] { o->OnDblClick(o); });
    }
  }
};

class EditWidget : public QLineEdit {
 public:
  explicit EditWidget(QWidget* parent) : QLineEdit(parent) {
    // An edit box holds any length, as its Windows counterpart without a limit.
    setMaxLength(std::numeric_limits<int>::max());
  }
  TEdit* owner = nullptr;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // The base class goes first, so the double-clicked word is already selected when OnDblClick
    // reads the box.
    QLineEdit::mouseDoubleClickEvent(e);
    if (owner != nullptr && owner->OnDblClick) {
      TEdit* o = owner;
      RunHandler([o] { o->OnDblClick(o); });
    }
  }
};

// Rows of the drop-down list at least `height` pixels high (never clipping the font).
class ItemHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int height = 0;
  // The larger of the font's row height and the wanted one wins: with height 20 a 17-pixel row
  // becomes 20, with height 13 it stays 17. The initial 0 leaves the natural size.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (s.height() < height) s.setHeight(height);
    return s;
  }
};

// The list "", "1", "2", ... "last", made row by row when the view asks.
class NumberedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // The highest number in the list. Row 0 is the empty item, so a row's index equals its number
  // and there are last + 1 rows.
  int last = 0;
  // The reset pair tells the box and its view to drop what they know of the old rows. SetLast(3)
  // gives four rows, "", "1", "2" and "3"; a negative value counts as 0 and leaves just the empty
  // row.
  void SetLast(int value) {
    beginResetModel();
    last = value < 0 ? 0 : value;
    endResetModel();
  }
  // The list is flat: a valid parent is itself a row, and rows have no children.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : last + 1;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // An editable QComboBox reads item text through EditRole and a fixed one through DisplayRole,
    // so both roles have to give the same string.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return index.row() == 0 ? QString() : QString::number(index.row());
  }
};

// A combo box that switches between two models: a string list for explicit items and a computed
// one for numbers. TComboBox decides which is current, and code that changes items has to make the
// string list current first or as part of the change.
class ComboWidget : public QComboBox {
 public:
  ComboWidget(QWidget* parent, TComboBoxStyle s) : QComboBox(parent), style(s) {
    // QComboBox deletes a replaced model that it parents, so both models
    // belong to a holder of their own and live as long as the box.
    auto* models = new QObject(this);
    model = new QStringListModel(models);
    numbered = new NumberedListModel(models);
    setModel(model);
    delegate = new ItemHeightDelegate(this);
    setItemDelegate(delegate);
    // The size is the designed one; never measure a long list for a size hint.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The view measures one row and applies it to all, which keeps opening a very long numbered
    // list fast. It holds because every row goes through the same delegate height.
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    if (s == TComboBoxStyle::csDropDown) {
      // This creates the line edit, so it has to come before the completer and length settings
      // that act on it.
      setEditable(true);
      // Pressing Enter in the edit part does not add the typed text to the list.
      setInsertPolicy(QComboBox::NoInsert);
      // The text stays as typed: no completion from the list.
      setCompleter(nullptr);
      lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    }
    setCurrentIndex(-1);
  }
  TComboBox* owner = nullptr;
  TComboBoxStyle style;
  // This member hides QComboBox::model(). To learn which model is current, ask QComboBox::model()
  // with its qualifier and compare it with this pointer or with numbered.
  QStringListModel* model;
  NumberedListModel* numbered;
  // Back to the plain string list, keeping the items shown so far.
  void UseStringList() {
    // Nothing to do when the string list is already current, so AddItem can call this every time.
    if (QComboBox::model() == model) return;
    QStringList items;
    items.reserve(numbered->rowCount());
    // Each number becomes a real string here: after SetNumberedItems(1000) this copies 1001 items,
    // the cost the numbered model otherwise avoids.
    for (int row = 0; row < numbered->rowCount(); ++row) items.append(numbered->data(numbered->index(row), Qt::DisplayRole).toString());
    model->setStringList(std::move(items));
    // The list is filled before the switch, so the box sees it complete. setModel selects an item
    // by itself, which is why AddItem saves the index and text before calling this and restores
    // them afterwards.
    setModel(model);
  }
  ItemHeightDelegate* delegate;
  // The value ItemHeight reports. The delegate keeps its own height for measuring rows, and
  // SetItemHeight writes both.
  int itemHeight = 13;

  void showPopup() override {
    // The handler runs before the popup is built, so items it adds appear in this very opening.
    // Both a user's click and TComboBox::DropDown come through here.
    if (owner != nullptr && owner->OnDropDown) {
      TComboBox* o = owner;
      RunHandler([o] { o->OnDropDown(o); });
    }
    QComboBox::showPopup();
  }
};

class ImageWidget : public QLabel {
 public:
  explicit ImageWidget(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture starts stretched to the control; TImage::SetStretch turns this same flag on and
    // off.
    setScaledContents(true);
  }
};

// The dropped files as the file system names them, byte for byte: the raw
// percent-encoded "file:" addresses of the drop, decoded without going
// through a text encoding, so that no name is altered or cut.
std::vector<std::string> LocalFileNames(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  const QByteArray list = data->data(QStringLiteral("text/uri-list"));
  // Lines of a text/uri-list end in CR LF. Splitting at LF leaves the CR, which trimmed() removes;
  // lines starting with '#' are comments in that format.
  for (const QByteArray& rawLine : list.split('\n')) {
    QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // The scheme is compared on a lower-cased copy, because the line itself has to keep the case
    // of the file name.
    if (!line.toLower().startsWith("file:")) continue;
    QByteArray rest = line.mid(5);
    if (rest.startsWith("//")) {
      rest = rest.mid(2);
      qsizetype slash = rest.indexOf('/');
      // A host with no path after it names no file.
      if (slash < 0) continue;
      QByteArray host = rest.left(slash).toLower();
      if (!host.isEmpty() && host != "localhost") continue;  // another machine's file
      rest = rest.mid(slash);
    }
    // Query or fragment markers are percent-encoded in a file address.
    QByteArray path = QByteArray::fromPercentEncoding(rest);
    // Built from pointer and length, so the name's bytes are copied without looking for a
    // terminator.
    if (!path.isEmpty()) names.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
  }
  return names;
}

// The native top-level window behind a TForm. It turns Qt's close and drop events into calls on
// its owner, and its event filter catches file drags that would otherwise go to a child control.
class FormWidget : public QWidget {
 public:
  FormWidget() : QWidget(nullptr) {
    // CustomizeWindowHint switches off the default decorations, so just the listed ones remain:
    // title, system menu and close button, with no minimize or maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
  }
  // The TForm destructor sets this to null before deleting the widget, so late events no longer
  // reach a form being destroyed.
  TForm* owner = nullptr;

 protected:
  // Two handlers can keep the window open, asked in this order: OnCloseQuery by clearing canClose,
  // then OnClose by choosing caNone. OnClose is not called once the query has refused.
  void closeEvent(QCloseEvent* e) override {
    if (owner == nullptr) {
      e->accept();
      return;
    }
    TForm* form = owner;
    // Stays true when no query handler is set, so such a form closes freely.
    bool canClose = true;
    if (form->OnCloseQuery) {
      // A close query that fails keeps the window.
      if (!RunGuarded([form, &canClose] { form->OnCloseQuery(form, canClose); })) canClose = false;
    }
    if (!canClose) {
      e->ignore();
      return;
    }
    TCloseAction action = TCloseAction::caHide;
    // The handler writes action through a reference and the next line reads it, so RunHandler has
    // to finish the handler before it returns. With no handler the close goes ahead.
    if (form->OnClose) RunHandler([form, &action] { form->OnClose(form, action); });
    if (action == TCloseAction::caNone) {
      e->ignore();
      return;
    }
    e->accept();
    // Closing the main window ends the message loop.
    if (Application != nullptr && Application->MainForm() == form) Application->Terminate();
  }
  // Enter and move need the same answer: Qt sends moves after an accepted enter, and the latest
  // answer decides whether a drop is possible.
  void dragEnterEvent(QDragEnterEvent* e) override { TakeDrag(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { TakeDrag(e); }
  void dropEvent(QDropEvent* e) override { TakeDrop(e); }

 public:
  // Files dragged over any control of the window are the window's drop, as
  // with a window registered for dropped files: an edit box or the memo
  // does not take them as text. Other drags go their usual way.
  void SetAcceptFiles(bool accept) {
    // This flag also gates eventFilter and is what TForm::AcceptsDroppedFiles reports.
    setAcceptDrops(accept);
    if (accept) {
      // The filter sits on the application because a child that accepts drops gets the event
      // itself, before the form. Installing it again moves the existing filter, so repeated calls
      // do not stack.
      qApp->installEventFilter(this);
    } else {
      qApp->removeEventFilter(this);
    }
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    // An application filter sees the events of every widget in the program, so the cheap type test
    // comes first and lets nearly everything through.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The form's own events go to its overrides below the filter, and widgets of other windows are
    // left alone.
    if (w == nullptr || w == this || w->window() != this || !acceptDrops()) return false;
    // The enter and move events derive from QDropEvent, so the cast fits all three types tested
    // above.
    auto* drag = static_cast<QDropEvent*>(e);
    if (LocalFileNames(drag->mimeData()).empty()) return false;
    if (type == QEvent::Drop) {
      TakeDrop(drag);
    } else {
      TakeDrag(drag);
    }
    // The event stops here; otherwise the edit box under the pointer would also insert the file
    // address as text.
    return true;
  }

 private:
  static void TakeDrag(QDropEvent* e) {
    if (!LocalFileNames(e->mimeData()).empty()) {
      e->acceptProposedAction();
    } else {
      e->ignore();
    }
  }
  void TakeDrop(QDropEvent* e) {
    std::vector<std::string> names = LocalFileNames(e->mimeData());
    // Returning before the accept leaves the event unanswered when there is nothing to deliver or
    // no form to take it.
    if (names.empty() || owner == nullptr) return;
    e->acceptProposedAction();
    TForm* form = owner;
    // A captured value would be const inside this lambda, while WMDropFiles takes a mutable
    // reference. The shared pointer provides one and keeps the names alive as long as the closure.
    auto drop = std::make_shared<TDropFiles>(std::move(names));
    RunHandler([form, drop] { form->WMDropFiles(*drop); });
  }
};

// These casts are unchecked: each may be used only on the handle its own control class created. A
// null handle or widget passes through as null.
LabelWidget* AsLabel(const ControlHandle* h) { return static_cast<LabelWidget*>(W(h)); }
EditWidget* AsEdit(const ControlHandle* h) { return static_cast<EditWidget*>(W(h)); }
QPushButton* AsButton(const ControlHandle* h) { return static_cast<QPushButton*>(W(h)); }
ComboWidget* AsCombo(const ControlHandle* h) { return static_cast<ComboWidget*>(W(h)); }
ImageWidget* AsImage(const ControlHandle* h) { return static_cast<ImageWidget*>(W(h)); }
FormWidget* AsForm(const ControlHandle* h) { return static_cast<FormWidget*>(W(h)); }

// Called after each change of text, font or position. It does nothing unless autoSize is set, so
// it can be run over controls of any kind.
void FitLabel(ControlHandle* h) {
  if (h->widget != nullptr && h->autoSize) h->widget->adjustSize();
}

}  // namespace

// ---- TControl -----------------------------------------------------------------

TControl::TControl(TForm* parent, std::string name, std::unique_ptr<ControlHandle> handle)
    : parent_(parent), name_(std::move(name)), handle_(std::move(handle)) {
  if (QWidget* w = W(handle_.get())) {
    QWidget* client = ClientWidget(parent);
    if (client != nullptr && w->parentWidget() != client) w->setParent(client);
    // Remembered while the widget still has its natural policy, because hiding replaces that with
    // NoFocus and showing needs it back.
    handle_->focusPolicy = w->focusPolicy();
    // Qt keeps a child added to a window already on screen hidden until it is shown explicitly.
    // The call also makes Visible() true before the form itself appears.
    if (client != nullptr) w->setVisible(true);  // shown with its form
  }
  // Registration gives the form the controls it refits on a font change and deletes at its end, in
  // the order they were made.
  if (parent_ != nullptr && parent_->Handle() != nullptr) parent_->Handle()->controls.push_back(this);
}

TControl::~TControl() {
  // Unregistering comes first; the loop in the TForm destructor ends only because each deleted
  // control leaves this list.
  if (parent_ != nullptr && parent_->Handle() != nullptr) {
    auto& list = parent_->Handle()->controls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  if (handle_ != nullptr && handle_->widget != nullptr) {
    QWidget* w = handle_->widget;
    // The handle goes before the widget, so anything that asks this control during the delete
    // finds no widget instead of a half-destroyed one.
    handle_.reset();
    delete w;
  }
}

int TControl::Left() const { return W(handle_.get()) ? handle_->widget->x() : 0; }
int TControl::Top() const { return W(handle_.get()) ? handle_->widget->y() : 0; }
int TControl::Width() const { return W(handle_.get()) ? handle_->widget->width() : 0; }
int TControl::Height() const { return W(handle_.get()) ? handle_->widget->height() : 0; }

void TControl::SetBounds(int left, int top, int width, int height) {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return;
  // An auto-sized control takes just the position and ignores the width and height given. For the
  // others a negative size becomes 0, so a width of -5 asks for an empty one.
  if (handle_->autoSize) {
    w->move(left, top);
    FitLabel(handle_.get());
  } else {
    w->setGeometry(left, top, std::max(0, width), std::max(0, height));
  }
}

bool TControl::Visible() const {
  QWidget* w = W(handle_.get());
  // isHidden() is the control's own state. isVisible() would also be false while the form is not
  // yet shown.
  return w != nullptr && !w->isHidden();
}

// The focus policy is saved only on the change from shown to hidden. Saving it on a second hide
// would store NoFocus, and the control could never take the focus again after being shown.
void TControl::SetVisible(bool visible) {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return;
  if (visible) {
    w->setFocusPolicy(handle_->focusPolicy);
    w->setVisible(true);
  } else {
    // A hidden control takes no focus, from Tab or otherwise.
    if (!w->isHidden()) handle_->focusPolicy = w->focusPolicy();
    w->setFocusPolicy(Qt::NoFocus);
    // The focus is given up before hiding, since Qt passes the focus of a widget being hidden on
    // to the next one in the tab chain.
    if (w->hasFocus()) w->clearFocus();
    w->setVisible(false);
  }
}

bool TControl::Enabled() const {
  QWidget* w = W(handle_.get());
  // This attribute marks a widget disabled by its own SetEnabled(false). isEnabled() would also be
  // false because of a disabled parent.
  return w != nullptr && !w->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
  if (QWidget* w = W(handle_.get())) w->setEnabled(enabled);
}

void TControl::SetFocus() {
  QWidget* w = W(handle_.get());
  // The request is dropped, not postponed, for a hidden or disabled control.
  if (w == nullptr || w->isHidden() || !w->isEnabled()) return;
  w->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const {
  QWidget* w = W(handle_.get());
  return w != nullptr && w->hasFocus();
}

TFont TControl::Font() const {
  // The control's own font wins, then the form's, then a default TFont when there is no parent.
  if (handle_ != nullptr && handle_->font) return *handle_->font;
  return parent_ != nullptr ? parent_->Font() : TFont{};
}

void TControl::SetFont(const TFont& font) {
  if (handle_ == nullptr) return;
  handle_->font = font;
  ApplyFont(handle_->widget, font);
  // A new font changes the text's extent, so an auto-sized label has to be measured again after it
  // is applied.
  FitLabel(handle_.get());
}

TCursor TControl::Cursor() const { return handle_ != nullptr ? handle_->cursor : TCursor::crDefault; }

void TControl::SetCursor(TCursor cursor) {
  if (handle_ == nullptr) return;
  handle_->cursor = cursor;
  if (QWidget* w = handle_->widget) {
    if (cursor == TCursor::crHandPoint) {
      w->setCursor(Qt::PointingHandCursor);
    } else {
      // Every value other than crHandPoint falls back to the cursor inherited from the parent,
      // though Cursor() still returns the value that was set.
      w->unsetCursor();
    }
  }
}

TRect TControl::ScreenRect() const {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return {};
  QPoint p = w->mapToGlobal(QPoint(0, 0));
  // Right and bottom lie just past the last pixel: a control 100 wide at screen x 40 gives left 40
  // and right 140.
  return TRect{p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
}

// ---- TLabel -------------------------------------------------------------------

namespace {
std::unique_ptr<ControlHandle> NewLabel(TForm* parent) {
  auto h = MakeControlHandle(new LabelWidget(ClientWidget(parent)));
  // Set before the handle reaches the TControl constructor, so the label is auto-sized from its
  // first SetBounds on.
  h->autoSize = true;
  return h;
}
}  // namespace

TLabel::TLabel(TForm* parent, std::string name) : TControl(parent, std::move(name), NewLabel(parent)) {
  if (auto* w = AsLabel(Handle())) w->owner = this;
  FitLabel(Handle());
}

std::string TLabel::Caption() const {
  auto* w = AsLabel(Handle());
  return w != nullptr ? FromQString(w->text()) : std::string();
}

void TLabel::SetCaption(const std::string& caption) {
  if (auto* w = AsLabel(Handle())) {
    w->setText(ToQString(caption));
    FitLabel(Handle());
    NameFocusControl();
  }
}

// The focus control is the QLabel's buddy: Qt's accessibility reports the
// pair as label-for / labelled-by from it. The pointer is trusted only while
// the buddy is its widget, so a control deleted first reads back as null.
TControl* TLabel::FocusControl() const {
  auto* w = AsLabel(Handle());
  if (w == nullptr || focusControl_ == nullptr || w->buddy() == nullptr) return nullptr;
  return focusControl_;
}

void TLabel::SetFocusControl(TControl* control) {
  auto* w = AsLabel(Handle());
  if (w == nullptr) return;
  // Read through FocusControl() and not from the member, so a control deleted in the meantime
  // comes back as null and is not touched.
  TControl* previous = FocusControl();
  if (previous != nullptr && previous != control && W(previous->Handle()) != nullptr) {
    // The old control loses the name this label gave it. Setting the same control again skips
    // this, as its name is renewed below.
    W(previous->Handle())->setAccessibleName(QString());
  }
  focusControl_ = control;
  w->setBuddy(control != nullptr ? W(control->Handle()) : nullptr);
  NameFocusControl();
}

// A caption like "文件名：" or "↓列数设置↓" names its control "文件名",
// "列数设置": the colon and the arrows are drawn for the eye and would only be
// read out as symbols.
void TLabel::NameFocusControl() {
  TControl* control = FocusControl();
  QWidget* target = control != nullptr ? W(control->Handle()) : nullptr;
  auto* w = AsLabel(Handle());
  if (target == nullptr || w == nullptr) return;
  static const QString kDecoration = QStringLiteral(u"：:↓↑←→ \t\u3000");
  QString name = w->text();
  // Only the two ends are trimmed; a colon inside the caption stays. For "↓列数设置↓", six characters,
  // begin stops at 1 and end at 5, leaving the four in between. A caption of nothing but
  // decoration gives an empty name.
  qsizetype begin = 0, end = name.size();
  while (begin < end && kDecoration.contains(name[begin])) ++begin;
  while (end > begin && kDecoration.contains(name[end - 1])) --end;
  target->setAccessibleName(name.mid(begin, end - begin));
}

// ---- TEdit --------------------------------------------------------------------

TEdit::TEdit(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new EditWidget(ClientWidget(parent)))) {
  if (auto* w = AsEdit(Handle())) w->owner = this;
}

std::string TEdit::Text() const {
  auto* w = AsEdit(Handle());
  return w != nullptr ? FromQString(w->text()) : std::string();
}

void TEdit::SetText(const std::string& text) {
  if (auto* w = AsEdit(Handle())) w->setText(ToQString(text));
}

bool TEdit::ReadOnly() const {
  auto* w = AsEdit(Handle());
  return w != nullptr && w->isReadOnly();
}

void TEdit::SetReadOnly(bool readOnly) {
  if (auto* w = AsEdit(Handle())) w->setReadOnly(readOnly);
}

// ---- TButton ------------------------------------------------------------------

TButton::TButton(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new QPushButton(ClientWidget(parent)))) {
  if (auto* w = AsButton(Handle())) {
    w->setAutoDefault(false);
    // A hidden button takes no click, not even one made by program.
    QObject::connect(w, &QPushButton::clicked, w, [this] {
      // OnClick is looked up at each click, so it can be assigned or replaced after construction.
      if (Visible() && OnClick) RunHandler([this] { OnClick(this); });
    });
  }
}

std::string TButton::Caption() const {
  auto* w = AsButton(Handle());
  return w != nullptr ? FromQString(w->text()) : std::string();
}

void TButton::SetCaption(const std::string& caption) {
  if (auto* w = AsButton(Handle())) w->setText(ToQString(caption));
}

// Calls the handler directly, without the widget's clicked signal, and so repeats the enabled and
// visible tests itself.
void TButton::Click() {
  if (!Enabled() || !Visible()) return;
  if (OnClick) RunHandler([this] { OnClick(this); });
}

// ---- TComboBox ----------------------------------------------------------------

TComboBox::TComboBox(TForm* parent, std::string name, TComboBoxStyle style)
    : TControl(parent, std::move(name), MakeControlHandle(new ComboWidget(ClientWidget(parent), style))) {
  if (auto* w = AsCombo(Handle())) w->owner = this;
}

TComboBoxStyle TComboBox::Style() const {
  auto* w = AsCombo(Handle());
  return w != nullptr ? w->style : TComboBoxStyle::csDropDown;
}

std::string TComboBox::Text() const {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return std::string();
  // The edit part may hold typed text that matches no item, so it is read before the index is
  // considered.
  if (w->isEditable()) return FromQString(w->lineEdit()->text());
  int index = w->currentIndex();
  return index >= 0 ? FromQString(w->itemText(index)) : std::string();
}

void TComboBox::SetText(const std::string& text) {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return;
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
  if (w == nullptr) return;
  w->model->setStringList(QStringList());
  // The numbered model may be current here; later additions need the string list in place, already
  // emptied.
  if (w->QComboBox::model() != w->model) w->setModel(w->model);
  w->setCurrentIndex(-1);
  // Resetting the index does not remove typed text when no item was selected, so the edit part is
  // cleared as well.
  if (w->isEditable()) w->lineEdit()->clear();
}

void TComboBox::AddItem(const std::string& item) {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return;
  // Adding keeps the selection and the text as they are (Qt would select the
  // first item added to an empty list).
  int index = w->currentIndex();
  QString text = w->isEditable() ? w->lineEdit()->text() : QString();
  // Silences the box's own signals while selection and text pass through intermediate values. The
  // model is a separate object, so the box still hears about its new rows.
  const QSignalBlocker block(w);
  w->UseStringList();
  int row = w->model->rowCount();
  w->model->insertRows(row, 1);
  w->model->setData(w->model->index(row), ToQString(item));
  w->setCurrentIndex(index);
  // The text comes last, because setting the index overwrites the edit part with the item's text.
  if (w->isEditable()) w->lineEdit()->setText(text);
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return;
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& item : items) list.append(ToQString(item));
  QString text = w->isEditable() ? w->lineEdit()->text() : QString();
  // A fixed list keeps its selection by text, not by row: if "b" moves from row 1 to row 4, row 4
  // is selected afterwards, and if it is gone nothing is. This has to be read before the old list
  // is replaced.
  QString current = w->currentIndex() >= 0 ? w->itemText(w->currentIndex()) : QString();
  bool hadCurrent = w->currentIndex() >= 0;
  const QSignalBlocker block(w);
  w->model->setStringList(std::move(list));  // one model reset
  if (w->QComboBox::model() != w->model) w->setModel(w->model);
  if (w->isEditable()) {
    // An editable box gives up its item but keeps what stands in the edit part, whether or not the
    // new list contains it.
    w->setCurrentIndex(-1);
    w->lineEdit()->setText(text);
  } else {
    w->setCurrentIndex(hadCurrent ? w->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1);
  }
}

void TComboBox::SetNumberedItems(int last) {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return;
  QString text = w->isEditable() ? w->lineEdit()->text() : QString();
  const QSignalBlocker block(w);
  // The range is set before the switch, so the box never shows the numbers of an earlier call.
  // Both styles end with no item selected; an editable box keeps its text.
  w->numbered->SetLast(last);
  if (w->QComboBox::model() != w->numbered) w->setModel(w->numbered);
  w->setCurrentIndex(-1);
  if (w->isEditable()) w->lineEdit()->setText(text);
}

int TComboBox::ItemCount() const {
  auto* w = AsCombo(Handle());
  return w != nullptr ? w->count() : 0;
}

std::string TComboBox::Item(int index) const {
  auto* w = AsCombo(Handle());
  // An index outside the list gives an empty string, the same result as an item that is itself
  // empty.
  if (w == nullptr || index < 0 || index >= w->count()) return std::string();
  return FromQString(w->itemText(index));
}

int TComboBox::ItemIndex() const {
  auto* w = AsCombo(Handle());
  return w != nullptr ? w->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int index) {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return;
  // An index outside the list means no selection, and an editable box loses its text too, unlike
  // in SetItems.
  if (index < 0 || index >= w->count()) {
    w->setCurrentIndex(-1);
    if (w->isEditable()) w->lineEdit()->clear();
  } else {
    w->setCurrentIndex(index);
  }
}

int TComboBox::ItemHeight() const {
  auto* w = AsCombo(Handle());
  return w != nullptr ? w->itemHeight : 0;
}

void TComboBox::SetItemHeight(int height) {
  auto* w = AsCombo(Handle());
  if (w == nullptr) return;
  w->itemHeight = height;
  w->delegate->height = height;
}

void TComboBox::DropDown() {
  // Goes through the showPopup override, so OnDropDown runs just as it does for a user's click.
  if (auto* w = AsCombo(Handle())) w->showPopup();
}

bool TComboBox::DroppedDown() const {
  auto* w = AsCombo(Handle());
  return w != nullptr && w->view() != nullptr && w->view()->isVisible();
}

void TComboBox::CloseUp() {
  if (auto* w = AsCombo(Handle())) w->hidePopup();
}

// ---- TImage -------------------------------------------------------------------

TImage::TImage(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new ImageWidget(ClientWidget(parent)))) {}

void TImage::SetPicturePng(const std::string& pngBytes) {
  auto* w = AsImage(Handle());
  if (w == nullptr) return;
  QPixmap pixmap;
  pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), static_cast<uint>(pngBytes.size()),
                      "PNG");
  // Bytes that do not decode as PNG leave the pixmap null, and setting it empties the control
  // instead of keeping the old picture.
  w->setPixmap(pixmap);
}

bool TImage::Stretch() const {
  auto* w = AsImage(Handle());
  return w != nullptr && w->hasScaledContents();
}

void TImage::SetStretch(bool stretch) {
  if (auto* w = AsImage(Handle())) w->setScaledContents(stretch);
}

// ---- TForm --------------------------------------------------------------------

TForm::TForm() : handle_(MakeControlHandle(new FormWidget())) {
  auto* w = AsForm(handle_.get());
  w->owner = this;
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, Qt::white);
  w->setPalette(palette);
  // The window's font until the program sets one: "黑体" at 13 pixels, its
  // name in the code page.
  TFont font;
  font.Name = FromUtf8("黑体");
  // Stores the font as well as applying it, so controls without their own font have one to report
  // from the start.
  SetFont(font);
}

TForm::~TForm() {
  ForgetMainForm(this);
  // The controls still owned go with their form, first the last made.
  while (!handle_->controls.empty()) {
    TControl* c = handle_->controls.back();
    delete c;  // unregisters itself
  }
  if (auto* w = AsForm(handle_.get())) {
    w->owner = nullptr;
    QWidget* widget = handle_->widget;
    handle_.reset();
    delete widget;
  }
}

std::string TForm::Caption() const {
  QWidget* w = W(handle_.get());
  return w != nullptr ? FromQString(w->windowTitle()) : std::string();
}

void TForm::SetCaption(const std::string& caption) {
  if (QWidget* w = W(handle_.get())) w->setWindowTitle(ToQString(caption));
}

void TForm::SetClientSize(int width, int height) {
  // A fixed size sets minimum and maximum alike, which is what stops the user from resizing the
  // window. The title bar and frame are not included.
  if (QWidget* w = W(handle_.get())) w->setFixedSize(std::max(0, width), std::max(0, height));
}

int TForm::ClientWidth() const {
  QWidget* w = W(handle_.get());
  return w != nullptr ? w->width() : 0;
}

int TForm::ClientHeight() const {
  QWidget* w = W(handle_.get());
  return w != nullptr ? w->height() : 0;
}

void TForm::SetColor(TColor color) {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return;
  QPalette palette = w->palette();
  // Replaces one role in a copy of the current palette, so the other colours stay as they are.
  palette.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(palette);
}

void TForm::SetFont(const TFont& font) {
  handle_->formFont = font;
  ApplyFont(handle_->widget, font);  // Qt hands it on to children without their own
  // Labels that inherit the font change their extent with it and are fitted again; controls
  // without auto-size are passed over.
  for (TControl* c : handle_->controls) FitLabel(c->Handle());
}

TFont TForm::Font() const { return handle_->formFont; }

void TForm::CenterOnScreen() {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect available = screen->availableGeometry();
  // The frame counts here, and the available area leaves out task bars. An 800 by 600 window in an
  // area of 1920 by 1040 at the origin goes to (560, 220).
  QSize size = w->frameGeometry().size();
  w->move(available.x() + (available.width() - size.width()) / 2,
          available.y() + (available.height() - size.height()) / 2);
}

TPoint TForm::Position() const {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return {};
  return TPoint{w->x(), w->y()};
}

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
  std::vector<QWidget*> chain;
  for (TControl* c : controls) {
    QWidget* w = c != nullptr ? W(c->Handle()) : nullptr;
    if (w == nullptr) continue;
    // Every control in the order takes Tab while shown; Qt orders only
    // widgets that take focus, so the hidden ones join the chain too and are
    // taken out of the walk afterwards.
    if ((c->Handle()->focusPolicy & Qt::TabFocus) == 0) c->Handle()->focusPolicy = Qt::StrongFocus;
    // Applied to hidden controls too, so that they can be linked into the chain below.
    w->setFocusPolicy(c->Handle()->focusPolicy);
    chain.push_back(w);
  }
  // Neighbours are linked in pairs from the front: A, B, C gives A to B, then B to C. A chain of
  // one or none needs no link.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  for (QWidget* w : chain) {
    // Only the widget loses its policy; the handle keeps it, and SetVisible(true) puts it back
    // with the place in the chain intact.
    if (w->isHidden()) w->setFocusPolicy(Qt::NoFocus);
  }
}

void TForm::DragAcceptFiles(bool accept) {
  if (auto* w = AsForm(handle_.get())) w->SetAcceptFiles(accept);
}

bool TForm::AcceptsDroppedFiles() const {
  QWidget* w = W(handle_.get());
  return w != nullptr && w->acceptDrops();
}

void TForm::SetIcon(const std::string& pngBytes) {
  QWidget* w = W(handle_.get());
  if (w == nullptr) return;
  QPixmap pixmap;
  // Unlike TImage::SetPicturePng, bytes that do not decode leave the present icon in place.
  if (pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), static_cast<uint>(pngBytes.size()),
                          "PNG")) {
    w->setWindowIcon(QIcon(pixmap));
  }
}

void TForm::Show() {
  if (QWidget* w = W(handle_.get())) w->show();
}

bool TForm::Showing() const {
  QWidget* w = W(handle_.get());
  return w != nullptr && w->isVisible();
}

void TForm::Close() {
  // Leads to FormWidget::closeEvent, so a close by program asks the same handlers as the window's
  // close button and can be refused.
  if (QWidget* w = W(handle_.get())) w->close();
}

// The default takes no notice of the names and just marks the drop finished; a derived form
// overrides this to read them.
void TForm::WMDropFiles(TDropFiles& drop) { drop.Finish(); }

}  // namespace tessaline
