// TMemo on Win32: the memo contract suite against it, and the view: keys,
// typing (WM_CHAR, surrogate pairs), the keys as the keyboard sends them
// through the dialog manager (Enter, the clipboard keys, read-only, the
// context menu from the keyboard), the mouse, painting GBK text and the boxes
// of control characters and stray bytes.
#include "platform/win32/win32_internal.h"

#include <imm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "contract/memo_contract.h"
#include "core/codepage.h"
#include "platform/dialogs.h"
#include "platform/memo_control.h"
#include "platform/menus.h"

namespace tessaline {
namespace {

// A memo on a form of its own, for the contract's factory.
struct FormHolder {
  std::unique_ptr<TForm> form = std::make_unique<TForm>();
};
class MemoOnOwnForm : private FormHolder, public TMemo {
 public:
  MemoOnOwnForm() : FormHolder(), TMemo(form.get(), "mFile") {}
};

}  // namespace
}  // namespace tessaline

TESSALINE_MEMO_CONTRACT(Win32TMemo, [] {
  return std::unique_ptr<tessaline::Memo>(std::make_unique<tessaline::MemoOnOwnForm>());
});

namespace tessaline {
namespace {

class MemoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemCodePage(kCodePageGbk);
    form_.SetClientSize(400, 450);
    form_.Show();
    memo_ = new TMemo(&form_, "mFile");
    memo_->SetBounds(0, 190, 311, 260);
    memo_->OnChange = [this] { ++changes_; };
    memo_->SetFocus();
  }
  HWND Window() const { return memo_->Handle()->hwnd; }
  void Key(WPARAM key) { SendMessageW(Window(), WM_KEYDOWN, key, 0); }
  void Char(wchar_t c) { SendMessageW(Window(), WM_CHAR, c, 0); }
  // The thread's messages as the program's loop runs them: the form's dialog
  // manager first (IsDialogMessageW), then TranslateMessage and the window.
  void PumpAsTheProgram() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageW(form_.Handle()->hwnd, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A key as the keyboard sends it to the focused memo: the modifiers held in
  // the thread's key state, the key's press and release posted with their
  // scan code (system keys with Alt or F10), run through the program's loop.
  enum Mod : unsigned { kShift = 1, kCtrl = 2, kAlt = 4, kExtended = 8 };
  void Press(WPARAM vk, unsigned mods = 0) {
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE state[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(state));
    state[VK_SHIFT] = state[VK_LSHIFT] = (mods & kShift) ? 0x80 : 0;
    state[VK_CONTROL] = state[VK_LCONTROL] = (mods & kCtrl) ? 0x80 : 0;
    state[VK_MENU] = state[VK_LMENU] = (mods & kAlt) ? 0x80 : 0;
    state[vk] = 0x80;
    SetKeyboardState(state);
    const bool system = (mods & kAlt) != 0 || vk == VK_F10;
    const LPARAM down = 1 | static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16 |
                        ((mods & kExtended) ? LPARAM{1} << 24 : 0) | ((mods & kAlt) ? LPARAM{1} << 29 : 0);
    PostMessageW(Window(), system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
    PumpAsTheProgram();
    state[vk] = 0;
    SetKeyboardState(state);
    PostMessageW(Window(), system ? WM_SYSKEYUP : WM_KEYUP, vk, down | LPARAM{1} << 30 | LPARAM{1} << 31);
    PumpAsTheProgram();
    SetKeyboardState(saved);
  }
  TForm form_;
  TMemo* memo_ = nullptr;
  int changes_ = 0;
};

TEST_F(MemoViewTest, TypingGoesInAtTheCaretInTheCodePage) {
  for (wchar_t c : std::wstring(L"a\u4E2D")) Char(c);
  Char(L'\r');
  Char(0xD83D);  // a character outside the code page: its two halves arrive apart
  Char(0xDE00);
  Char(L'b');
  EXPECT_EQ(memo_->Text(), "a\xD6\xD0\r\n?b");
  EXPECT_EQ(changes_, 5);
  Char(0x08);  // Backspace
  EXPECT_EQ(memo_->Text(), "a\xD6\xD0\r\n?");
  memo_->SetReadOnly(true);
  Char(L'x');
  EXPECT_EQ(memo_->Text(), "a\xD6\xD0\r\n?");
}

// A memo in another code page than the desktop's (a UTF-8 file on a code
// page 936 desktop, raw bytes): typing enters in the memo's code page, and
// the clipboard carries its characters both ways.
TEST_F(MemoViewTest, TypingAndTheClipboardSpeakTheMemosCodePage) {
  memo_->SetCodePage(kCodePageUtf8);
  for (wchar_t c : std::wstring(L"a\u4E2D\u00A9")) Char(c);
  Char(0xD83D);
  Char(0xDE00);
  EXPECT_EQ(memo_->Text(), "a\xE4\xB8\xAD\xC2\xA9\xF0\x9F\x98\x80");
  memo_->SetSelStart(1);
  memo_->SetSelLength(5);
  memo_->CopyToClipboard();
  memo_->SetText("");
  memo_->PasteFromClipboard();
  EXPECT_EQ(memo_->Text(), "\xE4\xB8\xAD\xC2\xA9");
  memo_->SetCodePage(kCodePageRawBytes);
  memo_->SetText("");
  for (wchar_t c : std::wstring(L"\u4E2D\u00A9")) Char(c);
  EXPECT_EQ(memo_->Text(), "\xD6\xD0?");  // GBK's bytes; '?' for what GBK lacks
}

// The input method: its composition is not text yet; what it commits is typed
// at the caret, in the code page.
TEST_F(MemoViewTest, TheInputMethodsResultIsTyped) {
  memo_->SetText("ab");
  memo_->SetSelStart(1);
  HIMC imc = ImmGetContext(Window());
  if (imc == nullptr) GTEST_SKIP() << "no input context here";
  const std::wstring composing = L"\u4E2D\u6587";
  const BOOL set = ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<wchar_t*>(composing.c_str()),
                                            static_cast<DWORD>(composing.size() * sizeof(wchar_t)), nullptr, 0);
  if (!set) {
    ImmReleaseContext(Window(), imc);
    GTEST_SKIP() << "the input method takes no composition from the program here";
  }
  EXPECT_EQ(memo_->Text(), "ab");  // composing changes nothing yet
  ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
  ImmReleaseContext(Window(), imc);
  EXPECT_EQ(memo_->Text(), "a\xD6\xD0\xCE\xC4" "b");
  EXPECT_EQ(memo_->SelStart(), 5);
}

TEST_F(MemoViewTest, KeysMoveAndSelectByCharacters) {
  memo_->SetText("\xD6\xD0\xCE\xC4" "ab\r\nxyz");
  memo_->SetSelStart(0);
  Key(VK_RIGHT);
  EXPECT_EQ(memo_->SelStart(), 2);  // a double-byte character at a time
  Key(VK_END);
  EXPECT_EQ(memo_->SelStart(), 6);
  Key(VK_DOWN);
  EXPECT_EQ(memo_->CaretLine(), 1);
  Key(VK_HOME);
  EXPECT_EQ(memo_->SelStart(), 8);
  Key(VK_DELETE);
  EXPECT_EQ(memo_->Line(1), "yz");
  memo_->SelectAll();
  EXPECT_EQ(memo_->SelLength(), static_cast<int>(memo_->Text().size()));
}

// The keys as Windows sends them, through the dialog manager of the form: the
// same table as the Qt view's own test.
TEST_F(MemoViewTest, NativeKeysReachTheEditingCommands) {
  struct Case {
    const char* name;
    WPARAM vk;
    unsigned mods;
    std::string wantText;
    int wantSelStart;
  };
  // From "one two" with "two" selected and "clip" on the clipboard, after
  // "one two" was typed over "x" (so Undo has a step).
  const std::vector<Case> cases = {
      {"Enter", VK_RETURN, 0, "one \r\n", 6},
      {"keypad Enter", VK_RETURN, kExtended, "one \r\n", 6},
      {"Shift+Enter", VK_RETURN, kShift, "one \r\n", 6},
      {"Ctrl+Enter does nothing", VK_RETURN, kCtrl, "one two", 4},
      {"Left collapses to the start", VK_LEFT, kExtended, "one two", 4},
      {"Ctrl+V", 'V', kCtrl, "one clip", 8},
      {"Shift+Insert", VK_INSERT, kShift | kExtended, "one clip", 8},
      {"Ctrl+X", 'X', kCtrl, "one ", 4},
      {"Shift+Delete", VK_DELETE, kShift | kExtended, "one ", 4},
      {"Ctrl+Z", 'Z', kCtrl, "x", 0},
      {"Alt+Backspace", VK_BACK, kAlt, "x", 0},
      {"Backspace", VK_BACK, 0, "one ", 4},
      {"Delete", VK_DELETE, kExtended, "one ", 4},
      {"a letter types", 'Q', 0, "one q", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo_->SetText("x");
    memo_->SelectAll();
    memo_->UserInsert("one two");
    memo_->SetSelection(4, 7);
    ClipboardSetText("clip");
    Press(c.vk, c.mods);
    EXPECT_EQ(memo_->Text(), c.wantText);
    EXPECT_EQ(memo_->SelStart(), c.wantSelStart);
  }
}

TEST_F(MemoViewTest, RightWithoutShiftCollapsesASelectionToItsEnd) {
  memo_->SetText("abcdef");
  memo_->SetSelection(4, 1);
  Press(VK_RIGHT, kExtended);
  EXPECT_EQ(memo_->SelStart(), 4);
  EXPECT_EQ(memo_->SelLength(), 0);
  Press(VK_RIGHT, kShift | kExtended);
  EXPECT_EQ(memo_->SelText(), "e");
}

TEST_F(MemoViewTest, TabLeavesTheMemoForTheNextControlAndTypesNothing) {
  auto* next = new TEdit(&form_, "Edit1");
  next->SetBounds(320, 190, 60, 21);
  form_.SetTabOrder({memo_, next});
  memo_->SetText("ab");
  memo_->SetFocus();
  Press(VK_TAB);
  EXPECT_TRUE(next->Focused());
  EXPECT_EQ(memo_->Text(), "ab");
}

TEST_F(MemoViewTest, ReadOnlyRefusesEveryEditFromTheKeyboard) {
  struct Edit {
    const char* name;
    WPARAM vk;
    unsigned mods;
  };
  const std::vector<Edit> edits = {
      {"typing", 'Y', 0},           {"Enter", VK_RETURN, 0},
      {"Backspace", VK_BACK, 0},    {"Delete", VK_DELETE, kExtended},
      {"Ctrl+X", 'X', kCtrl},       {"Shift+Delete", VK_DELETE, kShift | kExtended},
      {"Ctrl+V", 'V', kCtrl},       {"Shift+Insert", VK_INSERT, kShift | kExtended},
      {"Ctrl+Z", 'Z', kCtrl},       {"Alt+Backspace", VK_BACK, kAlt},
  };
  memo_->SetText("abc");
  memo_->ReplaceSel("d", true);  // something to undo
  ClipboardSetText("pasted");
  memo_->SetReadOnly(true);
  changes_ = 0;
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    memo_->SetSelection(1, 2);
    Press(e.vk, e.mods);
    EXPECT_EQ(memo_->Text(), "dabc");
    EXPECT_EQ(ClipboardText(), "pasted");
  }
  EXPECT_EQ(changes_, 0);
  // Moving and copying still work.
  memo_->SetSelection(0, 0);
  Press(VK_END, kShift | kExtended);
  Press('C', kCtrl);
  EXPECT_EQ(ClipboardText(), "dabc");
}

TEST_F(MemoViewTest, CtrlUpAndDownScrollARowAndLeaveTheCaret) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "row " + std::to_string(i) + "\r\n";
  memo_->SetText(text);
  memo_->SetSelection(5, 5);
  const auto top = [&] {
    SCROLLINFO v{sizeof v, SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(Window(), SB_VERT, &v);
    return v.nPos;
  };
  Press(VK_DOWN, kCtrl | kExtended);
  Press(VK_DOWN, kCtrl | kExtended);
  EXPECT_EQ(top(), 2);
  Press(VK_UP, kCtrl | kExtended);
  EXPECT_EQ(top(), 1);
  EXPECT_EQ(memo_->SelStart(), 5);
}

// The menu key, Shift+F10 and a WM_CONTEXTMENU from the keyboard ask for the
// context menu once each, below the caret; the mouse's WM_CONTEXTMENU does
// not (the right press is OnMouseDown's). (F10 alone is the window's: it
// enters the system menu.)
TEST_F(MemoViewTest, TheKeyboardAsksForTheContextMenuAtTheCaret) {
  memo_->SetText("first\r\nsecond\r\nthird line");
  std::vector<TPoint> asked;
  memo_->OnContextPopup = [&](TObject* sender, TPoint at) {
    EXPECT_EQ(sender, memo_);
    asked.push_back(at);
  };
  struct Case {
    const char* name;
    std::function<void()> ask;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"the menu key", [&] { Press(VK_APPS, kExtended); }, true},
      {"Shift+F10", [&] { Press(VK_F10, kShift); }, true},
      {"WM_CONTEXTMENU from the keyboard", [&] { SendMessageW(Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window()), -1); }, true},
      {"WM_CONTEXTMENU from the mouse", [&] { SendMessageW(Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window()), MAKELPARAM(300, 400)); }, false},
  };
  RECT client{};
  GetClientRect(Window(), &client);
  MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int previousY = -1;
    for (const int caret : {2, 19}) {
      asked.clear();
      memo_->SetSelection(caret, caret);
      c.ask();
      ASSERT_EQ(asked.size(), c.opens ? 1u : 0u);
      EXPECT_EQ(memo_->SelStart(), caret);
      EXPECT_EQ(memo_->Text(), "first\r\nsecond\r\nthird line");
      if (!c.opens) continue;
      EXPECT_EQ(asked[0], memo_->ContextMenuPoint());
      EXPECT_TRUE(PtInRect(&client, POINT{asked[0].x, asked[0].y})) << asked[0].x << "," << asked[0].y;
      EXPECT_GT(asked[0].y, previousY);  // the second caret is two rows down
      previousY = asked[0].y;
    }
  }
}

