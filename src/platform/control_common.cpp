// What TControl and TForm do the same on every platform: a control's own
// font or its form's, auto-size, the focus of hidden controls and the Tab
// order, the controls a form owns, the close request, the memo typing a text.
// The native window is reached only through platform/native_window.h; this
// file compiles without any platform library.
#include <algorithm>
#include <utility>

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/memo_control.h"
#include "platform/native_window.h"

namespace tessaline {

// ---- TControl -----------------------------------------------------------------

TControl::TControl(TForm* parent, std::string name, ControlHandlePtr handle, TSizing sizing)
    : parent_(parent), name_(std::move(name)), handle_(std::move(handle)), autoSize_(sizing == TSizing::FitContent) {
  native::AttachToForm(*handle_, parent_);
  focusWays_ = native::FocusWaysOf(*handle_);
  if (parent_ != nullptr) parent_->controls_.push_back(this);
}

TControl::~TControl() {
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  native::DestroyControlWindow(handle_);
}

int TControl::Left() const { return native::Bounds(*handle_).left; }
int TControl::Top() const { return native::Bounds(*handle_).top; }
int TControl::Width() const {
  const TRect r = native::Bounds(*handle_);
  return r.right - r.left;
}
int TControl::Height() const {
  const TRect r = native::Bounds(*handle_);
  return r.bottom - r.top;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (autoSize_) {
    native::Move(*handle_, left, top);
    FitToContent();
  } else {
    native::SetBounds(*handle_, left, top, std::max(0, width), std::max(0, height));
  }
}

void TControl::FitToContent() {
  if (autoSize_) native::FitToContent(*handle_);
}

bool TControl::Visible() const { return native::Shown(*handle_); }

void TControl::SetVisible(bool visible) {
  if (visible) {
    native::SetFocusWays(*handle_, focusWays_);
    native::SetShown(*handle_, true);
  } else {
    // A hidden control takes no focus, from Tab or otherwise; it takes it
    // again as before once shown.
    if (native::Shown(*handle_)) focusWays_ = native::FocusWaysOf(*handle_);
    native::SetFocusWays(*handle_, native::kNoFocus);
    native::SetShown(*handle_, false);
  }
}

bool TControl::Enabled() const { return native::Enabled(*handle_); }
void TControl::SetEnabled(bool enabled) { native::SetEnabled(*handle_, enabled); }
void TControl::SetFocus() { native::TakeFocus(*handle_); }
bool TControl::Focused() const { return native::HasFocus(*handle_); }

TFont TControl::Font() const {
  if (font_) return *font_;
  return parent_ != nullptr ? parent_->Font() : TFont{};
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  native::SetFont(*handle_, font);
  FitToContent();
}

TCursor TControl::Cursor() const { return cursor_; }

void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  native::SetCursorShape(*handle_, cursor);
}

std::string TControl::Hint() const { return hint_; }

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  native::SetHint(*handle_, hint);
}

TRect TControl::ScreenRect() const { return native::ScreenRect(*handle_); }

void TControl::SetAccessibleName(const std::string& name) {
  if (name == accessibleName_) return;
  accessibleName_ = name;
  native::SetAccessibleName(*handle_, name);
}

// ---- TLabel: what assistive technology reads ----------------------------------

std::string AccessibleNameOfCaption(const std::string& caption) {
  static constexpr std::u16string_view kDecoration = u"\uFF1A:\u2193\u2191\u2190\u2192 \t\u3000";
  const std::u16string text = ToUtf16(caption, SystemCodePage());
  std::size_t begin = 0, end = text.size();
  while (begin < end && kDecoration.find(text[begin]) != std::u16string_view::npos) ++begin;
  while (end > begin && kDecoration.find(text[end - 1]) != std::u16string_view::npos) --end;
  return FromUtf16(std::u16string_view(text).substr(begin, end - begin), SystemCodePage());
}

void TLabel::NameFocusControl() {
  TControl* target = FocusControl();
  if (target == nullptr) return;
  target->SetAccessibleName(AccessibleNameOfCaption(Caption()));
}

void TLabel::NameNumber(TLabel* number) {
  if (number == nullptr) return;
  number->namePrefix_ = AccessibleNameOfCaption(Caption()) + FromUtf8("：", SystemCodePage());
  number->SetAccessibleName(number->namePrefix_ + number->Caption());
}

void TLabel::CaptionChanged() {
  NameFocusControl();
  if (!namePrefix_.empty()) SetAccessibleName(namePrefix_ + Caption());
}

void TLabel::SetDecorative(bool decorative) {
  decorative_ = decorative;
  native::SetAccessibilityHidden(*Handle(), decorative);
}

// ---- TForm --------------------------------------------------------------------

TForm::TForm() : handle_(native::NewFormWindow(*this)) {
  // The window's font until the program sets one: "黑体" at 13 pixels, its
  // name in the code page.
  TFont font;
  font.Name = FromUtf8("黑体", SystemCodePage());
  SetFont(font);
}

TForm::~TForm() {
  ForgetMainForm(this);
  // The controls still owned go with their form, first the last made.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    delete c;  // unregisters itself
  }
  native::DestroyFormWindow(handle_);
}

void TForm::SetFont(const TFont& font) {
  font_ = font;
  native::SetFont(*handle_, font);
  for (TControl* c : controls_) c->FitToContent();
}

TFont TForm::Font() const { return font_; }

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
  std::vector<ControlHandle*> chain;
  for (TControl* c : controls) {
    if (c == nullptr) continue;
    // Every control in the order takes Tab while shown. Only windows that
    // take the focus join a platform's Tab walk, so the hidden ones join
    // with their shown focus too and are taken out of the walk afterwards.
    if ((c->focusWays_ & native::kTabFocus) == 0) c->focusWays_ = native::kTabFocus | native::kClickFocus;
    native::SetFocusWays(*c->handle_, c->focusWays_);
    chain.push_back(c->handle_.get());
  }
  native::ChainTabOrder(chain);
  for (ControlHandle* h : chain) {
    if (!native::Shown(*h)) native::SetFocusWays(*h, native::kNoFocus);
  }
}

void TForm::WMDropFiles(TDropFiles& drop) { drop.Finish(); }

bool AnswerCloseRequest(TForm& form) {
  bool canClose = true;
  if (form.OnCloseQuery) {
    // A close query that fails keeps the window.
    if (!RunGuarded([&form, &canClose] { form.OnCloseQuery(&form, canClose); })) canClose = false;
  }
  if (!canClose) return false;
  TCloseAction action = TCloseAction::caHide;
  if (form.OnClose) RunHandler([&form, &action] { form.OnClose(&form, action); });
  if (action == TCloseAction::caNone) return false;
  // Closing the main window ends the message loop.
  if (Application != nullptr && Application->MainForm() == &form) Application->Terminate();
  return true;
}

// ---- TMemo ----------------------------------------------------------------------

void TMemo::TypeText(const std::string& text) {
  // As keys type it, a character of the memo's code page at a time: a CR, an
  // LF or a CR LF is one Enter, a new line (CR LF).
  std::size_t i = 0;
  while (i < text.size()) {
    if (ReadOnly()) {  // a read-only memo takes no typing
      ReportRefusedEdit();
      return;
    }
    if (text[i] == '\r' || text[i] == '\n') {
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      UserInsert("\r\n");
      continue;
    }
    const std::size_t n = CharLength(text, i, CodePage());
    UserInsert(std::string_view(text).substr(i, n));
    i += n;
  }
}

}  // namespace tessaline
