// Labels, edit boxes and buttons on the Win32 controls: text in the code
// page through Unicode windows, auto-size, clicks, focus, font inheritance.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/dialogs.h"

namespace tessaline {
namespace {

HWND Window(const TControl& control) { return control.Handle()->hwnd; }

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.SetClientSize(400, 450);
    form_.Show();
  }
  TForm form_;
};

// Text in the code page survives the window's UTF-16, the private-use pairs too.
TEST_F(ControlsTest, EditTextRoundTripsThroughTheWindow) {
  auto* edit = new TEdit(&form_, "Edit1");
  const std::string texts[] = {"", "abc", "\xD6\xD0\xCE\xC4", "\xA1\x40\xAA\xA1\xFE\xFE", std::string(70000, 'x')};
  for (const std::string& text : texts) {
    edit->SetText(text);
    EXPECT_EQ(edit->Text(), text) << text.size();
  }
  edit->SetText("\xD6\xD0");
  wchar_t wide[8] = {};
  GetWindowTextW(Window(*edit), wide, 8);
  EXPECT_STREQ(wide, L"\u4E2D");
  edit->SetReadOnly(true);
  EXPECT_TRUE(edit->ReadOnly());
}

// A limit cuts what the user pastes and what the program sets, never
// inside a surrogate pair; a cut paste raises OnMaxText once the paste is
// done. Without a limit a box holds any length.
TEST_F(ControlsTest, TheEditAndTheComboBoxsEditPartCutAtTheirLimit) {
  auto* edit = new TEdit(&form_, "Edit2");
  auto* combo = new TComboBox(&form_, "ComboBox1", TComboBoxStyle::csDropDown);
  struct Box {
    TControl* control;
    std::function<void(int)> setLimit;
    std::function<int()> limit;
    std::function<void(const std::string&)> setText;
    std::function<std::string()> text;
    std::function<void()> paste;
    TNotifyEvent* onMaxText;
  };
  const Box boxes[] = {
      {edit, [&](int n) { edit->SetMaxLength(n); }, [&] { return edit->MaxLength(); },
       [&](const std::string& t) { edit->SetText(t); }, [&] { return edit->Text(); }, [&] { edit->PasteFromClipboard(); },
       &edit->OnMaxText},
      {combo, [&](int n) { combo->SetMaxLength(n); }, [&] { return combo->MaxLength(); },
       [&](const std::string& t) { combo->SetText(t); }, [&] { return combo->Text(); },
       [&] { combo->PasteFromClipboard(); }, &combo->OnMaxText},
  };
  for (const Box& box : boxes) {
    EXPECT_EQ(box.limit(), 0);
    box.setText(std::string(70000, 'x'));
    EXPECT_EQ(box.text().size(), 70000u);
    box.setLimit(10);
    EXPECT_EQ(box.limit(), 10);
    box.setText("0123456789abc");
    EXPECT_EQ(box.text(), "0123456789");
    int raised = 0;
    bool raisedDuringPaste = false;
    bool pasting = false;
    *box.onMaxText = [&](TObject* sender) {
      EXPECT_EQ(sender, box.control);
      raisedDuringPaste = raisedDuringPaste || pasting;
      ++raised;
    };
    box.setText("");
    box.control->SetFocus();
    ClipboardSetText("abcdefghijklmn");
    pasting = true;
    box.paste();
    pasting = false;
    Application->ProcessAllMessages();
    EXPECT_EQ(box.text(), "abcdefghij");
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(raisedDuringPaste);
    // A paste that fits says nothing.
    box.setText("");
    ClipboardSetText("0123456789");
    box.paste();
    Application->ProcessAllMessages();
    EXPECT_EQ(raised, 1);
    *box.onMaxText = nullptr;
  }
}

TEST(CutToLimitTest, APairAtTheLimitGoesWhole) {
  EXPECT_EQ(CutToLimit(L"012345678\xD83D\xDE00", 10), L"012345678");
  EXPECT_EQ(CutToLimit(L"01234567\xD83D\xDE00", 10), L"01234567\xD83D\xDE00");
  EXPECT_EQ(CutToLimit(L"0123456789ab", 0), L"0123456789ab");
}

