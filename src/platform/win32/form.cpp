// The form on a top-level Win32 window: a fixed client area, a caption with
// only the close button, dropped files (WM_DROPFILES), and the messages its
// child controls send to it (WM_COMMAND, WM_CTLCOLOR*). The shared part is
// in control_common.cpp.
#include "platform/win32/win32_internal.h"

#include "platform/session_end.h"

#include <algorithm>
#include <vector>

namespace tessaline {

namespace {

constexpr wchar_t kFormClass[] = L"TessalineForm";
// Creating the window and the size calculations below use these same two style constants; a frame
// style given to one and not the other would make the client area differ from the size asked for.
// Without WS_THICKFRAME the user cannot resize the form.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

// DragQueryFileW is asked first for the count, then for each length without the terminating null.
// The buffer therefore has one unit more and the resize drops it: a name of 8 units is read into 9
// and kept as 8.
void DropFiles(TForm& form, HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> names;
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(length);
    names.push_back(Narrow(name));
  }
  TDropFiles files(std::move(names));
  RunHandler([&form, &files] { form.WMDropFiles(files); });
  DragFinish(drop);
}

// The form's font and every control's place and font again, at the window's DPI now.
void Rescale(ControlHandle& form) {
  if (form.placed) {
    const int dpi = DpiOf(form.hwnd);
    // SetClientSize stores the design with left and top 0, so right and bottom are the width and
    // height. The adjustment moves the edges outward by the frame, which makes left and top
    // negative; hence the window's size is taken from the differences.
    RECT r{0, 0, ToDevice(form.designed.right, dpi), ToDevice(form.designed.bottom, dpi)};
    AdjustWindowRectForDpi(&r, kFormStyle, kFormExStyle, dpi);
    SetWindowPos(form.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  native::SetFont(form, form.shownFont);
  for (HWND child = GetWindow(form.hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    ControlHandle* c = HandleOf(child);
    if (c == nullptr) continue;
    if (c->ownFont) native::SetFont(*c, c->shownFont);
    if (c->placed) {
      const TRect d = c->designed;
      native::SetBounds(*c, d.left, d.top, d.right, d.bottom);
    }
    // A label's size follows its text and font, so it is fitted last, after its font and place are
    // set.
    if (c->isLabel) native::FitToContent(*c);
  }
  InvalidateRect(form.hwnd, nullptr, TRUE);
}

// Messages also arrive while CreateWindowExW still runs and after DestroyFormWindow has unlinked
// the handle, so h and form can be null here. A case that breaks out of the switch ends in
// DefWindowProcW.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlHandle* h = HandleOf(hwnd);
  TForm* form = h != nullptr ? h->form : nullptr;
  switch (message) {
    case WM_CLOSE:
      // The form is only hidden, and returning 0 keeps DefWindowProcW from destroying the window;
      // that is left to DestroyFormWindow.
      if (form == nullptr || AnswerCloseRequest(*form)) ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_COMMAND:
      // Control notifications carry the control's window in lParam and their code, such as
      // BN_CLICKED, in the high word of wParam. Menu and accelerator commands have lParam 0 and
      // take the default way.
      if (lParam != 0) {
        ControlHandle* child = HandleOf(reinterpret_cast<HWND>(lParam));
        if (child != nullptr && child->onCommand) child->onCommand(HIWORD(wParam));
        return 0;
      }
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      ControlHandle* child = item != nullptr ? HandleOf(item->hwndItem) : nullptr;
      if (child != nullptr && child->onDrawItem) {
        child->onDrawItem(*item);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (h != nullptr) {
        // Read-only edit boxes and buttons stand on the form's background, in
        // their font's colour (labels paint themselves).
        HDC dc = reinterpret_cast<HDC>(wParam);
        ControlHandle* child = HandleOf(reinterpret_cast<HWND>(lParam));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, child != nullptr ? child->textColor : h->textColor);
        return reinterpret_cast<LRESULT>(h->background != nullptr ? h->background : GetStockObject(WHITE_BRUSH));
      }
      break;
    case WM_ERASEBKGND:
      if (h != nullptr && h->background != nullptr) {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, h->background);
        return 1;
      }
      break;
    case WM_QUERYENDSESSION:
      // The session ends (logout, shutdown): what must outlive the program
      // is kept now, without a question, and the session may go on.
      RunEndRequestHandler(EndRequest::kSessionEnd);
      return TRUE;
    case WM_ENDSESSION:
      // wParam is FALSE when the end of the session was called off. When it does end, the handler
      // runs here a second time, after the run for the query.
      if (wParam != FALSE) RunEndRequestHandler(EndRequest::kSessionEnd);
      return 0;
    case WM_DPICHANGED:
      if (h != nullptr) {
        // Moved to a screen of another scale: the window takes the place the
        // system suggests, and every control its designed place and font at
        // the new scale.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // The window is placed first: Rescale then corrects the size from the design with
        // SWP_NOMOVE, so the suggested position stands.
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Rescale(*h);
        return 0;
      }
      break;
    case WM_DROPFILES:
      if (form != nullptr) {
        DropFiles(*form, reinterpret_cast<HDROP>(wParam));
      } else {
        DragFinish(reinterpret_cast<HDROP>(wParam));
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterFormClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kFormClass;
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

namespace native {

ControlHandlePtr NewFormWindow(TForm& form) {
  RegisterFormClass();
  ControlHandlePtr handle(new ControlHandle);
  handle->form = &form;
  handle->hwnd = CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 200,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The link is set only once the window exists, so messages sent during creation get default
  // handling. The raw pointer holds as long as the returned handle lives; DestroyFormWindow clears
  // it before freeing the handle.
  SetWindowLongPtrW(handle->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle.get()));
  return handle;
}

// The order matters: the window is unlinked before the handle is freed, and destroyed last, so the
// messages DestroyWindow sends to FormProc find no handle instead of a freed one.
void DestroyFormWindow(ControlHandlePtr& window) {
  HWND hwnd = window->hwnd;
  window->form = nullptr;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  window.reset();
  ::DestroyWindow(hwnd);
}

}  // namespace native

std::string TForm::Caption() const { return WindowTextBytes(handle_->hwnd); }
void TForm::SetCaption(const std::string& caption) { SetWindowTextW(handle_->hwnd, Wide(caption).c_str()); }

void TForm::SetClientSize(int width, int height) {
  // Negative sizes count as 0. The designed size is kept so that Rescale can start from it at
  // every change of DPI and rounding does not add up.
  handle_->designed = TRect{0, 0, std::max(0, width), std::max(0, height)};
  handle_->placed = true;
  const int dpi = DpiOf(handle_->hwnd);
  RECT r{0, 0, ToDevice(std::max(0, width), dpi), ToDevice(std::max(0, height), dpi)};
  AdjustWindowRectForDpi(&r, kFormStyle, kFormExStyle, dpi);
  SetWindowPos(handle_->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The client area in designed pixels: the size the program gave, while the
// window has it at its DPI.
int TForm::ClientWidth() const {
  RECT r{};
  GetClientRect(handle_->hwnd, &r);
  const int dpi = DpiOf(handle_->hwnd);
  // Converting device pixels back may round to another number than the program gave, so the
  // designed width is returned as long as it still converts to the real one.
  if (handle_->placed && ToDevice(handle_->designed.right, dpi) == r.right) return handle_->designed.right;
  return ToDesigned(r.right - r.left, dpi);
}

int TForm::ClientHeight() const {
  RECT r{};
  GetClientRect(handle_->hwnd, &r);
  const int dpi = DpiOf(handle_->hwnd);
  if (handle_->placed && ToDevice(handle_->designed.bottom, dpi) == r.bottom) return handle_->designed.bottom;
  return ToDesigned(r.bottom - r.top, dpi);
}

void TForm::SetColor(TColor color) {
  if (handle_->background != nullptr) DeleteObject(handle_->background);
  handle_->background = CreateSolidBrush(color);  // TColor is a COLORREF
  InvalidateRect(handle_->hwnd, nullptr, TRUE);
}

void TForm::CenterOnScreen() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT r{};
  GetWindowRect(handle_->hwnd, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // Half of the space left over goes on each side: a form 400 wide in a work area from 0 to 1920
  // starts at 760. A form wider than the area gets a negative offset and overhangs both sides
  // equally.
  SetWindowPos(handle_->hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TPoint TForm::Position() const {
  RECT r{};
  GetWindowRect(handle_->hwnd, &r);
  return TPoint{r.left, r.top};
}

void TForm::DragAcceptFiles(bool accept) { ::DragAcceptFiles(handle_->hwnd, accept ? TRUE : FALSE); }

bool TForm::AcceptsDroppedFiles() const {
  return (GetWindowLongPtrW(handle_->hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

void TForm::SetIcon(const std::string& pngBytes) {
  // Windows reads a PNG as an icon image of its own (since Vista).
  auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(pngBytes.data()));
  const DWORD size = static_cast<DWORD>(pngBytes.size());
  for (int which : {ICON_BIG, ICON_SMALL}) {
    const int side = GetSystemMetrics(which == ICON_BIG ? SM_CXICON : SM_CXSMICON);
    HICON icon = CreateIconFromResourceEx(bytes, size, TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
    if (icon != nullptr) SendMessageW(handle_->hwnd, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

void TForm::Show() {
  ShowWindow(handle_->hwnd, SW_SHOW);
  UpdateWindow(handle_->hwnd);
}

bool TForm::Showing() const { return IsWindowVisible(handle_->hwnd) != FALSE; }

// SendMessageW returns once WM_CLOSE is handled, so the close request has been answered by then;
// the form still shows if it was refused.
void TForm::Close() { SendMessageW(handle_->hwnd, WM_CLOSE, 0, 0); }

}  // namespace tessaline
