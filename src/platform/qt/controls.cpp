// The controls on Qt widgets: the native window of every control
// (native_window.h) and the label, edit box, button and image. The combo box
// is in combo_box.cpp, the form in form.cpp.
#include "platform/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QPushButton>

#include <limits>

#include "platform/application.h"
#include "platform/native_window.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

// ---- the native window of a control -------------------------------------------

namespace {

// A decoration (a rule of dashes) is a separator without a name to
// assistive technology, and not shown to it: a screen reader skips it instead
// of reading out 190 dashes.
constexpr const char* kDecorationProperty = "tessalineDecoration";

class DecorationAccessible final : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Separator) {}
  QString text(QAccessible::Text) const override { return {}; }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
};

QAccessibleInterface* DecorationFactory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  if (label == nullptr || !label->property(kDecorationProperty).toBool()) return nullptr;
  return new DecorationAccessible(label);
}

void InstallDecorationAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(DecorationFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

namespace native {

namespace {
Qt::FocusPolicy ToPolicy(unsigned ways) {
  const bool tab = (ways & kTabFocus) != 0, click = (ways & kClickFocus) != 0;
  if (tab && click) return (ways & kWheelFocus) != 0 ? Qt::WheelFocus : Qt::StrongFocus;
  if (tab) return Qt::TabFocus;
  return click ? Qt::ClickFocus : Qt::NoFocus;
}
}  // namespace

void AttachToForm(ControlHandle& control, TForm* form) {
  QWidget* w = control.widget;
  QWidget* client = ClientWidget(form);
  if (client == nullptr) return;
  if (w->parentWidget() != client) w->setParent(client);
  w->setVisible(true);  // shown with its form
}

void DestroyControlWindow(ControlHandlePtr& control) {
  QWidget* w = control->widget;
  control.reset();
  delete w;
}

TRect Bounds(const ControlHandle& control) {
  const QRect g = control.widget->geometry();
  return TRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void SetBounds(ControlHandle& control, int left, int top, int width, int height) {
  control.widget->setGeometry(left, top, width, height);
}

void Move(ControlHandle& control, int left, int top) { control.widget->move(left, top); }
void FitToContent(ControlHandle& control) { control.widget->adjustSize(); }

TRect ScreenRect(const ControlHandle& control) {
  const QWidget* w = control.widget;
  const QPoint p = w->mapToGlobal(QPoint(0, 0));
  return TRect{p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
}

bool Shown(const ControlHandle& control) { return !control.widget->isHidden(); }

void SetShown(ControlHandle& control, bool shown) {
  QWidget* w = control.widget;
  if (!shown && w->hasFocus()) w->clearFocus();
  w->setVisible(shown);
}

// The control's own state, not its form's: a control of a disabled form stays enabled.
bool Enabled(const ControlHandle& control) { return !control.widget->testAttribute(Qt::WA_ForceDisabled); }
void SetEnabled(ControlHandle& control, bool enabled) { control.widget->setEnabled(enabled); }

unsigned FocusWaysOf(const ControlHandle& control) {
  const Qt::FocusPolicy policy = control.widget->focusPolicy();
  return ((policy & Qt::TabFocus) != 0 ? kTabFocus : 0u) | ((policy & Qt::ClickFocus) != 0 ? kClickFocus : 0u) |
         (policy == Qt::WheelFocus ? kWheelFocus : 0u);
}

void SetFocusWays(ControlHandle& control, unsigned ways) { control.widget->setFocusPolicy(ToPolicy(ways)); }

void TakeFocus(ControlHandle& control) {
  QWidget* w = control.widget;
  if (w->isHidden() || !w->isEnabled()) return;
  w->setFocus(Qt::OtherFocusReason);
}

bool HasFocus(const ControlHandle& control) { return control.widget->hasFocus(); }

void ChainTabOrder(const std::vector<ControlHandle*>& controls) {
  for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1]->widget, controls[i]->widget);
}

void SetFont(ControlHandle& window, const TFont& font) { ApplyFont(window.widget, font); }

void SetCursorShape(ControlHandle& control, TCursor cursor) {
  if (cursor == TCursor::crHandPoint) {
    control.widget->setCursor(Qt::PointingHandCursor);
  } else {
    control.widget->unsetCursor();
  }
}

void SetHint(ControlHandle& control, const std::string& hint) { control.widget->setToolTip(ToQString(hint)); }

void SetAccessibleName(ControlHandle& control, const std::string& name) {
  control.widget->setAccessibleName(ToQString(name));
}

void SetAccessibilityHidden(ControlHandle& control, bool hidden) {
  InstallDecorationAccessibility();
  if (control.widget->property(kDecorationProperty).toBool() == hidden) return;
  control.widget->setProperty(kDecorationProperty, hidden);
  // An interface made before (the label's first text change makes one while
  // a tool listens) is dropped, so the next question gets the right one.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(control.widget)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

}  // namespace native

namespace {

class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
    setAutoFillBackground(false);  // the form's background shows through
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  TLabel* owner = nullptr;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    QLabel::mouseMoveEvent(e);
    if (owner != nullptr && owner->OnMouseMove) {
      TLabel* o = owner;
      QPoint p = e->position().toPoint();
      TShiftState s = ShiftStateOf(e->modifiers(), e->buttons());
      RunHandler([o, s, p] { o->OnMouseMove(o, s, p.x(), p.y()); });
    }
  }
  void leaveEvent(QEvent* e) override {
    QLabel::leaveEvent(e);
    RaiseNotify(owner, &TLabel::OnMouseLeave);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QLabel::mouseDoubleClickEvent(e);
    RaiseNotify(owner, &TLabel::OnDblClick);
  }
};

class EditWidget : public QLineEdit {
 public:
  explicit EditWidget(QWidget* parent) : QLineEdit(parent) {
    // An edit box holds any length, as its Windows counterpart without a limit.
    setMaxLength(std::numeric_limits<int>::max());
    // A cut paste or key (QLineEdit rejects what passes maxLength) is told
    // once the edit is done, never from inside it.
    QObject::connect(this, &QLineEdit::inputRejected, this, [this] {
      if (maxLength() == std::numeric_limits<int>::max()) return;
      QMetaObject::invokeMethod(this, [this] { RaiseNotify(owner, &TEdit::OnMaxText); }, Qt::QueuedConnection);
    });
  }
  TEdit* owner = nullptr;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QLineEdit::mouseDoubleClickEvent(e);
    RaiseNotify(owner, &TEdit::OnDblClick);
  }
};

