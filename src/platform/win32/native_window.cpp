// The native window of every control on the Win32 API (native_window.h), and
// the helpers the Win32 platform's files share: handles, text, fonts.
#include "platform/win32/win32_internal.h"

#include <algorithm>

#include "core/codepage.h"

namespace tessaline {

// ---- handles --------------------------------------------------------------------

ControlHandle::~ControlHandle() {
  if (font != nullptr) DeleteObject(font);
  if (background != nullptr) DeleteObject(background);
}

void ControlHandleDelete::operator()(ControlHandle* handle) const { delete handle; }

ControlHandle* HandleOf(HWND hwnd) {
  return hwnd != nullptr ? reinterpret_cast<ControlHandle*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

namespace {

// Every subclassed control: its handle's onMessage first, then the class.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlHandle* h = HandleOf(hwnd);
  if (h == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (h->onMessage && h->onMessage(message, wParam, lParam, result)) return result;
  if (message == WM_SETCURSOR && h->cursor != nullptr && LOWORD(lParam) == HTCLIENT) {
    ::SetCursor(h->cursor);
    return TRUE;
  }
  return CallWindowProcW(h->baseProc, hwnd, message, wParam, lParam);
}

}  // namespace

HWND WindowOf(TForm* form) { return form != nullptr && form->Handle() != nullptr ? form->Handle()->hwnd : nullptr; }

ControlHandlePtr MakeChildWindow(TForm* parent, const wchar_t* className, DWORD style, DWORD exStyle) {
  ControlHandlePtr handle(new ControlHandle);
  // Made hidden and without a parent form as a child of the desktop's
  // message window; AttachToForm moves it onto its form.
  HWND owner = WindowOf(parent);
  handle->hwnd = CreateWindowExW(exStyle, className, L"", style | (owner != nullptr ? WS_CHILD : WS_POPUP), 0, 0,
                                 0, 0, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(handle->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle.get()));
  handle->baseProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc)));
  if (style & WS_TABSTOP) handle->focusWays = native::kTabFocus | native::kClickFocus;
  return handle;
}

// ---- text -------------------------------------------------------------------------

std::wstring Wide(std::string_view text) { return Wide(text, SystemCodePage()); }

std::string Narrow(std::wstring_view text) { return Narrow(text, SystemCodePage()); }

std::wstring Wide(std::string_view text, int codePage) {
  const std::u16string units = ToUtf16(text, codePage);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text, int codePage) {
  return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()), codePage);
}

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

std::string WindowTextBytes(HWND hwnd) { return Narrow(WindowText(hwnd)); }

std::wstring CutToLimit(std::wstring text, int limit) {
  if (limit <= 0 || text.size() <= static_cast<std::size_t>(limit)) return text;
  std::size_t length = static_cast<std::size_t>(limit);
  if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;  // a pair stays whole or goes
  text.resize(length);
  return text;
}

// ---- fonts --------------------------------------------------------------------------

