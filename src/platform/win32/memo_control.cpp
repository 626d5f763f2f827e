// TMemo on Win32: a window of its own that draws the core's document model
// (DocumentMemo, TextLayout) with GDI, only the rows and columns in view,
// converting only what it paints to UTF-16, each character as the core's
// AppearanceOf decides (glyph, named box, hex box). Keys and the mouse are
// turned into the core's editing commands (MemoEditor: what each key does
// is decided there, for every port); scroll bars, the clipboard
// (CF_UNICODETEXT) and input methods (IMM32: the composition is drawn at the
// caret by the memo itself, the result typed in) are this file's.
//
// Keys: WM_KEYDOWN and WM_SYSKEYDOWN carry the keys; Enter and Backspace are
// taken from the characters TranslateMessage makes of them (WM_CHAR '\r' and
// 8), as Windows' own edit control takes them. The memo answers
// WM_GETDLGCODE so that the dialog manager (the message loop runs
// IsDialogMessageW first) leaves it every key it acts on, Enter included, and
// keeps Tab for the walk between the controls.
#include "platform/memo_control.h"

#include "platform/win32/win32_internal.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>

#include "core/char_appearance.h"
#include "core/codepage.h"
#include "core/document_memo.h"
#include "core/memo_editing.h"
#include "core/memo_utf16_index.h"
#include "core/text_layout.h"
#include "platform/dialogs.h"
#include "platform/win32/memo_automation.h"

namespace tessaline {

namespace {

constexpr wchar_t kMemoClass[] = L"TessalineMemo";
constexpr int kMargin = 2;  // pixels left of the first column

// The virtual keys the editing behaviour knows (the letters apart).
struct VirtualKey {
  WPARAM vk;
  MemoKey key;
};
constexpr VirtualKey kVirtualKeys[] = {
    {VK_LEFT, MemoKey::kLeft},       {VK_RIGHT, MemoKey::kRight},   {VK_UP, MemoKey::kUp},
    {VK_DOWN, MemoKey::kDown},       {VK_HOME, MemoKey::kHome},     {VK_END, MemoKey::kEnd},
    {VK_PRIOR, MemoKey::kPageUp},    {VK_NEXT, MemoKey::kPageDown}, {VK_RETURN, MemoKey::kEnter},
    {VK_TAB, MemoKey::kTab},         {VK_BACK, MemoKey::kBackspace}, {VK_DELETE, MemoKey::kDelete},
    {VK_INSERT, MemoKey::kInsert},   {VK_ESCAPE, MemoKey::kEscape}, {VK_APPS, MemoKey::kMenu},
    {VK_F10, MemoKey::kF10},
};

MemoKey MemoKeyOf(WPARAM vk) {
  if (vk >= 'A' && vk <= 'Z') return MemoLetterKey(static_cast<char32_t>(vk));
  for (const VirtualKey& k : kVirtualKeys) {
    if (k.vk == vk) return k.key;
  }
  return MemoKey::kNone;
}

WPARAM VirtualKeyOf(MemoKey key) {
  if (key >= MemoKey::kA && key <= MemoKey::kZ) {
    return 'A' + static_cast<WPARAM>(static_cast<int>(key) - static_cast<int>(MemoKey::kA));
  }
  for (const VirtualKey& k : kVirtualKeys) {
    if (k.key == key) return k.vk;
  }
  return 0;
}

// The modifiers held with the key being handled.
MemoModifiers ModifiersNow() {
  MemoModifiers mods = 0;
  if (GetKeyState(VK_SHIFT) < 0) mods |= kMemoShift;
  if (GetKeyState(VK_CONTROL) < 0) mods |= kMemoCtrl;
  if (GetKeyState(VK_MENU) < 0) mods |= kMemoAlt;
  return mods;
}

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
// The UTF-16 units of one code point; returns how many (1 or 2).
int UnitsOf(char32_t codePoint, wchar_t (&units)[2]) {
  if (codePoint >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    return 2;
  }
  units[0] = static_cast<wchar_t>(codePoint);
  return 1;
}

// A box's label in UTF-16 (the labels are ASCII).
std::wstring LabelOf(char32_t codePoint) {
  const std::string_view label = AppearanceOf(codePoint).label;
  return std::wstring(label.begin(), label.end());
}

// Advances of the memo's font, measured by GDI once per code point; a
// character drawn as a box is as wide as its label in the boxes' small font,
// as the core's box geometry gives it.
class GdiAdvances : public GlyphAdvances {
 public:
  GdiAdvances() = default;
  GdiAdvances(const GdiAdvances&) = delete;
  GdiAdvances& operator=(const GdiAdvances&) = delete;
  ~GdiAdvances() override {
    if (boxFont_ != nullptr) DeleteObject(boxFont_);
  }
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
    if (boxFont_ != nullptr) DeleteObject(boxFont_);
    LOGFONTW lf{};
    lf.lfHeight = -BoxLabelPixelSize(lineHeight_);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    wcsncpy(lf.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    boxFont_ = CreateFontIndirectW(&lf);
  }
  int Advance(char32_t codePoint) override {
    auto it = cache_.find(codePoint);
    if (it != cache_.end()) return it->second;
    HDC dc = GetDC(hwnd_);
    SIZE size{};
    int advance;
    if (IsBoxed(codePoint)) {
      HGDIOBJ old = SelectObject(dc, boxFont_);
      const std::wstring label = LabelOf(codePoint);
      GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
      SelectObject(dc, old);
      advance = BoxAdvance(size.cx);
    } else {
      HGDIOBJ old = SelectObject(dc, font_);
      wchar_t units[2];
      const int n = UnitsOf(codePoint, units);
      GetTextExtentPoint32W(dc, units, n, &size);
      SelectObject(dc, old);
      advance = std::max<int>(1, size.cx);
    }
    ReleaseDC(hwnd_, dc);
    cache_.emplace(codePoint, advance);
    return advance;
  }
  int TabStop() override { return tab_; }
  int LineHeight() const { return lineHeight_; }
  HFONT BoxFont() const { return boxFont_; }