// Answers the open menu from inside its own loop: the keys given.
std::vector<WPARAM> g_menuKeys;
void CALLBACK AnswerMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND menu = FindWindowW(L"#32768", nullptr);
  for (WPARAM key : g_menuKeys) PostMessageW(menu, WM_KEYDOWN, key, 0);
}

// Shift+F10 opens the real menu at the caret, and the arrow keys and Enter
// choose from it.
TEST_F(MemoViewTest, ShiftF10OpensAMenuThatTheArrowsAndEnterChooseFrom) {
  TPopupMenu menu(&form_);
  std::vector<std::string> chosen;
  for (const char* caption : {"\xBC\xF4\xCC\xF9(&X)", "\xB8\xB4\xD6\xC6(&C)", "\xD5\xB3\xCC\xF9(&V)"}) {
    TMenuItem* item = menu.Add("N", caption);
    item->OnClick = [&chosen, item](TObject*) { chosen.push_back(item->Caption()); };
  }
  memo_->OnContextPopup = [&](TObject*, TPoint at) { menu.Popup(at.x, at.y); };
  memo_->SetText("abc");
  memo_->SetSelection(1, 1);
  g_menuKeys = {VK_DOWN, VK_DOWN, VK_RETURN};
  SetTimer(nullptr, 0, 50, &AnswerMenu);
  Press(VK_F10, kShift);
  EXPECT_EQ(chosen, (std::vector<std::string>{"\xB8\xB4\xD6\xC6(&C)"}));
  EXPECT_EQ(menu.LastPopupPoint(), memo_->ContextMenuPoint());
  EXPECT_FALSE(menu.IsOpen());
}

