// TMemo on Win32: a window of its own that draws the core's document model
// (DocumentMemo, TextLayout) with GDI, only the rows and columns in view,
// converting only what it paints to UTF-16. Keys, mouse, scroll bars, the
// clipboard (CF_UNICODETEXT) and input methods (IMM32: the composition is
// drawn at the caret by the memo itself, the result typed in).
#include "platform/memo_control.h"

#include "platform/win32/win32_internal.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_map>

#include "core/codepage.h"
#include "core/document_memo.h"
#include "core/memo_utf16_index.h"
#include "core/text_layout.h"
#include "platform/dialogs.h"
#include "platform/win32/memo_automation.h"

namespace tessaline {

namespace {

constexpr wchar_t kMemoClass[] = L"TessalineMemo";
constexpr int kMargin = 2;  // pixels left of the first column

}  // namespace

// A tab stop is 8 average characters, the average taken over the 52 Latin
// letters, rounded: the font's own average width (tmAveCharWidth) is the
// Chinese width in the CJK faces, twice what a tab of 8 columns should be.
int TabStopOf(HDC dc) {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  SIZE letters{};
  GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  if (letters.cx <= 0) {
    SIZE space{};
    GetTextExtentPoint32W(dc, L" ", 1, &space);
    return std::max<int>(1, 8 * space.cx);
  }
  return std::max<int>(1, 8 * ((letters.cx + 26) / 52));
}

namespace {

// Advances of the memo's font, measured by GDI once per code point.
class GdiAdvances : public GlyphAdvances {
 public:
  void SetFont(HWND hwnd, HFONT font) {
    cache_.clear();
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    lineHeight_ = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
    tab_ = TabStopOf(dc);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    hwnd_ = hwnd;
    font_ = font;
  }
  int Advance(char32_t codePoint) override {
    auto it = cache_.find(codePoint);
    if (it != cache_.end()) return it->second;
    wchar_t units[2];
    int n = 1;
    if (codePoint >= 0x10000) {
      units[0] = static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
      units[1] = static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
      n = 2;
    } else {
      units[0] = static_cast<wchar_t>(codePoint < 0x20 ? 0x25A1 : codePoint);  // a box for a control character
    }
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, units, n, &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const int advance = std::max<int>(1, size.cx);
    cache_.emplace(codePoint, advance);
    return advance;
  }
  int TabStop() override { return tab_; }
  int LineHeight() const { return lineHeight_; }

 private:
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  int lineHeight_ = 16;
  int tab_ = 64;
  std::unordered_map<char32_t, int> cache_;
};

}  // namespace

// The view of one memo: the memo is the document model (TMemo is a
// DocumentMemo); this is what the window adds to it.
struct MemoState final : AutomationMemoView {
  explicit MemoState(TMemo& memo) : owner(memo), doc(memo), layout(memo) {}
  ~MemoState() override { DisconnectAutomation(automation); }
  TMemo& owner;
  DocumentMemo& doc;
  TextLayout layout;
  GdiAdvances advances;
  HWND hwnd = nullptr;
  std::size_t topLine = 0;
  std::int64_t xOffset = 0;
  std::int64_t goalX = -1;  // the x Up and Down keep
  bool selecting = false;   // the left button is down
  wchar_t pendingHigh = 0;  // the first half of a typed surrogate pair
  std::wstring composition;  // the input method's text not yet committed
  // Assistive technology: the UI Automation provider and the UTF-16 offsets
  // it counts in, both made when a client first asks.
  MemoAutomation* automation = nullptr;
  std::unique_ptr<Utf16Index> utf16;

