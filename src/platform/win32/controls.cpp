// The label, edit box and button on the Win32 standard controls (STATIC,
// EDIT, BUTTON), Unicode windows with the code-page text converted at the edge.
#include "platform/win32/win32_internal.h"

#include <windowsx.h>

namespace tessaline {

// ---- TLabel -------------------------------------------------------------------

TLabel::TLabel(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeChildWindow(parent, L"STATIC", WS_VISIBLE | SS_NOTIFY | SS_NOPREFIX | SS_LEFT,
                               WS_EX_TRANSPARENT),
               TSizing::FitContent) {
  ControlHandle* h = Handle();
  h->seeThrough = true;
  bool* tracking = new bool(false);
  h->onMessage = [this, h, tracking](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
      case WM_MOUSEMOVE: {
        if (!*tracking) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, h->hwnd, 0};
          *tracking = TrackMouseEvent(&track) != FALSE;
        }
        if (OnMouseMove) {
          const TShiftState s = ShiftStateOf(wParam);
          const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
          RunHandler([this, s, x, y] { OnMouseMove(this, s, x, y); });
        }
        return false;
      }
      case WM_MOUSELEAVE:
        *tracking = false;
        RaiseNotify(this, &TLabel::OnMouseLeave);
        return false;
      case WM_LBUTTONDBLCLK:
        RaiseNotify(this, &TLabel::OnDblClick);
        return false;
      case WM_ERASEBKGND:
        result = 1;  // the form's own background shows through
        return true;
      case WM_NCDESTROY:
        delete tracking;
        return false;
      default:
        return false;
    }
  };
  FitToContent();
}

std::string TLabel::Caption() const { return WindowTextBytes(Handle()->hwnd); }

void TLabel::SetCaption(const std::string& caption) {
  // The label draws no background of its own: the form repaints the old and
  // the new rectangle, and every label over them draws its text again.
  HWND hwnd = Handle()->hwnd;
  HWND parent = GetParent(hwnd);
  RECT before{};
  GetWindowRect(hwnd, &before);
  SetWindowTextW(hwnd, Wide(caption).c_str());
  FitToContent();
  CaptionChanged();
  RECT after{};
  GetWindowRect(hwnd, &after);
  if (parent == nullptr) {
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  RECT both{};
  UnionRect(&both, &before, &after);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&both), 2);
  RedrawWindow(parent, &both, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The label that names a control. Windows' accessibility would name an edit
// or a combo box after the static text before it in window order, which the
// Tab order changes; the name is given to the control itself instead
// (native::SetAccessibleName, accessibility.cpp).
TControl* TLabel::FocusControl() const { return focusControl_; }

void TLabel::SetFocusControl(TControl* control) {
  if (focusControl_ != nullptr && focusControl_ != control) focusControl_->SetAccessibleName("");
  focusControl_ = control;
  NameFocusControl();
}

// ---- TEdit --------------------------------------------------------------------

TEdit::TEdit(TForm* parent, std::string name)
    : TControl(parent, std::move(name),
               MakeChildWindow(parent, L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE)) {
  // An edit box holds any length.
  SendMessageW(Handle()->hwnd, EM_SETLIMITTEXT, 0, 0);
  Handle()->onMessage = [this](UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_LBUTTONDBLCLK) RaiseNotify(this, &TEdit::OnDblClick);
    if (message == kMaxTextMessage) {
      RaiseNotify(this, &TEdit::OnMaxText);
      return true;
    }
    return false;
  };
  // The edit tells its parent of a cut input from inside the paste: the
  // event runs once the paste is done.
  Handle()->onCommand = [h = Handle()](UINT code) {
    if (code == EN_MAXTEXT) PostMessageW(h->hwnd, kMaxTextMessage, 0, 0);
  };
}

std::string TEdit::Text() const { return WindowTextBytes(Handle()->hwnd); }
void TEdit::SetText(const std::string& text) {
  SetWindowTextW(Handle()->hwnd, CutToLimit(Wide(text), MaxLength()).c_str());
}
bool TEdit::ReadOnly() const { return (GetWindowLongPtrW(Handle()->hwnd, GWL_STYLE) & ES_READONLY) != 0; }
void TEdit::SetReadOnly(bool readOnly) { SendMessageW(Handle()->hwnd, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0); }

// EM_SETLIMITTEXT 0 is the largest limit the control has (0x7FFFFFFE).
int TEdit::MaxLength() const {
  const auto limit = static_cast<unsigned long long>(SendMessageW(Handle()->hwnd, EM_GETLIMITTEXT, 0, 0));
  return limit >= 0x7FFFFFFEull ? 0 : static_cast<int>(limit);
}
void TEdit::SetMaxLength(int length) {
  SendMessageW(Handle()->hwnd, EM_SETLIMITTEXT, static_cast<WPARAM>(length > 0 ? length : 0), 0);
}
void TEdit::PasteFromClipboard() { SendMessageW(Handle()->hwnd, WM_PASTE, 0, 0); }

// ---- TButton ------------------------------------------------------------------

TButton::TButton(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeChildWindow(parent, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)) {
  // A hidden button takes no click, not even one made by program.
  Handle()->onCommand = [this](UINT code) {
    if (code == BN_CLICKED && Visible() && OnClick) RunHandler([this] { OnClick(this); });
  };
}

std::string TButton::Caption() const { return WindowTextBytes(Handle()->hwnd); }
void TButton::SetCaption(const std::string& caption) { SetWindowTextW(Handle()->hwnd, Wide(caption).c_str()); }

void TButton::Click() {
  if (!Enabled() || !Visible()) return;
  if (OnClick) RunHandler([this] { OnClick(this); });
}

}  // namespace tessaline