TEST_F(ControlsTest, ALabelSizesItselfToItsText) {
  auto* label = new TLabel(&form_, "Label1");
  label->SetBounds(10, 20, 500, 500);
  label->SetCaption("\xD0\xD0\xCA\xFD");  // 行数
  const int shortWidth = label->Width();
  EXPECT_GT(shortWidth, 0);
  EXPECT_LT(shortWidth, 500);
  EXPECT_GT(label->Height(), 0);
  label->SetCaption("\xD0\xD0\xCA\xFD\xD0\xD0\xCA\xFD\xD0\xD0\xCA\xFD");
  EXPECT_GT(label->Width(), shortWidth);
  EXPECT_EQ(label->Left(), 10);
  EXPECT_EQ(label->Top(), 20);
  EXPECT_EQ(label->Caption(), "\xD0\xD0\xCA\xFD\xD0\xD0\xCA\xFD\xD0\xD0\xCA\xFD");
}

TEST_F(ControlsTest, AButtonClickRunsItsHandlerOnlyWhenShownAndEnabled) {
  auto* button = new TButton(&form_, "btnOK");
  button->SetBounds(10, 10, 80, 24);
  button->SetCaption("\xB1\xA3\xB4\xE6\xC4\xDA\xC8\xDD");  // 保存内容
  int clicks = 0;
  button->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, button);
    ++clicks;
  };
  SendMessageW(Window(*button), BM_CLICK, 0, 0);  // as the user clicks it
  EXPECT_EQ(clicks, 1);
  button->Click();
  EXPECT_EQ(clicks, 2);
  button->SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  button->Click();
  EXPECT_EQ(clicks, 2);
  button->SetEnabled(true);
  button->SetVisible(false);
  button->Click();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(button->Caption(), "\xB1\xA3\xB4\xE6\xC4\xDA\xC8\xDD");
}

TEST_F(ControlsTest, FocusAndVisibility) {
  auto* a = new TEdit(&form_, "a");
  auto* b = new TEdit(&form_, "b");
  a->SetFocus();
  EXPECT_TRUE(a->Focused());
  b->SetFocus();
  EXPECT_TRUE(b->Focused());
  EXPECT_FALSE(a->Focused());
  b->SetVisible(false);
  EXPECT_FALSE(b->Visible());
  EXPECT_FALSE(b->Focused());
  b->SetFocus();  // a hidden control takes no focus
  EXPECT_FALSE(b->Focused());
  b->SetVisible(true);
  EXPECT_TRUE(b->Visible());
}

TEST_F(ControlsTest, ControlsWithoutAFontOfTheirOwnShowTheForms) {
  auto* inherits = new TEdit(&form_, "inherits");
  auto* own = new TEdit(&form_, "own");
  TFont big;
  big.Name = "Arial";
  big.Height = 30;
  own->SetFont(big);
  TFont small;
  small.Name = "Arial";
  small.Height = 11;
  form_.SetFont(small);
  auto height = [](const TControl& c) {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Window(c), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return lf.lfHeight;
  };
  EXPECT_EQ(height(*inherits), -11);
  EXPECT_EQ(height(*own), -30);
  EXPECT_EQ(inherits->Font().Height, 11);
  EXPECT_EQ(own->Font().Height, 30);
}