LOGFONTW LogFontOf(const TFont& font) {
  LOGFONTW lf{};
  lf.lfHeight = -std::max(1, font.Height);  // the character height, as the font's Height
  lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (font.Style & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (font.Style & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = static_cast<BYTE>(font.Charset);
  lf.lfQuality = DEFAULT_QUALITY;
  const std::wstring name = font.Name.empty() ? std::wstring(L"MS Shell Dlg") : Wide(font.Name);
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return lf;
}

HFONT MakeFont(const TFont& font) {
  const LOGFONTW lf = LogFontOf(font);
  return CreateFontIndirectW(&lf);
}

TFont FontOf(const LOGFONTW& lf, TColor color) {
  TFont font;
  font.Name = Narrow(lf.lfFaceName);
  font.Height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  font.Color = color;
  font.Style = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
               (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
  font.Charset = lf.lfCharSet;
  return font;
}

TShiftState ShiftStateOf(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= kShiftShift;
  if (keys & MK_CONTROL) s |= kShiftCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= kShiftAlt;
  if (keys & MK_LBUTTON) s |= kShiftLeft;
  if (keys & MK_RBUTTON) s |= kShiftRight;
  if (keys & MK_MBUTTON) s |= kShiftMiddle;
  return s;
}

// ---- the native window of a control -------------------------------------------------

namespace native {

void AttachToForm(ControlHandle& control, TForm* form) {
  HWND parent = WindowOf(form);
  if (parent == nullptr) return;
  if (GetParent(control.hwnd) != parent) {
    SetWindowLongPtrW(control.hwnd, GWL_STYLE,
                      (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
    SetParent(control.hwnd, parent);
  }
  if (!control.ownFont) {
    control.textColor = form->Handle()->textColor;
    SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form->Handle()->font), FALSE);
  }
  ShowWindow(control.hwnd, SW_SHOWNA);  // shown with its form
}

void DestroyControlWindow(ControlHandlePtr& control) {
  HWND hwnd = control->hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control->baseProc));
  control.reset();
  ::DestroyWindow(hwnd);
}

TRect Bounds(const ControlHandle& control) {
  RECT r{};
  GetWindowRect(control.hwnd, &r);
  HWND parent = GetParent(control.hwnd);
  if (parent != nullptr && (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  return TRect{r.left, r.top, r.right, r.bottom};
}

void SetBounds(ControlHandle& control, int left, int top, int width, int height) {
  SetWindowPos(control.hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Move(ControlHandle& control, int left, int top) {
  SetWindowPos(control.hwnd, nullptr, left, top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void FitToContent(ControlHandle& control) {
  const std::wstring text = WindowText(control.hwnd);
  HDC dc = GetDC(control.hwnd);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control.hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, 0, 0};
  if (text.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
  }
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control.hwnd, dc);
  SetWindowPos(control.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

TRect ScreenRect(const ControlHandle& control) {
  RECT r{};
  GetWindowRect(control.hwnd, &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

bool Shown(const ControlHandle& control) { return (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

void SetShown(ControlHandle& control, bool shown) {
  if (!shown && GetFocus() == control.hwnd) SetFocus(GetParent(control.hwnd));
  ShowWindow(control.hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

bool Enabled(const ControlHandle& control) { return (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_DISABLED) == 0; }
void SetEnabled(ControlHandle& control, bool enabled) { EnableWindow(control.hwnd, enabled ? TRUE : FALSE); }

unsigned FocusWaysOf(const ControlHandle& control) { return control.focusWays; }

void SetFocusWays(ControlHandle& control, unsigned ways) {
  control.focusWays = ways;
  LONG_PTR style = GetWindowLongPtrW(control.hwnd, GWL_STYLE);
  style = (ways & kTabFocus) ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrW(control.hwnd, GWL_STYLE, style);
}

void TakeFocus(ControlHandle& control) {
  if (!Shown(control) || !Enabled(control)) return;
  ::SetFocus(control.hwnd);
}

bool HasFocus(const ControlHandle& control) {
  HWND focus = GetFocus();
  return focus != nullptr && (focus == control.hwnd || IsChild(control.hwnd, focus));
}

// The dialog manager's Tab walks the windows with WS_TABSTOP in their z-order.
void ChainTabOrder(const std::vector<ControlHandle*>& controls) {
  for (std::size_t i = 1; i < controls.size(); ++i) {
    SetWindowPos(controls[i]->hwnd, controls[i - 1]->hwnd, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void SetFont(ControlHandle& window, const TFont& font) {
  HFONT made = MakeFont(font);
  SendMessageW(window.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  if (window.form != nullptr) {
    // A form hands its font on to the children without their own.
    for (HWND child = GetWindow(window.hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      ControlHandle* c = HandleOf(child);
      if (c == nullptr || c->ownFont) continue;
      c->textColor = font.Color;
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    }
  } else {
    window.ownFont = true;
  }
  window.textColor = font.Color;
  if (window.font != nullptr) DeleteObject(window.font);
  window.font = made;
}

void SetCursorShape(ControlHandle& control, TCursor cursor) {
  control.cursor = cursor == TCursor::crHandPoint ? LoadCursorW(nullptr, IDC_HAND) : nullptr;
}

// The tooltip of a control: one tooltip window of the common controls for
// all, with a tool per control that has a hint.
void SetHint(ControlHandle& control, const std::string& hint) {
  static HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (tips == nullptr) return;
  std::wstring text = Wide(hint);
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = 0x0001 /* TTF_IDISHWND */ | TTF_SUBCLASS;
  tool.hwnd = GetParent(control.hwnd) != nullptr ? GetParent(control.hwnd) : control.hwnd;
  tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
  tool.lpszText = text.data();
  SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (!hint.empty()) SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace native

}  // namespace tessaline
