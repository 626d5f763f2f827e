// TImage on a window of its own that draws a PNG picture, decoded by the
// Windows Imaging Component into a 32-bit bitmap, stretched to fill the
// control. (Read as an icon image instead, a 24-bit PNG comes out with red
// and blue exchanged under Wine.)
#include "platform/win32/win32_internal.h"

#include <wincodec.h>

namespace tessaline {

namespace {

// Hangs on the window as a property: the TImage constructor makes it, and ImageProc frees it
// together with its bitmap. The width and height are the bitmap's own pixels, not the control's.
struct ImageState {
  HBITMAP bitmap = nullptr;
  int width = 0, height = 0;
  bool stretch = true;
};

constexpr wchar_t kImageClass[] = L"TessalineImage";

ImageState* StateOf(HWND hwnd) { return reinterpret_cast<ImageState*>(GetPropW(hwnd, L"TessalineImage")); }

LRESULT CALLBACK ImageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // The state is attached after the window is made, so a paint may find none. BeginPaint and
    // EndPaint run even with nothing to draw, as the window would otherwise stay invalid and be
    // asked to paint again and again.
    if (ImageState* s = StateOf(hwnd); s != nullptr && s->bitmap != nullptr) {
      RECT r{};
      GetClientRect(hwnd, &r);
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, s->bitmap);
      SetStretchBltMode(dc, COLORONCOLOR);
      // Stretching does not keep the proportions: a picture of 200 by 100 in a control of 150 by
      // 150 becomes square. Unstretched, it is drawn at its own size from the top left corner.
      StretchBlt(dc, 0, 0, s->stretch ? r.right : s->width, s->stretch ? r.bottom : s->height, source, 0, 0,
                 s->width, s->height, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  // WM_NCDESTROY is the last message a window gets, so no later paint can look up the freed state.
  if (message == WM_NCDESTROY) {
    if (ImageState* s = static_cast<ImageState*>(RemovePropW(hwnd, L"TessalineImage"))) {
      if (s->bitmap != nullptr) DeleteObject(s->bitmap);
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

// Releases a COM interface at the end of its scope.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

// A PNG decoded into a top-down 32-bit bitmap; null if it is no picture.
HBITMAP DecodePng(const std::string& png, int& width, int& height) {
  // COM may already be open on this thread. S_FALSE counts as success and needs its own
  // CoUninitialize; a thread already set up in another mode gives a failure, which must not be
  // balanced.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HBITMAP bitmap = nullptr;
  {
    // The inner block makes these release their interfaces, last one first, before CoUninitialize
    // is called below.
    Released<IWICImagingFactory> factory;
    Released<IWICStream> stream;
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    Released<IWICFormatConverter> converter;
    UINT w = 0, h = 0;
    // Each step runs only if the one before it succeeded, so a failure anywhere leaves bitmap
    // null. The limit of 16384 a side keeps w * 4 * h at no more than 2^30 bytes, which fits the
    // 32-bit sizes.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory.p))) &&
        SUCCEEDED(factory.p->CreateStream(&stream.p)) &&
        SUCCEEDED(stream.p->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())),
                                                 static_cast<DWORD>(png.size()))) &&
        SUCCEEDED(factory.p->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                     &decoder.p)) &&
        SUCCEEDED(decoder.p->GetFrame(0, &frame.p)) && SUCCEEDED(factory.p->CreateFormatConverter(&converter.p)) &&
        SUCCEEDED(converter.p->Initialize(frame.p, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter.p->GetSize(&w, &h)) && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = static_cast<LONG>(w);
      info.bmiHeader.biHeight = -static_cast<LONG>(h);  // top-down, as WIC hands the rows
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      // A row of w pixels takes w * 4 bytes, which is already the multiple of four that bitmap
      // rows need: 3 pixels make 12 bytes, with no padding.
      if (bitmap != nullptr && FAILED(converter.p->CopyPixels(nullptr, w * 4, w * 4 * h, static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        bitmap = nullptr;
      }
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return bitmap;
}

}  // namespace

TImage::TImage(TForm* parent, std::string name)
    : TControl(parent, std::move(name), MakeChildWindow(parent, ImageClass(), WS_VISIBLE)) {
  SetPropW(Handle()->hwnd, L"TessalineImage", new ImageState);
}

void TImage::SetPicturePng(const std::string& pngBytes) {
  ImageState* s = StateOf(Handle()->hwnd);
  int width = 0, height = 0;
  HBITMAP bitmap = DecodePng(pngBytes, width, height);
  // Bytes that are no picture leave the old one showing; it is deleted only once its successor
  // exists.
  if (bitmap == nullptr) return;
  if (s->bitmap != nullptr) DeleteObject(s->bitmap);
  s->bitmap = bitmap;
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