// A label paints only its text: one that overlaps another keeps the other's
// text visible (the form's two dashed rules run under the status labels), and
// a caption made shorter leaves nothing of the old one behind.
class PaintedControlsTest : public ControlsTest {
 protected:
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The dark pixels of client row `y` between `left` and `right`, as painted on screen.
  int DarkPixels(int y, int left, int right) {
    RedrawWindow(form_.Handle()->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC screen = GetDC(nullptr);
    int dark = 0;
    for (int x = left; x < right; ++x) {
      POINT p{x, y};
      ClientToScreen(form_.Handle()->hwnd, &p);
      const COLORREF c = GetPixel(screen, p.x, p.y);
      if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 384) ++dark;
    }
    ReleaseDC(nullptr, screen);
    return dark;
  }
  // DarkPixels once the screen shows `expected`, or after two seconds what it
  // shows then: under Wine the X server may show a repaint a moment after
  // RedrawWindow returns, so a single look can catch the form's background
  // before the labels' text.
  int DarkPixelsSettled(int y, int left, int right, int expected) {
    int dark = DarkPixels(y, left, right);
    for (int attempt = 0; attempt < 40 && dark != expected; ++attempt) {
      Sleep(50);
      Pump();
      dark = DarkPixels(y, left, right);
    }
    return dark;
  }
  // The client row through the middle of the rule's dashes.
  int DashRow(const TLabel& rule) {
    int best = -1, most = 0;
    for (int y = rule.Top(); y < rule.Top() + rule.Height(); ++y) {
      const int dark = DarkPixels(y, 20, 120);
      if (dark > most) most = dark, best = y;
    }
    return best;
  }
};

TEST_F(PaintedControlsTest, ALabelOverARuleLeavesTheRuleWhole) {
  auto* rule = new TLabel(&form_, "Label3");
  TFont font;
  font.Name = "\xCB\xCE\xCC\xE5";  // 宋体
  font.Height = 12;
  font.Style = fsBold;
  rule->SetFont(font);
  rule->SetBounds(0, 10, 1330, 12);
  rule->SetCaption(std::string(60, '-'));
  Pump();
  int row = DashRow(*rule);
  for (int attempt = 0; attempt < 40 && (row < 0 || DarkPixels(row, 20, 120) <= 50); ++attempt) {
    Sleep(50);  // the X server may show the first paint a moment later
    Pump();
    row = DashRow(*rule);
  }
  ASSERT_GE(row, 0) << "the rule paints no dashes here";
  const int alone = DarkPixels(row, 20, 120);
  ASSERT_GT(alone, 50);

  // A label of blanks whose rectangle covers the dashes from 20 to 120.
  auto* over = new TLabel(&form_, "Label4");
  over->SetBounds(20, row - 1, 100, 13);
  over->SetCaption(std::string(40, ' '));
  Pump();
  ASSERT_LE(over->Top(), row);
  ASSERT_GT(over->Top() + over->Height(), row);
  ASSERT_GE(over->Left() + over->Width(), 120);
  EXPECT_EQ(DarkPixelsSettled(row, 20, 120, alone), alone);
  over->SetCaption(std::string(30, ' '));  // repainted after a change of its own
  Pump();
  EXPECT_EQ(DarkPixelsSettled(row, 20, 120, alone), alone);

  rule->SetCaption("-");  // nothing left of the long caption
  Pump();
  EXPECT_EQ(DarkPixelsSettled(row, 20, 120, 0), 0);
}

// The picture shows a PNG's colours as they are (red, green, blue in that
// order), stretched over the control.
TEST_F(PaintedControlsTest, APictureShowsThePngsColoursStretched) {
  static const char kDarkBlue2x2[] =
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00"
      "\x00\x00\xFD\xD4\x9A\x73\x00\x00\x00\x0F\x49\x44\x41\x54\x78\x9C\x63\x60\xB0\xED\x07\x21\x08\x05\x00\x14\x22"
      "\x03\x31\x92\x2D\x92\x90\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";
  auto* image = new TImage(&form_, "Image1");
  image->SetBounds(10, 10, 75, 61);
  image->SetStretch(true);
  image->SetPicturePng(std::string(kDarkBlue2x2, sizeof kDarkBlue2x2 - 1));
  Pump();
  RedrawWindow(form_.Handle()->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC screen = GetDC(nullptr);
  for (const POINT& at : {POINT{11, 11}, POINT{47, 40}, POINT{83, 69}}) {
    POINT p = at;
    ClientToScreen(form_.Handle()->hwnd, &p);
    EXPECT_EQ(GetPixel(screen, p.x, p.y), RGB(0, 61, 143)) << at.x << "," << at.y;
  }
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace tessaline