 private:
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  HFONT boxFont_ = nullptr;  // owned
  int lineHeight_ = 16;
  int tab_ = 64;
  std::unordered_map<char32_t, int> cache_;
};

}  // namespace

// The view of one memo: the memo is the document model (TMemo is a
// DocumentMemo); this is what the window adds to it. It is also what the
// core's editing commands ask of a view, and what UI Automation reads.
struct MemoState final : MemoEditorView, AutomationMemoView {
  explicit MemoState(TMemo& memo) : owner(memo), doc(memo), layout(memo), editor(memo, layout, *this) {}
  ~MemoState() override { DisconnectAutomation(automation); }
  TMemo& owner;
  DocumentMemo& doc;
  TextLayout layout;
  MemoEditor editor;
  GdiAdvances advances;
  HWND hwnd = nullptr;
  std::size_t topLine = 0;
  std::int64_t xOffset = 0;
  bool selecting = false;   // the left button is down
  wchar_t pendingHigh = 0;  // the first half of a typed surrogate pair
  std::wstring composition;  // the input method's text not yet committed
  WPARAM keyTaken = 0;      // the menu key or F10 whose press the memo took: its release is the memo's too
  // Assistive technology: the UI Automation provider and the UTF-16 offsets
  // it counts in, both made when a client first asks.
  MemoAutomation* automation = nullptr;
  std::unique_ptr<Utf16Index> utf16;

