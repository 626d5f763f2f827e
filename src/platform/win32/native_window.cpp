// The native window of every control on the Win32 API (native_window.h), and
// the helpers the Win32 platform's files share: handles, text, fonts.
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/codepage.h"
#include "platform/font_substitutes.h"

namespace tessaline {

// ---- handles --------------------------------------------------------------------

ControlHandle::~ControlHandle() {
  // The handle owns these two GDI objects. A font borrowed from the form is never stored in
  // `font`, so the form's font is not deleted here.
  if (font != nullptr) DeleteObject(font);
  if (background != nullptr) DeleteObject(background);
}

void ControlHandleDelete::operator()(ControlHandle* handle) const { delete handle; }

// The handle lives in the window's user data, set by MakeChildWindow and zeroed by
// DestroyControlWindow. Any non-zero value there is read as a ControlHandle, so a window that may
// reach this must not keep anything else in that slot.
ControlHandle* HandleOf(HWND hwnd) {
  return hwnd != nullptr ? reinterpret_cast<ControlHandle*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

namespace {

// Every subclassed control: its handle's onMessage first, then the class.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlHandle* h = HandleOf(hwnd);
  // Without a handle there is no baseProc to pass the message to.
  if (h == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  // A handler that returns true has dealt with the message: its `result` goes back and the class
  // never sees it. On false, whatever it wrote to `result` is dropped.
  if (h->onMessage && h->onMessage(message, wParam, lParam, result)) return result;
  // Only over the client area, so borders and scroll bars keep their own cursors. Returning TRUE
  // ends the processing; otherwise the class would set its cursor over this one.
  if (message == WM_SETCURSOR && h->cursor != nullptr && LOWORD(lParam) == HTCLIENT) {
    ::SetCursor(h->cursor);
    return TRUE;
  }
  return CallWindowProcW(h->baseProc, hwnd, message, wParam, lParam);
}

}  // namespace

// Null for a missing form and for one that has no handle yet; callers use that to mean "no parent
// so far".
HWND WindowOf(TForm* form) { return form != nullptr && form->Handle() != nullptr ? form->Handle()->hwnd : nullptr; }

// Creates the window, ties the handle to it and puts ControlProc in front of the class procedure.
// Messages sent during creation reach only the class, never onMessage.
ControlHandlePtr MakeChildWindow(TForm* parent, const wchar_t* className, DWORD style, DWORD exStyle) {
  ControlHandlePtr handle(new ControlHandle);
  // Made hidden and without a parent form as a child of the desktop's
  // message window; AttachToForm moves it onto its form.
  HWND owner = WindowOf(parent);
  handle->hwnd = CreateWindowExW(exStyle, className, L"", style | (owner != nullptr ? WS_CHILD : WS_POPUP), 0, 0,
                                 0, 0, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The user data must be in place before ControlProc is installed, since ControlProc finds its
  // handle there.
  SetWindowLongPtrW(handle->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle.get()));
  // The replaced procedure is kept for two uses: ControlProc forwards to it, and
  // DestroyControlWindow puts it back.
  handle->baseProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc)));
  if (style & WS_TABSTOP) handle->focusWays = native::kTabFocus | native::kClickFocus;
  return handle;
}

void PresentPaintedWindows() {
  // GDI batches the drawing calls of a thread; this sends out what is still waiting.
  GdiFlush();
  constexpr UINT kNeverSent = WM_APP + 0x3FFF;
  MSG message;
  // The peek takes nothing from the queue: -1 restricts it to messages posted to the thread
  // itself, the range to one number, and PM_NOREMOVE leaves even that in place. PeekMessageW still
  // delivers messages sent from other threads, so window procedures can run inside this call.
  PeekMessageW(&message, reinterpret_cast<HWND>(-1), kNeverSent, kNeverSent, PM_NOREMOVE);
}

// ---- text -------------------------------------------------------------------------

std::wstring Wide(std::string_view text) { return Wide(text, SystemCodePage()); }

std::string Narrow(std::wstring_view text) { return Narrow(text, SystemCodePage()); }

std::wstring Wide(std::string_view text, int codePage) {
  const std::u16string units = ToUtf16(text, codePage);
  // wchar_t is 16 bits wide on Windows, so the units carry over one to one and surrogate pairs
  // stay intact.
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text, int codePage) {
  return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()), codePage);
}

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One unit more than the length, for the terminator GetWindowTextW writes.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  // The reported length may exceed the real one, so the text is cut to what was copied, which also
  // drops the terminator. A failed call gives an empty string.
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