class ImageWidget : public QLabel {
 public:
  explicit ImageWidget(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(true);
  }

 protected:
  // A stretched picture keeps its pixels sharp, each a block of the screen's
  // (as Windows stretches a picture), at every scale of the screen; QLabel
  // would smooth them into a blur.
  void paintEvent(QPaintEvent* e) override {
    const QPixmap shown = pixmap();
    if (!hasScaledContents() || shown.isNull()) {
      QLabel::paintEvent(e);
      return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(contentsRect(), shown);
  }
};

LabelWidget* AsLabel(const ControlHandle* h) { return static_cast<LabelWidget*>(h->widget); }
EditWidget* AsEdit(const ControlHandle* h) { return static_cast<EditWidget*>(h->widget); }
QPushButton* AsButton(const ControlHandle* h) { return static_cast<QPushButton*>(h->widget); }
ImageWidget* AsImage(const ControlHandle* h) { return static_cast<ImageWidget*>(h->widget); }

}  // namespace

// ---- TLabel -------------------------------------------------------------------

TLabel::TLabel(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new LabelWidget(ClientWidget(parent))),
               TSizing::FitContent) {
  AsLabel(Handle())->owner = this;
  FitToContent();
}

std::string TLabel::Caption() const { return FromQString(AsLabel(Handle())->text()); }

void TLabel::SetCaption(const std::string& caption) {
  AsLabel(Handle())->setText(ToQString(caption));
  FitToContent();
  CaptionChanged();
}

// The focus control is the QLabel's buddy: Qt's accessibility reports the
// pair as label-for / labelled-by from it. The pointer is trusted only while
// the buddy is its widget, so a control deleted first reads back as null.
namespace {
QWidget* WidgetOf(const TControl* control) {
  return control != nullptr && control->Handle() != nullptr ? control->Handle()->widget : nullptr;
}
}  // namespace

TControl* TLabel::FocusControl() const {
  auto* w = AsLabel(Handle());
  if (w == nullptr || focusControl_ == nullptr || w->buddy() == nullptr) return nullptr;
  return focusControl_;
}

void TLabel::SetFocusControl(TControl* control) {
  auto* w = AsLabel(Handle());
  if (w == nullptr) return;
  TControl* previous = FocusControl();
  if (previous != nullptr && previous != control) previous->SetAccessibleName("");
  focusControl_ = control;
  w->setBuddy(WidgetOf(control));
  NameFocusControl();
}

// ---- TEdit --------------------------------------------------------------------

TEdit::TEdit(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new EditWidget(ClientWidget(parent)))) {
  AsEdit(Handle())->owner = this;
}

std::string TEdit::Text() const { return FromQString(AsEdit(Handle())->text()); }
void TEdit::SetText(const std::string& text) { AsEdit(Handle())->setText(ToQString(text)); }
bool TEdit::ReadOnly() const { return AsEdit(Handle())->isReadOnly(); }
void TEdit::SetReadOnly(bool readOnly) { AsEdit(Handle())->setReadOnly(readOnly); }

int TEdit::MaxLength() const { return MaxLengthOf(*AsEdit(Handle())); }
void TEdit::SetMaxLength(int length) { SetMaxLengthOf(*AsEdit(Handle()), length); }
void TEdit::PasteFromClipboard() { AsEdit(Handle())->paste(); }

// ---- TButton ------------------------------------------------------------------

TButton::TButton(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new QPushButton(ClientWidget(parent)))) {
  QPushButton* w = AsButton(Handle());
  w->setAutoDefault(false);
  // A hidden button takes no click, not even one made by program.
  QObject::connect(w, &QPushButton::clicked, w, [this] {
    if (Visible() && OnClick) RunHandler([this] { OnClick(this); });
  });
}

std::string TButton::Caption() const { return FromQString(AsButton(Handle())->text()); }
void TButton::SetCaption(const std::string& caption) { AsButton(Handle())->setText(ToQString(caption)); }

void TButton::Click() {
  if (!Enabled() || !Visible()) return;
  if (OnClick) RunHandler([this] { OnClick(this); });
}

// ---- TImage -------------------------------------------------------------------

TImage::TImage(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeControlHandle(new ImageWidget(ClientWidget(parent)))) {}

void TImage::SetPicturePng(const std::string& pngBytes) {
  QPixmap pixmap;
  pixmap.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), static_cast<uint>(pngBytes.size()),
                      "PNG");
  AsImage(Handle())->setPixmap(pixmap);
}

bool TImage::Stretch() const { return AsImage(Handle())->hasScaledContents(); }
void TImage::SetStretch(bool stretch) { AsImage(Handle())->setScaledContents(stretch); }

}  // namespace tessaline