// Control characters and stray bytes, drawn: a control character is a dark
// box with its name in light letters, a byte that is no character a dotted
// frame around its hex value, each wider than a letter.
TEST_F(MemoViewTest, ControlCharactersAndStrayBytesAreDrawnAsTheirBoxes) {
  struct Ink {
    RECT bounds{LONG_MAX, LONG_MAX, -1, -1};  // of the dark pixels
    int dark = 0;
    int topEdge = 0;  // dark pixels on the bounds' top row
  };
  RECT client{};
  GetClientRect(Window(), &client);
  // The memo drawn into a bitmap; the dark pixels of its first row.
  const auto inkOf = [&](const std::string& text) {
    memo_->SetText(text);
    memo_->SetSelection(text.size(), text.size());
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(Window(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    Ink ink;
    const int rowHeight = 20;  // more than the memo's row
    for (int y = 0; y < rowHeight; ++y) {
      for (int x = 0; x < 120; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384) continue;
        ++ink.dark;
        ink.bounds.left = std::min<LONG>(ink.bounds.left, x);
        ink.bounds.top = std::min<LONG>(ink.bounds.top, y);
        ink.bounds.right = std::max<LONG>(ink.bounds.right, x + 1);
        ink.bounds.bottom = std::max<LONG>(ink.bounds.bottom, y + 1);
      }
    }
    for (int x = ink.bounds.left; x < ink.bounds.right; ++x) {
      const COLORREF c = GetPixel(dc, x, ink.bounds.top);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 384) ++ink.topEdge;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ink;
  };
  const Ink letter = inkOf("a");
  ASSERT_GT(letter.dark, 0) << "nothing drawn";
  const int letterWidth = letter.bounds.right - letter.bounds.left;
  for (const std::string& control : {std::string(1, '\0'), std::string("\x1A"), std::string("\x1B"), std::string("\x7F")}) {
    SCOPED_TRACE(static_cast<int>(control[0]));
    const Ink box = inkOf(control);
    const int width = box.bounds.right - box.bounds.left, height = box.bounds.bottom - box.bounds.top;
    EXPECT_GT(width, letterWidth + 4);
    // Filled: most of the box is dark, the light letters apart.
    EXPECT_GT(box.dark, width * height / 2);
    EXPECT_LT(box.dark, width * height);
  }
  for (const std::string& stray : {std::string("\x81"), std::string("\xFF")}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(stray[0])));
    const Ink box = inkOf(stray);
    const int width = box.bounds.right - box.bounds.left, height = box.bounds.bottom - box.bounds.top;
    EXPECT_GT(width, letterWidth + 4);
    // A frame of dots around the value: its top edge is broken, and most of
    // the box is light.
    EXPECT_LT(box.topEdge, width * 3 / 4);
    EXPECT_GT(box.topEdge, width / 5);
    EXPECT_LT(box.dark, width * height / 2);
  }
}