std::string WindowTextBytes(HWND hwnd) { return Narrow(WindowText(hwnd)); }

// The limit counts UTF-16 units, and zero or less means no limit. With a limit of 3, "ab" followed
// by a surrogate pair (4 units) would end on the pair's first half, so it is cut to "ab".
std::wstring CutToLimit(std::wstring text, int limit) {
  if (limit <= 0 || text.size() <= static_cast<std::size_t>(limit)) return text;
  std::size_t length = static_cast<std::size_t>(limit);
  if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;  // a pair stays whole or goes
  text.resize(length);
  return text;
}

// ---- the screen's scale -------------------------------------------------------------

namespace {

// A function of user32 that older Windows and Wine may lack, looked up once.
template <class Function>
Function User32Function(const char* name) {
  // user32.dll is already loaded in a process with windows, so its module handle is enough and
  // nothing has to be freed. The result is null when the function is missing, and callers must
  // test for that.
  FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof found);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

}  // namespace

// The window's own dpi where the system can tell it, else the screen's. The result is not zero
// even if both queries fail, which matters because ToDesigned divides by it.
int DpiOf(HWND hwnd) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up on the first call only; a missing function is remembered as null too.
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (hwnd != nullptr && getDpiForWindow != nullptr) {
    // Zero means the window handle was not valid; the screen's value is used then.
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// MulDiv rounds to the nearest integer. At one and a half times kDesignDpi, 5 designed pixels are
// 7.5 and become 8; ToDesigned turns 8 (5.33) back into 5.
int ToDevice(int designed, int dpi) { return MulDiv(designed, dpi, kDesignDpi); }
int ToDesigned(int device, int dpi) { return MulDiv(device, kDesignDpi, dpi); }

// Grows a client rectangle in device pixels to the whole window's, for a window without a menu bar
// (the FALSE). The fallback ignores `dpi` and uses the system's border sizes.
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFunction>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr) return adjustForDpi(rect, style, FALSE, exStyle, static_cast<UINT>(dpi));
  return AdjustWindowRectEx(rect, style, FALSE, exStyle);
}

// ---- fonts --------------------------------------------------------------------------

