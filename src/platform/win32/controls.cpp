// The label, edit box and button on the Win32 standard controls (STATIC,
// EDIT, BUTTON), Unicode windows with the code-page text converted at the edge.
#include "platform/win32/win32_internal.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tessaline {

// ---- TLabel -------------------------------------------------------------------

namespace {

// The text of a label as it paints and measures it.
constexpr UINT kLabelTextFormat = DT_NOPREFIX | DT_LEFT | DT_TOP;

HFONT FontOfWindow(HWND hwnd) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Paints the label whole, off screen first: the form's background, then, in
// the order of the windows, the text of every shown label whose rectangle
// meets this one's (itself included), each in its own font and colour. Any
// label's repaint so gives the same picture of the place where labels
// overlap, and nothing of an old text survives it.
void PaintLabel(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  HWND parent = GetParent(hwnd);
  const ControlHandle* form = HandleOf(parent);
  FillRect(mem, &client, form != nullptr && form->background != nullptr ? form->background
                                                                         : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(mem, TRANSPARENT);
  RECT self{};
  GetWindowRect(hwnd, &self);
  // The windows are listed top first; the lowest paints first.
  std::vector<HWND> labels;
  for (HWND w = parent != nullptr ? GetWindow(parent, GW_CHILD) : hwnd; w != nullptr;
       w = parent != nullptr ? GetWindow(w, GW_HWNDNEXT) : nullptr) {
    const ControlHandle* c = HandleOf(w);
    RECT r{}, both{};
    GetWindowRect(w, &r);
    if (c != nullptr && c->isLabel && IsWindowVisible(w) && IntersectRect(&both, &r, &self)) labels.push_back(w);
  }
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    RECT r{};
    GetWindowRect(*it, &r);
    OffsetRect(&r, -self.left, -self.top);
    const std::wstring text = WindowText(*it);
    HGDIOBJ oldFont = SelectObject(mem, FontOfWindow(*it));
    SetTextColor(mem, HandleOf(*it)->textColor);
    SetTextCharacterExtra(mem, HandleOf(*it)->characterExtra);
    DrawTextW(mem, text.c_str(), static_cast<int>(text.size()), &r, kLabelTextFormat);
    SelectObject(mem, oldFont);
  }
  BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
         mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  EndPaint(hwnd, &ps);
}

}  // namespace

void RepaintAround(HWND hwnd, const RECT& before) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  RECT after{}, both{};
  GetWindowRect(hwnd, &after);
  UnionRect(&both, &before, &after);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&both), 2);
  // The form beneath and every control over the place: the labels there paint themselves again.
  RedrawWindow(parent, &both, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

TLabel::TLabel(TForm* parent, std::string name)
    : TControl(parent, std::move(name),
               MakeChildWindow(parent, L"STATIC", WS_VISIBLE | SS_NOTIFY | SS_NOPREFIX | SS_LEFT), TSizing::FitContent) {
  ControlHandle* h = Handle();
  h->isLabel = true;
  // Where the pointer last moved over the label (screen), none after a leave.
  auto lastMove = std::make_shared<std::optional<POINT>>();
  h->onMessage = [this, h, lastMove](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
      case WM_MOUSEMOVE: {
        // The pointer's leave comes as WM_MOUSELEAVE while the system tracks
        // it for this window. Every movement makes sure it still does: the
        // system keeps one tracking for all windows, a later request of
        // another window ends this one's, and a request made while the
        // system still has the pointer elsewhere (its position comes late)
        // tracks nothing.
        TRACKMOUSEEVENT now{sizeof now, TME_QUERY, nullptr, 0};
        if (!TrackMouseEvent(&now) || !(now.dwFlags & TME_LEAVE) || now.hwndTrack != h->hwnd) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, h->hwnd, HOVER_DEFAULT};
          TrackMouseEvent(&track);
        }
        // The system repeats the last movement when a window changes under
        // a resting pointer (the label itself, growing bold under it): only
        // a movement to another place is one.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(h->hwnd, &at);
        if (*lastMove && (*lastMove)->x == at.x && (*lastMove)->y == at.y) return false;
        *lastMove = at;
        if (OnMouseMove) {
          const TShiftState s = ShiftStateOf(wParam);
          const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
          RunHandler([this, s, x, y] { OnMouseMove(this, s, x, y); });
        }
        return false;
      }
      case WM_MOUSELEAVE:
        lastMove->reset();
        RaiseNotify(this, &TLabel::OnMouseLeave);
        return false;
      case WM_LBUTTONDBLCLK:
        RaiseNotify(this, &TLabel::OnDblClick);
        return false;
      case WM_SETTEXT:
        // The text is kept as every window keeps it; the static control
        // would draw the new text at once over the old one.
        result = DefWindowProcW(h->hwnd, message, wParam, lParam);
        return true;
      case WM_ERASEBKGND:
        result = 1;  // the paint fills the whole rectangle
        return true;
      case WM_PAINT:
        PaintLabel(h->hwnd);
        result = 0;
        return true;
      default:
        return false;
    }
  };
  FitToContent();
}

std::string TLabel::Caption() const { return WindowTextBytes(Handle()->hwnd); }

void TLabel::SetCaption(const std::string& caption) {
  // The old and the new rectangle are painted again whole; the same text
  // again (the status row's, every second) changes nothing on screen.
  HWND hwnd = Handle()->hwnd;
  if (WindowText(hwnd) == Wide(caption)) return;
  RECT before{};
  GetWindowRect(hwnd, &before);
  SetWindowTextW(hwnd, Wide(caption).c_str());
  FitToContent();
  CaptionChanged();
  RepaintAround(hwnd, before);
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