TEST_F(MemoViewTest, AClickPutsTheCaretAtTheNearestCharacterStart) {
  memo_->SetText("\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\r\nsecond\r\n");
  int downs = 0;
  memo_->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int, int) {
    EXPECT_EQ(button, TMouseButton::mbLeft);
    ++downs;
  };
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(memo_->SelStart(), 0);
  EXPECT_EQ(downs, 1);
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 1));  // past the line's end
  SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(300, 1));
  EXPECT_EQ(memo_->SelStart(), 8);
  EXPECT_EQ(memo_->SelStart() % 2, 0);  // never inside a character
}

// A tab reaches the next multiple of 8 average Latin letters, not of 8 blanks
// nor of the font's average width (the Chinese width in the CJK faces):
// Tahoma's blank is about half its average letter.
TEST_F(MemoViewTest, ATabStopIsEightAverageLatinLetters) {
  TFont tahoma;
  tahoma.Name = "Tahoma";
  tahoma.Height = 12;
  memo_->SetFont(tahoma);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  HDC dc = GetDC(Window());
  HGDIOBJ old = SelectObject(dc, font);
  SIZE letters{}, blank{};
  GetTextExtentPoint32W(dc, L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &letters);
  GetTextExtentPoint32W(dc, L" ", 1, &blank);
  const int tab = TabStopOf(dc);
  SelectObject(dc, old);
  ReleaseDC(Window(), dc);
  EXPECT_EQ(tab, 8 * ((letters.cx + 26) / 52));
  ASSERT_GT(tab, 8 * blank.cx + 8) << "the font here does not tell the two rules apart";

  // The view: a click just past the tab's end lands after the tab, before "x".
  memo_->SetText("\tx\r\n");
  const int margin = 2;
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(margin + tab + 1, 1));
  SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(margin + tab + 1, 1));
  EXPECT_EQ(memo_->SelStart(), 1);
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(margin + tab - 2, 1));
  SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(margin + tab - 2, 1));
  EXPECT_EQ(memo_->SelStart(), 1);
}

TEST_F(MemoViewTest, PaintsOnlyWhatIsInViewOfALongDocument) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\xD6\xD0\xCE\xC4 line " + std::to_string(i) + "\r\n";
  text += std::string(1 << 20, 'x');  // a long last line
  memo_->SetText(text);
  memo_->SetSelStart(static_cast<int>(text.size()));
  Key(VK_END);  // scrolls to the end of the long line
  RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  SCROLLINFO v{sizeof v, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(Window(), SB_VERT, &v);
  EXPECT_GT(v.nPos, 99000);
  EXPECT_EQ(memo_->CaretLine(), 100000);
}

}  // namespace
}  // namespace tessaline