namespace {

// The character height a face is drawn at: the design's faces (font_substitutes.h)
// at the size that gives the designed advances, whichever face stands in.
int DrawnHeight(const TFont& font) {
  // A height of zero or less counts as 1, so the size calculations get a positive number.
  const int height = std::max(1, font.Height);
  const FontSubstitute* row = FindFontSubstitute(ToUtf8(font.Name));
  return row != nullptr ? SubstitutePixelSize(*row, height) : height;
}

LOGFONTW DesignedLogFont(const TFont& font, int dpi) {
  LOGFONTW lf{};
  // A negative lfHeight asks for the character height, a positive one for the cell height with its
  // internal leading. Zero would select a default size, hence the minimum of 1. A drawn height of
  // 12 at one and a half times kDesignDpi gives -18.
  lf.lfHeight = -std::max(1, ToDevice(DrawnHeight(font), dpi));  // the character height
  lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (font.Style & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (font.Style & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = static_cast<BYTE>(font.Charset);
  lf.lfQuality = DEFAULT_QUALITY;
  const std::wstring name = font.Name.empty() ? std::wstring(L"MS Shell Dlg") : Wide(font.Name);
  // At most LF_FACESIZE - 1 units are copied into the zeroed structure, so a longer name is cut
  // and still terminated.
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return lf;
}

int AdvanceOf(HDC dc, const LOGFONTW& lf, wchar_t c) {
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, &c, 1, &size);
  // A font must be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  return size.cx;
}

// Being called at all is the answer, so it sets the flag and returns 0 to end the enumeration at
// the first match.
int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Whether a family of that name is listed (as the font dialog lists them).
bool FamilyListed(HDC dc, const wchar_t* name) {
  LOGFONTW lf{};
  // DEFAULT_CHARSET matches the family in whatever character set it offers; zero would be
  // ANSI_CHARSET and miss some.
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, &NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

LOGFONTW LogFontOf(const TFont& font, int dpi) { return DesignedLogFont(font, dpi); }

// Extra spacing per character, in device pixels. Where ToDevice(1) is 1 and the dash measures 6
// both plain and bold, the widening is 0 and the result 1; if bold measures 7, the face already
// has its pixel and the result is 0. A larger widening would go negative and is held at 0.
int CharacterExtraOf(const TFont& font, int dpi) {
  // A designed face without a bold of its own is drawn bold a pixel wider
  // per character, and the layout counts on it; a stand-in with a true bold
  // gets that pixel as spacing.
  const FontSubstitute* row = FindFontSubstitute(ToUtf8(font.Name));
  if (row == nullptr || !row->boldAddsAPixel || !(font.Style & fsBold)) return 0;
  TFont plain = font;
  plain.Style &= ~static_cast<TFontStyles>(fsBold);
  HDC dc = GetDC(nullptr);
  const int widening = AdvanceOf(dc, DesignedLogFont(font, dpi), L'-') - AdvanceOf(dc, DesignedLogFont(plain, dpi), L'-');
  ReleaseDC(nullptr, dc);
  return std::max(0, ToDevice(1, dpi) - widening);
}

// The caller owns the font. SetFont stores it in the handle, which deletes it later.
HFONT MakeFont(const TFont& font, int dpi) {
  const LOGFONTW lf = LogFontOf(font, dpi);
  return CreateFontIndirectW(&lf);
}

LOGFONTW DrawnLogFont(const TFont& font, int dpi) {
  LOGFONTW lf = LogFontOf(font, dpi);
  // The family the system draws for the name (a face it substitutes, or a
  // fallback), where it lists that family under its own name.
  HDC dc = GetDC(nullptr);
  HFONT made = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, made);
  // With no buffer the call returns the size needed. It returns 0 for a font without outlines, and
  // then the requested name stays.
  const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
  if (size > 0) {
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc, size, metrics) > 0 && metrics->otmpFamilyName != nullptr) {
      // otmpFamilyName is declared as a pointer but holds a byte offset from the start of the
      // structure, so it is added to the buffer's address.
      const auto* family = reinterpret_cast<const wchar_t*>(buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName));
      // Another name of the same designed face (its English or Chinese name) stays as asked.
      const FontSubstitute* asked = FindFontSubstitute(ToUtf8(Narrow(lf.lfFaceName)));
      // The same face means equal names, ignoring case, or two names that lead to the same
      // substitute row. A null row must not count, or two unknown names would pass as one face.
      const bool sameFace = lstrcmpiW(family, lf.lfFaceName) == 0 ||
                            (asked != nullptr && asked == FindFontSubstitute(ToUtf8(Narrow(family))));
      if (family[0] != L'\0' && !sameFace && FamilyListed(dc, family)) wcsncpy(lf.lfFaceName, family, LF_FACESIZE - 1);
    }
  }
  SelectObject(dc, old);
  DeleteObject(made);
  ReleaseDC(nullptr, dc);
  return lf;
}