  // AutomationMemoView
  DocumentMemo& Document() override { return doc; }
  Utf16Index& Utf16() override {
    if (utf16 == nullptr) utf16 = std::make_unique<Utf16Index>(doc);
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
    std::u16string text = ToUtf16(doc.Buffer().Substr(0, end), doc.CodePage());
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

  // Where the menu asked for from the keyboard opens: below the caret's left
  // edge, inside the client area, on screen.
  POINT ContextMenuPoint() {
    RECT client{};
    GetClientRect(hwnd, &client);
    const POINT caret = CaretPoint();
    POINT p{std::clamp<LONG>(caret.x, 0, std::max<LONG>(0, client.right - 1)),
            std::clamp<LONG>(caret.y + advances.LineHeight(), 0, std::max<LONG>(0, client.bottom - 1))};
    ClientToScreen(hwnd, &p);
    return p;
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

  // ---- what the editing commands ask (MemoEditorView) ----

  std::size_t VisibleRows() override { return static_cast<std::size_t>(Rows()); }

  void ScrollRows(std::int64_t rows) override {
    const std::int64_t top = static_cast<std::int64_t>(topLine) + rows;
    topLine = static_cast<std::size_t>(std::clamp<std::int64_t>(top, 0, static_cast<std::int64_t>(Lines()) - 1));
    UpdateScrollBars();
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret();
  }

  // Scrolls so that the caret is in view.
  void ShowCaret() override {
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

  void OpenContextMenu() override {
    if (!owner.OnContextPopup) return;
    const POINT p = ContextMenuPoint();
    owner.OnContextPopup(&owner, TPoint{p.x, p.y});
  }

  void MoveFocus(bool forward) override {
    HWND next = GetNextDlgTabItem(GetParent(hwnd), hwnd, forward ? FALSE : TRUE);
    if (next != nullptr && next != hwnd) ::SetFocus(next);
  }

  // ---- input ----

  std::size_t PositionAtPoint(int x, int y) {
    std::int64_t row = static_cast<std::int64_t>(topLine) + (y < 0 ? -1 : y / advances.LineHeight());
    row = std::clamp<std::int64_t>(row, 0, static_cast<std::int64_t>(Lines()) - 1);
    return layout.PositionAt(static_cast<std::size_t>(row), xOffset + x - kMargin);
  }

  // A key the memo may act on; true when it did.
  bool Key(MemoKey key) {
    bool taken = false;
    RunHandler([&] { taken = editor.Key(key, ModifiersNow()); });
    return taken;
  }

  void Type(const std::wstring& text) {
    if (text.empty()) return;
    // Into the document's code page: what it cannot hold becomes '?'.
    RunHandler([&] { editor.Type(FromUtf16(std::u16string(text.begin(), text.end()), doc.CodePage())); });
  }

  // ---- painting ----

  // One code point at x of the row at y, advance wide, as the core says it
  // looks; fore is the text's colour there, back what is behind it.
  void DrawCodePoint(HDC dc, char32_t codePoint, int x, int y, int advance, COLORREF fore, COLORREF back) {
    const CharAppearance look = AppearanceOf(codePoint);
    if (look.look == CharLook::kSpace) return;
    if (look.look == CharLook::kGlyph) {
      wchar_t units[2];
      const int n = UnitsOf(codePoint, units);
      SetTextColor(dc, fore);
      ExtTextOutW(dc, x, y, 0, nullptr, units, static_cast<UINT>(n), nullptr);
      return;
    }
    const BoxRect b = BoxIn(x, y, advance, advances.LineHeight());
    RECT box{b.x, b.y, b.x + b.width, b.y + b.height};
    if (look.look == CharLook::kNamedBox) {
      // A control character: its name, light on dark.
      HBRUSH brush = CreateSolidBrush(fore);
      FillRect(dc, &box, brush);
      DeleteObject(brush);
      SetTextColor(dc, back);
    } else {
      // A byte that is no character: its value in hex, in a dotted frame
      // (one pixel in three, clockwise from the top left corner; a pen's
      // dot styles differ from one GDI to the next).
      const LONG right = box.right - 1, bottom = box.bottom - 1;
      long step = 0;
      const auto dot = [&](LONG x, LONG y) {
        if (step++ % 3 == 0) SetPixelV(dc, x, y, fore);
      };
      for (LONG x = box.left; x < right; ++x) dot(x, box.top);
      for (LONG y = box.top; y < bottom; ++y) dot(right, y);
      for (LONG x = right; x > box.left; --x) dot(x, bottom);
      for (LONG y = bottom; y > box.top; --y) dot(box.left, y);
      SetTextColor(dc, fore);
    }
    HGDIOBJ oldFont = SelectObject(dc, advances.BoxFont());
    std::wstring label(look.label.begin(), look.label.end());
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, oldFont);
  }

  void Paint(HDC dc, const RECT& area) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // Drawn off screen first, so that typing does not flicker.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const int backColor = enabled ? COLOR_WINDOW : COLOR_BTNFACE;
    FillRect(mem, &client, GetSysColorBrush(backColor));
    HGDIOBJ oldFont = SelectObject(mem, owner.Handle()->font != nullptr
                                            ? static_cast<HGDIOBJ>(owner.Handle()->font)
                                            : reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(mem, TRANSPARENT);
    const int lineHeight = advances.LineHeight();
    const std::size_t selMin = std::min(doc.Anchor(), doc.Caret()), selMax = std::max(doc.Anchor(), doc.Caret());
    const COLORREF text = enabled ? owner.Handle()->textColor : GetSysColor(COLOR_GRAYTEXT);
    const TextBuffer& buffer = doc.Buffer();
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
        const COLORREF fore = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text;
        const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : backColor);
        const DrawnParts parts = DrawnPartsOf(
            c.codePoint, c.length, c.length > 1 ? static_cast<unsigned char>(buffer.At(c.pos + 1)) : 0);
        if (parts.count == 2) {
          // A pair without a mapping: its two bytes, as they convert.
          const int firstAdvance = advances.Advance(parts.codePoints[0]);
          DrawCodePoint(mem, parts.codePoints[0], x, y, firstAdvance, fore, back);
          DrawCodePoint(mem, parts.codePoints[1], x + firstAdvance, y, advances.Advance(parts.codePoints[1]), fore,
                        back);
        } else {
          DrawCodePoint(mem, c.codePoint, x, y, c.advance, fore, back);
        }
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

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc, ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_PRINTCLIENT: {
        // The memo drawn into a given device context (PrintWindow and the like).
        RECT client{};
        GetClientRect(hwnd, &client);
        Paint(reinterpret_cast<HDC>(wParam), client);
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
      case WM_GETDLGCODE: {
        // Characters and arrows always; of the other keys, every one the memo
        // acts on (Enter above all: else the dialog manager takes it for the
        // default button). Tab is left to the dialog manager's walk.
        LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m != nullptr && (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) &&
            MemoTakesKey(MemoKeyOf(m->wParam), ModifiersNow())) {
          code |= DLGC_WANTMESSAGE;
        }
        return code;
      }
      case WM_GETOBJECT: {
        if (const LRESULT answer = AnswerGetObject(automation, *this, wParam, lParam)) return answer;
        break;
      }
      case WM_GETTEXT: return CopyText(wParam, lParam);
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>(std::min<std::size_t>(Utf16().Length(), 0x7FFFFFFF));
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        const MemoKey key = MemoKeyOf(wParam);
        // Enter and Backspace arrive again as characters (WM_CHAR), and are
        // taken there; Alt+Backspace comes as a system key with no WM_CHAR.
        if (message == WM_KEYDOWN && (key == MemoKey::kEnter || key == MemoKey::kBackspace)) return 0;
        if (Key(key)) {
          keyTaken = wParam == VK_APPS || wParam == VK_F10 ? wParam : 0;
          return 0;
        }
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        // The release of a menu key the memo took: the system would open the
        // menu again from it (WM_CONTEXTMENU) or enter the menu bar (F10).
        if (wParam != 0 && wParam == keyTaken) {
          keyTaken = 0;
          return 0;
        }
        break;
      case WM_SYSCHAR:
        if (wParam == 0x08) return 0;  // Alt+Backspace, taken as its key
        break;
      case WM_CONTEXTMENU:
        // From the keyboard (lParam -1): at the caret. From the mouse: the
        // right press opened the program's menu already.
        if (GET_X_LPARAM(lParam) == -1 && GET_Y_LPARAM(lParam) == -1) {
          RunHandler([this] { editor.Run(MemoCommand::kContextMenu); });
        }
        return 0;
      case WM_CHAR: {
        const wchar_t c = static_cast<wchar_t>(wParam);
        if (c >= 0xD800 && c <= 0xDBFF) {
          pendingHigh = c;
          return 0;
        }
        if (c == L'\r' || c == L'\n') {
          Key(MemoKey::kEnter);  // Ctrl+Enter is LF
        } else if (c == 0x08 || c == 0x7F) {
          Key(MemoKey::kBackspace);  // Ctrl+Backspace is DEL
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
        if (lParam & GCS_COMPSTR) composition = doc.ReadOnly() ? std::wstring() : read(GCS_COMPSTR);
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
          const std::size_t at = PositionAtPoint(x, y);
          RunHandler([&] { editor.Press(at, (wParam & MK_SHIFT) != 0); });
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
        if (selecting) {
          const std::size_t at = PositionAtPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
          RunHandler([&] { editor.Drag(at); });
        }
        return 0;
      case WM_LBUTTONUP:
        if (selecting) {
          selecting = false;
          ReleaseCapture();
        }
        return 0;
      case WM_LBUTTONDBLCLK: {
        const std::size_t at = PositionAtPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        RunHandler([&] { editor.DoubleClick(at); });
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
    s->ShowCaret();  // the caret stays in view, wherever the change left it
  };
  OnSelectionChanged = [s] {
    s->editor.SelectionChanged();
    // A caret that the program moves comes into view, as one the keys move.
    s->ShowCaret();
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

void TMemo::SetReadOnly(bool readOnly) {
  DocumentMemo::SetReadOnly(readOnly);
  // A composition under way ends with nothing typed: a read-only memo takes no input.
  auto* state = static_cast<MemoState*>(Handle()->state.get());
  if (!readOnly || state == nullptr || state->composition.empty()) return;
  state->composition.clear();
  if (HIMC imc = ImmGetContext(state->hwnd)) {
    ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(state->hwnd, imc);
  }
  InvalidateRect(state->hwnd, nullptr, FALSE);
}

void TMemo::PressKey(MemoKey key, MemoModifiers modifiers) {
  const WPARAM vk = VirtualKeyOf(key);
  HWND hwnd = Handle()->hwnd;
  if (vk == 0 || hwnd == nullptr) return;
  // The modifiers are held for as long as the key's messages run: the
  // thread's key state is what GetKeyState and TranslateMessage read.
  BYTE saved[256];
  GetKeyboardState(saved);
  BYTE held[256];
  std::copy(std::begin(saved), std::end(saved), std::begin(held));
  const auto hold = [&held](int vkey, bool down) { held[vkey] = down ? 0x80 : 0; };
  hold(VK_SHIFT, (modifiers & kMemoShift) != 0);
  hold(VK_LSHIFT, (modifiers & kMemoShift) != 0);
  hold(VK_CONTROL, (modifiers & kMemoCtrl) != 0);
  hold(VK_LCONTROL, (modifiers & kMemoCtrl) != 0);
  hold(VK_MENU, (modifiers & kMemoAlt) != 0);
  hold(VK_LMENU, (modifiers & kMemoAlt) != 0);
  hold(static_cast<int>(vk), true);
  SetKeyboardState(held);
  // As the keyboard sends them: F10 and any key with Alt are system keys;
  // the caret keys, Insert, Delete and the menu key are extended keys.
  const bool alt = (modifiers & kMemoAlt) != 0;
  const bool system = alt || vk == VK_F10;
  const bool extended = (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_APPS;
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
  const LPARAM down = 1 | scan | (extended ? LPARAM{1} << 24 : 0) | (alt ? LPARAM{1} << 29 : 0);
  const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
  PostMessageW(hwnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
  Application->ProcessAllMessages();
  hold(static_cast<int>(vk), false);
  SetKeyboardState(held);
  PostMessageW(hwnd, system ? WM_SYSKEYUP : WM_KEYUP, vk, up);
  Application->ProcessAllMessages();
  SetKeyboardState(saved);
}

TPoint TMemo::ContextMenuPoint() const {
  auto* state = static_cast<MemoState*>(Handle()->state.get());
  if (state == nullptr) return TPoint{};
  const POINT p = state->ContextMenuPoint();
  return TPoint{p.x, p.y};
}

void TMemo::SetClipboardText(const std::string& text) { ClipboardSetText(text); }
std::string TMemo::ClipboardText() { return tessaline::ClipboardText(); }

}  // namespace tessaline