  // AutomationMemoView
  DocumentMemo& Document() override { return doc; }
  Utf16Index& Utf16() override {
    if (utf16 == nullptr) utf16 = std::make_unique<Utf16Index>(doc.Buffer());
    return *utf16;
  }
  HWND Window() override { return hwnd; }
  RECT CharacterRect(std::size_t pos) override {
    const std::size_t line = doc.Buffer().LineOfPosition(pos);
    const std::int64_t x = layout.XOf(line, pos) - xOffset + kMargin;
    const std::size_t next = std::min(doc.NextCharStart(pos), layout.LineEnd(line));
    const std::int64_t right = next > pos ? layout.XOf(line, next) - xOffset + kMargin : x + advances.Advance(' ');
    const std::int64_t y = (static_cast<std::int64_t>(line) - static_cast<std::int64_t>(topLine)) * advances.LineHeight();
    auto clampLong = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, -30000, 30000)); };
    return RECT{clampLong(x), clampLong(y), clampLong(right), clampLong(y + advances.LineHeight())};
  }
  std::size_t PositionAt(POINT p) override { return PositionAtPoint(p.x, p.y); }
  void ScrollToPosition(std::size_t pos) override {
    const std::size_t line = doc.Buffer().LineOfPosition(pos);
    const std::size_t rows = static_cast<std::size_t>(Rows());
    if (line < topLine || line >= topLine + rows) topLine = line;
    UpdateScrollBars();
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret();
  }
  std::string Name() override { return owner.AccessibleName(); }

  // WM_GETTEXT: the text as far as the buffer holds it, in UTF-16.
  LRESULT CopyText(WPARAM capacity, LPARAM buffer) {
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    if (out == nullptr || capacity == 0) return 0;
    const std::size_t units = std::min<std::size_t>(capacity - 1, Utf16().Length());
    const std::size_t end = Utf16().PositionOf(units);
    std::u16string text = ToUtf16(doc.Buffer().Substr(0, end));
    if (text.size() > units) text.resize(units);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = L'\0';
    return static_cast<LRESULT>(text.size());
  }

  int Rows() const {
    RECT r{};
    GetClientRect(hwnd, &r);
    return std::max(1, static_cast<int>(r.bottom / advances.LineHeight()));
  }
  int ClientWidth() const {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r.right;
  }
  std::size_t CaretLine() const { return doc.Buffer().LineOfPosition(doc.Caret()); }
  std::size_t Lines() const { return layout.LineCount(); }

  void UpdateScrollBars() {
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                 static_cast<int>(std::min<std::size_t>(Lines() - 1 + Rows() - 1, 0x7FFFFFFF)),
                 static_cast<UINT>(Rows()), static_cast<int>(topLine), 0};
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
    const std::int64_t widest = std::max<std::int64_t>(layout.WidestKnown(), xOffset + ClientWidth());
    SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                 static_cast<int>(std::min<std::int64_t>(widest + kMargin, 0x7FFFFFFF)),
                 static_cast<UINT>(ClientWidth()), static_cast<int>(std::min<std::int64_t>(xOffset, 0x7FFFFFFF)), 0};
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
  }

  // The caret's place in the client area.
  POINT CaretPoint() {
    const std::size_t line = CaretLine();
    const std::int64_t x = layout.XOf(line, doc.Caret()) - xOffset + kMargin;
    const std::int64_t y = (static_cast<std::int64_t>(line) - static_cast<std::int64_t>(topLine)) * advances.LineHeight();
    return POINT{static_cast<LONG>(std::clamp<std::int64_t>(x, -30000, 30000)),
                 static_cast<LONG>(std::clamp<std::int64_t>(y, -30000, 30000))};
  }

  void PlaceCaret() {
    const POINT p = CaretPoint();
    if (GetFocus() == hwnd) SetCaretPos(p.x, p.y);
    if (HIMC imc = ImmGetContext(hwnd)) {
      COMPOSITIONFORM form{CFS_POINT, p, {}};
      ImmSetCompositionWindow(imc, &form);
      ImmReleaseContext(hwnd, imc);
    }
  }

  // Scrolls so that the caret is in view.
  void ShowCaret() {
    const std::size_t line = CaretLine();
    const std::size_t rows = static_cast<std::size_t>(Rows());
    if (line < topLine) topLine = line;
    if (line >= topLine + rows) topLine = line - rows + 1;
    const std::int64_t x = layout.XOf(line, doc.Caret());
    const int width = ClientWidth() - 2 * kMargin;
    if (x < xOffset) xOffset = std::max<std::int64_t>(0, x - width / 3);
    if (x > xOffset + width) xOffset = x - width + width / 3;
    UpdateScrollBars();
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret();
  }

  std::size_t PositionAtPoint(int x, int y) {
    std::int64_t row = static_cast<std::int64_t>(topLine) + (y < 0 ? -1 : y / advances.LineHeight());
    row = std::clamp<std::int64_t>(row, 0, static_cast<std::int64_t>(Lines()) - 1);
    return layout.PositionAt(static_cast<std::size_t>(row), xOffset + x - kMargin);
  }

  void Move(std::size_t caret, bool extend) {
    doc.SetSelection(extend ? doc.Anchor() : caret, caret);
    ShowCaret();
  }

  void Paint(HDC dc, const RECT& area) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // Drawn off screen first, so that typing does not flicker.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(mem, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(mem, owner.Handle()->font != nullptr
                                            ? static_cast<HGDIOBJ>(owner.Handle()->font)
                                            : reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(mem, TRANSPARENT);
    const int lineHeight = advances.LineHeight();
    const std::size_t selMin = std::min(doc.Anchor(), doc.Caret()), selMax = std::max(doc.Anchor(), doc.Caret());
    const COLORREF text = enabled ? owner.Handle()->textColor : GetSysColor(COLOR_GRAYTEXT);
    std::vector<LaidChar> chars;
    const std::size_t first = topLine + static_cast<std::size_t>(std::max<LONG>(0, area.top) / lineHeight);
    const std::int64_t widestBefore = layout.WidestKnown();
    for (std::size_t line = first; line < Lines(); ++line) {
      const int y = static_cast<int>(line - topLine) * lineHeight;
      if (y >= area.bottom) break;
      layout.LineWidth(line);  // the lines in view set the horizontal scroll range
      chars.clear();
      layout.CharsInSpan(line, xOffset, xOffset + client.right, chars);
      // The selection, the line break of a selected line included.
      const std::size_t start = layout.LineStart(line), end = layout.LineEnd(line);
      if (selMin < selMax && selMin <= end && selMax > start) {
        const std::int64_t x0 = layout.XOf(line, std::max(selMin, start));
        std::int64_t x1 = selMax > end ? layout.XOf(line, end) + advances.Advance(' ') : layout.XOf(line, selMax);
        RECT r{static_cast<LONG>(std::clamp<std::int64_t>(x0 - xOffset + kMargin, -1, client.right + 1)), y,
               static_cast<LONG>(std::clamp<std::int64_t>(x1 - xOffset + kMargin, -1, client.right + 1)),
               y + lineHeight};
        FillRect(mem, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      for (const LaidChar& c : chars) {
        const int x = static_cast<int>(c.x - xOffset) + kMargin;
        const bool selected = c.pos >= selMin && c.pos < selMax;
        SetTextColor(mem, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        if (c.codePoint == '\t') continue;
        if (c.codePoint < 0x20 || (c.codePoint >= kEscapeBase + 0x80 && c.codePoint <= kEscapeBase + 0xFF)) {
          // A control character or a byte that does not decode: a box.
          RECT box{x + 1, y + 2, x + std::max(2, c.advance - 1), y + lineHeight - 2};
          FrameRect(mem, &box, GetSysColorBrush(selected ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
          continue;
        }
        wchar_t units[2];
        int n = 1;
        if (c.codePoint >= 0x10000) {
          units[0] = static_cast<wchar_t>(0xD800 + ((c.codePoint - 0x10000) >> 10));
          units[1] = static_cast<wchar_t>(0xDC00 + ((c.codePoint - 0x10000) & 0x3FF));
          n = 2;
        } else {
          units[0] = static_cast<wchar_t>(c.codePoint);
        }
        ExtTextOutW(mem, x, y, 0, nullptr, units, static_cast<UINT>(n), nullptr);
      }
    }
    // The input method's composition, at the caret, underlined.
    if (!composition.empty()) {
      const POINT p = CaretPoint();
      SIZE size{};
      GetTextExtentPoint32W(mem, composition.c_str(), static_cast<int>(composition.size()), &size);
      RECT r{p.x, p.y, p.x + size.cx, p.y + lineHeight};
      FillRect(mem, &r, GetSysColorBrush(COLOR_WINDOW));
      SetTextColor(mem, text);
      ExtTextOutW(mem, p.x, p.y, 0, nullptr, composition.c_str(), static_cast<UINT>(composition.size()), nullptr);
      RECT line{p.x, p.y + lineHeight - 1, p.x + size.cx, p.y + lineHeight};
      FillRect(mem, &line, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left, area.top, SRCCOPY);
    if (layout.WidestKnown() != widestBefore) UpdateScrollBars();
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
  }

  void Scroll(int bar, int code, int thumb) {
    if (bar == SB_VERT) {
      std::int64_t top = static_cast<std::int64_t>(topLine);
      switch (code) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= Rows(); break;
        case SB_PAGEDOWN: top += Rows(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = thumb; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = static_cast<std::int64_t>(Lines()); break;
        default: return;
      }
      topLine = static_cast<std::size_t>(std::clamp<std::int64_t>(top, 0, static_cast<std::int64_t>(Lines()) - 1));
    } else {
      std::int64_t x = xOffset;
      const int step = advances.Advance('x') * 4;
      switch (code) {
        case SB_LINELEFT: x -= step; break;
        case SB_LINERIGHT: x += step; break;
        case SB_PAGELEFT: x -= ClientWidth(); break;
        case SB_PAGERIGHT: x += ClientWidth(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = thumb; break;
        default: return;
      }
      xOffset = std::max<std::int64_t>(0, x);
    }
    UpdateScrollBars();
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret();
  }

  void Type(const std::wstring& text) {
    if (text.empty()) return;
    doc.UserInsert(FromUtf16(std::u16string(text.begin(), text.end())));
  }

  // One of the memo's own edits as the user asks for it from the keyboard:
  // a read-only memo refuses it, as it refuses typing.
  template <class F>
  void Edit(F edit) {
    if (doc.ReadOnly()) {
      doc.ReportRefusedEdit();
    } else {
      edit();
    }
  }

  bool Key(WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::size_t caret = doc.Caret(), line = CaretLine();
    const int rows = Rows();
    auto vertical = [&](std::int64_t delta) {
      if (goalX < 0) goalX = layout.XOf(line, caret);
      const std::int64_t target = std::clamp<std::int64_t>(static_cast<std::int64_t>(line) + delta, 0,
                                                           static_cast<std::int64_t>(Lines()) - 1);
      const std::int64_t keep = goalX;
      Move(layout.PositionAt(static_cast<std::size_t>(target), keep), shift);
      goalX = keep;
    };
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT) goalX = -1;
    switch (key) {
      case VK_LEFT: Move(ctrl ? doc.PrevWordStart(caret) : doc.PrevCharStart(caret), shift); return true;
      case VK_RIGHT: Move(ctrl ? doc.NextWordStart(caret) : doc.NextCharStart(caret), shift); return true;
      case VK_UP: vertical(-1); return true;
      case VK_DOWN: vertical(1); return true;
      case VK_PRIOR: vertical(-rows); return true;
      case VK_NEXT: vertical(rows); return true;
      case VK_HOME: Move(ctrl ? 0 : layout.LineStart(line), shift); return true;
      case VK_END: Move(ctrl ? doc.Buffer().Length() : layout.LineEnd(line), shift); return true;
      case VK_DELETE:
        if (shift) {
          Edit([this] { doc.CutToClipboard(); });
        } else {
          doc.UserDelete();
        }
        return true;
      case VK_INSERT:
        if (ctrl) doc.CopyToClipboard();
        if (shift) Edit([this] { doc.PasteFromClipboard(); });
        return ctrl || shift;
      default: break;
    }
    if (!ctrl) return false;
    switch (key) {
      case 'A': doc.SelectAll(); ShowCaret(); return true;
      case 'C': doc.CopyToClipboard(); return true;
      case 'X': Edit([this] { doc.CutToClipboard(); }); return true;
      case 'V': Edit([this] { doc.PasteFromClipboard(); }); return true;
      case 'Z': Edit([this] { doc.Undo(); }); return true;
      default: return false;
    }
  }

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc, ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_SIZE: UpdateScrollBars(); return 0;
      case WM_SETFOCUS:
        CreateCaret(hwnd, nullptr, 1, advances.LineHeight());
        PlaceCaret();
        ::ShowCaret(hwnd);
        return 0;
      case WM_KILLFOCUS:
        DestroyCaret();
        return 0;
      case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;  // Tab still walks the controls
      case WM_GETOBJECT: {
        if (const LRESULT answer = AnswerGetObject(automation, *this, wParam, lParam)) return answer;
        break;
      }
      case WM_GETTEXT: return CopyText(wParam, lParam);
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>(std::min<std::size_t>(Utf16().Length(), 0x7FFFFFFF));
      case WM_KEYDOWN:
        if (Key(wParam)) return 0;
        break;
      case WM_CHAR: {
        const wchar_t c = static_cast<wchar_t>(wParam);
        if (c >= 0xD800 && c <= 0xDBFF) {
          pendingHigh = c;
          return 0;
        }
        if (c == 0x08) {
          doc.UserBackspace();
        } else if (c == L'\r') {
          doc.UserInsert("\r\n");
        } else if (c >= 0xDC00 && c <= 0xDFFF && pendingHigh != 0) {
          Type(std::wstring{pendingHigh, c});
        } else if (c >= 0x20 && c != 0x7F) {
          Type(std::wstring(1, c));
        }
        pendingHigh = 0;
        return 0;
      }
      case WM_IME_SETCONTEXT:
        // The memo draws the composition itself.
        return DefWindowProcW(hwnd, message, wParam, lParam & ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW));
      case WM_IME_STARTCOMPOSITION:
        PlaceCaret();
        return 0;
      case WM_IME_COMPOSITION: {
        HIMC imc = ImmGetContext(hwnd);
        if (imc == nullptr) break;
        auto read = [imc](DWORD which) {
          const LONG bytes = ImmGetCompositionStringW(imc, which, nullptr, 0);
          std::wstring s(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
          if (bytes > 0) ImmGetCompositionStringW(imc, which, s.data(), static_cast<DWORD>(bytes));
          return s;
        };
        if (lParam & GCS_RESULTSTR) {
          composition.clear();
          Type(read(GCS_RESULTSTR));
        }
        if (lParam & GCS_COMPSTR) composition = read(GCS_COMPSTR);
        ImmReleaseContext(hwnd, imc);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      case WM_IME_ENDCOMPOSITION:
        composition.clear();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: {
        ::SetFocus(hwnd);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (message == WM_LBUTTONDOWN) {
          SetCapture(hwnd);
          selecting = true;
          goalX = -1;
          Move(PositionAtPoint(x, y), (wParam & MK_SHIFT) != 0);
        }
        if (owner.OnMouseDown) {
          const TMouseButton button = message == WM_LBUTTONDOWN ? TMouseButton::mbLeft : TMouseButton::mbRight;
          const TShiftState s = ShiftStateOf(wParam);
          TMemo* o = &owner;
          RunHandler([o, button, s, x, y] { o->OnMouseDown(o, button, s, x, y); });
        }
        return 0;
      }
      case WM_MOUSEMOVE:
        if (selecting) Move(PositionAtPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
        return 0;
      case WM_LBUTTONUP:
        if (selecting) {
          selecting = false;
          ReleaseCapture();
        }
        return 0;
      case WM_LBUTTONDBLCLK: {
        const std::size_t at = PositionAtPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const std::size_t start = doc.PrevWordStart(doc.NextCharStart(at));
        doc.SetSelection(start, std::max(start, doc.NextWordStart(start)));
        ShowCaret();
        RaiseNotify(&owner, &TMemo::OnDblClick);
        return 0;
      }
      case WM_MOUSEWHEEL:
        for (int i = 0; i < 3; ++i) Scroll(SB_VERT, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
      case WM_VSCROLL:
      case WM_HSCROLL: {
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
        GetScrollInfo(hwnd, bar, &info);
        Scroll(bar, LOWORD(wParam), info.nTrackPos);
        return 0;
      }
      case WM_SETFONT: {
        LRESULT r = CallWindowProcW(owner.Handle()->baseProc, hwnd, message, wParam, lParam);
        advances.SetFont(hwnd, reinterpret_cast<HFONT>(wParam));
        layout.SetAdvances(&advances);
        UpdateScrollBars();
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
      }
      default: break;
    }
    return CallWindowProcW(owner.Handle()->baseProc, hwnd, message, wParam, lParam);
  }
};

namespace {

// The memo's window class: a plain window, its messages go to the memo.
LRESULT CALLBACK MemoClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETFONT) return static_cast<LRESULT>(GetWindowLongPtrW(hwnd, 0));
  if (message == WM_SETFONT) {
    SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* MemoClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &MemoClassProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = kMemoClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return kMemoClass;
}

}  // namespace

TMemo::TMemo(TForm* parent, std::string name)
    : TControl(parent, std::move(name),
               MakeChildWindow(parent, MemoClass(), WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL,
                               WS_EX_CLIENTEDGE)) {
  auto state = std::make_shared<MemoState>(*this);
  MemoState* s = state.get();
  Handle()->state = state;
  s->hwnd = Handle()->hwnd;
  Handle()->onMessage = [s](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = s->Message(message, wParam, lParam);
    return true;
  };
  OnTextChanged = [s](const TextChange& change) {
    s->layout.TextChanged(change);
    // The offsets after the change are counted again when next asked for.
    if (s->utf16 != nullptr) {
      if (change.whole) {
        s->utf16->Reset();
      } else {
        s->utf16->Forget(change.start);
      }
    }
    NotifyTextChanged(s->automation);
    if (change.whole) {
      s->topLine = 0;
      s->xOffset = 0;
    }
    s->topLine = std::min(s->topLine, s->Lines() - 1);
    s->UpdateScrollBars();
    InvalidateRect(s->hwnd, nullptr, FALSE);
  };
  OnSelectionChanged = [s] {
    InvalidateRect(s->hwnd, nullptr, FALSE);
    s->PlaceCaret();
    NotifySelectionChanged(s->automation);
  };
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(s->hwnd, WM_GETFONT, 0, 0));
  s->advances.SetFont(s->hwnd, font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  s->layout.SetAdvances(&s->advances);
  s->UpdateScrollBars();
}

TMemo::~TMemo() {
  // The window goes with TControl; it must not reach the view any more, and
  // the view goes before the model it lays out.
  OnTextChanged = nullptr;
  OnSelectionChanged = nullptr;
  Handle()->onMessage = nullptr;
  Handle()->state.reset();
}

IUnknown* AutomationProviderOf(TMemo& memo) {
  auto* state = static_cast<MemoState*>(memo.Handle()->state.get());
  return state != nullptr ? AutomationProvider(state->automation, *state) : nullptr;
}

// Windows has no Qt view: the memo's view is its window (Handle()).
MemoView* TMemo::View() const { return nullptr; }

void TMemo::SetReadOnly(bool readOnly) { DocumentMemo::SetReadOnly(readOnly); }

void TMemo::TypeText(const std::string& text) { UserInsert(text); }

void TMemo::SetClipboardText(const std::string& text) { ClipboardSetText(text); }
std::string TMemo::ClipboardText() { return tessaline::ClipboardText(); }

}  // namespace tessaline
