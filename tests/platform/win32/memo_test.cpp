// TMemo on Win32: the memo contract suite against it, and the view: keys,
// typing (WM_CHAR, surrogate pairs), the mouse, painting GBK text.
#include "platform/win32/win32_internal.h"

#include <imm.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contract/memo_contract.h"
#include "core/codepage.h"
#include "platform/memo_control.h"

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
