// TImage on a window of its own that draws a PNG picture, decoded by Windows
// itself (a PNG is an icon image Windows reads, since Vista), stretched to
// fill the control.
#include "platform/win32/win32_internal.h"

namespace tessaline {

namespace {

struct ImageState {
  HICON icon = nullptr;
  int width = 0, height = 0;
  bool stretch = true;
};

constexpr wchar_t kImageClass[] = L"TessalineImage";

ImageState* StateOf(HWND hwnd) { return reinterpret_cast<ImageState*>(GetPropW(hwnd, L"TessalineImage")); }

LRESULT CALLBACK ImageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (ImageState* s = StateOf(hwnd); s != nullptr && s->icon != nullptr) {
      RECT r{};
      GetClientRect(hwnd, &r);
      DrawIconEx(dc, 0, 0, s->icon, s->stretch ? r.right : s->width, s->stretch ? r.bottom : s->height, 0, nullptr,
                 DI_NORMAL);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_NCDESTROY) {
    if (ImageState* s = static_cast<ImageState*>(RemovePropW(hwnd, L"TessalineImage"))) {
      if (s->icon != nullptr) DestroyIcon(s->icon);
      delete s;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* ImageClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ImageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kImageClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return kImageClass;
}

// The width and height of a PNG from its header.
bool PngSize(const std::string& png, int& width, int& height) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return false;
  auto be32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
                            static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return width > 0 && height > 0;
}

}  // namespace

TImage::TImage(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeChildWindow(parent, ImageClass(), WS_VISIBLE)) {
  SetPropW(Handle()->hwnd, L"TessalineImage", new ImageState);
}

void TImage::SetPicturePng(const std::string& pngBytes) {
  ImageState* s = StateOf(Handle()->hwnd);
  int width = 0, height = 0;
  if (!PngSize(pngBytes, width, height)) return;
  HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(pngBytes.data())),
                                        static_cast<DWORD>(pngBytes.size()), TRUE, 0x00030000, width, height,
                                        LR_DEFAULTCOLOR);
  if (icon == nullptr) return;
  if (s->icon != nullptr) DestroyIcon(s->icon);
  s->icon = icon;
  s->width = width;
  s->height = height;
  InvalidateRect(Handle()->hwnd, nullptr, TRUE);
}

bool TImage::Stretch() const { return StateOf(Handle()->hwnd)->stretch; }

void TImage::SetStretch(bool stretch) {
  StateOf(Handle()->hwnd)->stretch = stretch;
  InvalidateRect(Handle()->hwnd, nullptr, TRUE);
}

}  // namespace tessaline