// The way back from DesignedLogFont: device height to drawn height, then through the substitute
// row, if the face has one, to the designed height. The sign of lfHeight is dropped.
TFont FontOf(const LOGFONTW& lf, TColor color, int dpi) {
  TFont font;
  font.Name = Narrow(lf.lfFaceName);
  const int drawn = std::max(1, ToDesigned(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, dpi));
  const FontSubstitute* row = FindFontSubstitute(ToUtf8(font.Name));
  font.Height = row != nullptr ? DesignedHeight(*row, drawn) : drawn;
  font.Color = color;
  // Weights below FW_BOLD, such as semibold, read as not bold, as TFont has no step in between.
  font.Style = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
               (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
  font.Charset = lf.lfCharSet;
  return font;
}

TShiftState ShiftStateOf(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= kShiftShift;
  if (keys & MK_CONTROL) s |= kShiftCtrl;
  // The MK_ flags of a mouse message have no bit for Alt, so it is asked for separately; a
  // negative value means the key is down.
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
  // With no form window yet, the control stays as it is, hidden and without a parent.
  if (parent == nullptr) return;
  if (GetParent(control.hwnd) != parent) {
    // SetParent does not change these style bits, so they have to be switched to a child's before
    // it is called.
    SetWindowLongPtrW(control.hwnd, GWL_STYLE,
                      (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
    SetParent(control.hwnd, parent);
  }
  // A control without its own font borrows the form's: the window gets the HFONT, but control.font
  // is left alone so that the form stays its owner.
  if (!control.ownFont) {
    const ControlHandle& f = *form->Handle();
    control.textColor = f.textColor;
    control.shownFont = f.shownFont;
    control.characterExtra = f.characterExtra;
    SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f.font), FALSE);
  }
  ShowWindow(control.hwnd, SW_SHOWNA);  // shown with its form
}

// The window is detached before the handle is freed, so the messages DestroyWindow sends go
// straight to the class procedure and cannot reach a deleted handle. `hwnd` is copied first
// because it is still needed after the reset.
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
  // A child's position is relative to its parent's client area; a window still without a form
  // keeps screen coordinates.
  if (parent != nullptr && (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  const int dpi = DpiOf(control.hwnd);
  // Where the program placed the window, it stands there; a size the window
  // took itself (a label's text) is turned into designed pixels, rounded up.
  TRect designed{ToDesigned(r.left, dpi), ToDesigned(r.top, dpi), 0, 0};
  // Each value is compared on its own, because rounding cannot always be undone. At half of
  // kDesignDpi, a designed 3 is placed at 2, which would convert back to 4; the match returns the
  // 3 that was asked for.
  if (control.placed && ToDevice(control.designed.left, dpi) == r.left) designed.left = control.designed.left;
  if (control.placed && ToDevice(control.designed.top, dpi) == r.top) designed.top = control.designed.top;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // In control.designed, `right` and `bottom` hold the width and height, whereas the rectangle
  // returned here has real right and bottom edges.
  const int w = control.placed && ToDevice(control.designed.right, dpi) == width ? control.designed.right
                                                                                   : MulDiv(width, kDesignDpi, dpi);
  const int h = control.placed && ToDevice(control.designed.bottom, dpi) == height ? control.designed.bottom
                                                                                     : MulDiv(height, kDesignDpi, dpi);
  designed.right = designed.left + w;
  designed.bottom = designed.top + h;
  return designed;
}

// The window at a place and size in designed pixels (kept in `designed`:
// left, top, width, height), in the device's.
void PlaceWindow(ControlHandle& control, int left, int top, int width, int height, UINT flags) {
  const int dpi = DpiOf(control.hwnd);
  RECT before{};
  // Taken before the move, as the repaint below needs the area the label has left.
  GetWindowRect(control.hwnd, &before);
  SetWindowPos(control.hwnd, nullptr, ToDevice(left, dpi), ToDevice(top, dpi), ToDevice(width, dpi),
               ToDevice(height, dpi), flags | SWP_NOZORDER | SWP_NOACTIVATE);
  // A label leaves no part of itself on the labels it stood over.
  if (control.isLabel) RepaintAround(control.hwnd, before);
}

void SetBounds(ControlHandle& control, int left, int top, int width, int height) {
  control.designed = TRect{left, top, width, height};
  control.placed = true;
  // A control with its own setBounds does the placing itself, from designed pixels. Such a handler
  // can use PlaceWindow; calling SetBounds on the same handle would lead back here.
  if (control.setBounds) {
    control.setBounds(left, top, width, height);
    return;
  }
  PlaceWindow(control, left, top, width, height, 0);
}

void Move(ControlHandle& control, int left, int top) {
  // Bounds compares against control.designed, so it must be read before that is overwritten. The
  // size it finds is recorded again with the new position.
  const TRect now = Bounds(control);
  control.designed = TRect{left, top, now.right - now.left, now.bottom - now.top};
  control.placed = true;
  // SWP_NOSIZE makes SetWindowPos ignore the zero width and height.
  PlaceWindow(control, left, top, 0, 0, SWP_NOSIZE);
}

// Resizes the window to its text in its current font, leaving the position alone. The text is
// measured in device pixels, and only the stored designed size is converted.
void FitToContent(ControlHandle& control) {
  const std::wstring text = WindowText(control.hwnd);
  HDC dc = GetDC(control.hwnd);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control.hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  // The measurement needs the same extra spacing the text is drawn with, or the last characters
  // would not fit.
  SetTextCharacterExtra(dc, control.characterExtra);
  RECT r{0, 0, 0, 0};
  // Empty text has no extent, so the window gets the height of one line and no width.
  if (text.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    // DT_CALCRECT only measures, and DT_NOPREFIX counts "&" as an ordinary character.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
  }
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control.hwnd, dc);
  RECT before{};
  GetWindowRect(control.hwnd, &before);
  // The size the text takes is the label's own: the designed size no longer holds.
  const int dpi = DpiOf(control.hwnd);
  control.designed.right = MulDiv(r.right - r.left, kDesignDpi, dpi);
  control.designed.bottom = MulDiv(r.bottom - r.top, kDesignDpi, dpi);
  // If the size already fits, the window is neither resized nor repainted; the designed size above
  // has been updated all the same.
  if (before.right - before.left == r.right - r.left && before.bottom - before.top == r.bottom - r.top) return;
  SetWindowPos(control.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  RepaintAround(control.hwnd, before);
}

// In device pixels of the screen, unlike Bounds, which answers in designed pixels relative to the
// parent.
TRect ScreenRect(const ControlHandle& control) {
  RECT r{};
  GetWindowRect(control.hwnd, &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

// Reads the control's own style bit, not IsWindowVisible, so a control on a hidden form still
// counts as shown.
bool Shown(const ControlHandle& control) { return (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

void SetShown(ControlHandle& control, bool shown) {
  // Hiding a window does not take the keyboard focus from it, so the focus is first handed to the
  // parent.
  if (!shown && GetFocus() == control.hwnd) SetFocus(GetParent(control.hwnd));
  ShowWindow(control.hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

bool Enabled(const ControlHandle& control) { return (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_DISABLED) == 0; }
void SetEnabled(ControlHandle& control, bool enabled) { EnableWindow(control.hwnd, enabled ? TRUE : FALSE); }

unsigned FocusWaysOf(const ControlHandle& control) { return control.focusWays; }

// Only the Tab part has a window style, which the dialog manager reads; the click part lives in
// focusWays alone.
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
  // Focus in a child window counts as the control's, as with the edit field inside a combo box.
  return focus != nullptr && (focus == control.hwnd || IsChild(control.hwnd, focus));
}

// The dialog manager's Tab walks the windows with WS_TABSTOP in their z-order.
void ChainTabOrder(const std::vector<ControlHandle*>& controls) {
  // Each window is put directly behind its predecessor, front to back, so the predecessor is
  // already in its final place. The first one stays where it is, and a list of fewer than two
  // changes nothing.
  for (std::size_t i = 1; i < controls.size(); ++i) {
    SetWindowPos(controls[i]->hwnd, controls[i - 1]->hwnd, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void SetFont(ControlHandle& window, const TFont& font) {
  const int dpi = DpiOf(window.hwnd);
  HFONT made = MakeFont(font, dpi);
  window.textColor = font.Color;
  window.shownFont = font;
  window.characterExtra = CharacterExtraOf(font, dpi);
  SendMessageW(window.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  // Only a form's handle has `form` set. Any other control becomes the owner of its font here, and
  // from then on AttachToForm and the form's SetFont leave it alone.
  if (window.form != nullptr) {
    // A form hands its font on to the children without their own.
    for (HWND child = GetWindow(window.hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      ControlHandle* c = HandleOf(child);
      // Children without a ControlHandle are skipped as well, since there is nowhere to note their
      // colour and spacing.
      if (c == nullptr || c->ownFont) continue;
      c->textColor = font.Color;
      c->shownFont = font;
      c->characterExtra = window.characterExtra;
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    }
  } else {
    window.ownFont = true;
  }
  // The old font goes last: until the WM_SETFONT messages above are through, this window and the
  // children borrowing from it still use it.
  if (window.font != nullptr) DeleteObject(window.font);
  window.font = made;
}

void SetCursorShape(ControlHandle& control, TCursor cursor) {
  // LoadCursorW returns a shared system cursor, which must not be destroyed. Null for the other
  // shapes lets ControlProc leave the cursor to the class.
  control.cursor = cursor == TCursor::crHandPoint ? LoadCursorW(nullptr, IDC_HAND) : nullptr;
}

// The tooltip of a control: one tooltip window of the common controls for
// all, with a tool per control that has a hint.
void SetHint(ControlHandle& control, const std::string& hint) {
  // Created on the first call and kept; if that fails, later hints are ignored too.
  static HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (tips == nullptr) return;
  std::wstring text = Wide(hint);
  TOOLINFOW tool{};
  // The size of the structure without its newest field, which version 5 of the common controls
  // also accepts; it refuses the full size.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = 0x0001 /* TTF_IDISHWND */ | TTF_SUBCLASS;
  tool.hwnd = GetParent(control.hwnd) != nullptr ? GetParent(control.hwnd) : control.hwnd;
  // With TTF_IDISHWND the id is the control's window, and together with `hwnd` it identifies the
  // tool.
  tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
  tool.lpszText = text.data();
  // Removing the tool first lets the add below replace an earlier hint. With an empty hint only
  // the removal happens, and the control has no tooltip.
  SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (!hint.empty()) SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace native

}  // namespace tessaline
