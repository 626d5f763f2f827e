// The combo box's list and its drop-down event, the popup menu with its
// accelerators, the balloon as a tracking TTS_BALLOON tooltip.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/balloon.h"
#include "platform/controls.h"
#include "platform/menus.h"

namespace tessaline {
namespace {

// Each test gets a new fixture and so its own form, already shown, which gives the controls and
// menus a real window to work on.
class PopupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.SetClientSize(400, 450);
    form_.Show();
  }
  TForm form_;
};

TEST_F(PopupsTest, ComboBoxItemsAndTheDropDownEvent) {
  auto* box = new TComboBox(&form_, "ComboBox1", TComboBoxStyle::csDropDown);
  box->SetBounds(10, 10, 120, 200);
  int dropDowns = 0;
  box->OnDropDown = [&](TObject* sender) {
    EXPECT_EQ(sender, box);
    EXPECT_FALSE(box->DroppedDown());  // the event runs before the list opens
    ++dropDowns;
  };
  // SetNumberedItems(n) puts an empty item before the numbers 1 to n, so an index equals its
  // number: 3 gives "", "1", "2", "3", and the item added next lands at index 4.
  box->SetNumberedItems(3);
  box->AddItem("\xD6\xD0");
  EXPECT_EQ(box->ItemCount(), 5);
  EXPECT_EQ(box->Item(0), "");
  EXPECT_EQ(box->Item(3), "3");
  EXPECT_EQ(box->Item(4), "\xD6\xD0");
  box->DropDown();
  EXPECT_EQ(dropDowns, 1);
  EXPECT_TRUE(box->DroppedDown());
  box->CloseUp();
  EXPECT_FALSE(box->DroppedDown());
  SendMessageW(box->Handle()->hwnd, CB_SHOWDROPDOWN, TRUE, 0);  // as the user opens it
  // The message goes straight to the window, past DropDown(), yet must raise the event once more.
  EXPECT_EQ(dropDowns, 2);
  box->CloseUp();
  box->SetItemIndex(2);
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_EQ(box->Text(), "2");
  // No item has this text; the csDropDown style keeps it all the same.
  box->SetText("1,2,3");
  EXPECT_EQ(box->Text(), "1,2,3");
  // A list of millions of numbers costs the window only its first items.
  box->SetNumberedItems(2000000);
  EXPECT_EQ(box->ItemCount(), 2000001);
  EXPECT_EQ(box->Item(2000000), "2000000");
  box->Clear();
  EXPECT_EQ(box->ItemCount(), 0);
  EXPECT_EQ(box->Text(), "");
}

TEST_F(PopupsTest, AListBoxOnlyTakesItsItems) {
  auto* box = new TComboBox(&form_, "ComboBox2", TComboBoxStyle::csDropDownList);
  box->SetItems({"\xC7\xB0\xC3\xE6", "\xBA\xF3\xC3\xE6"});  // 前面, 后面
  EXPECT_EQ(box->Style(), TComboBoxStyle::csDropDownList);
  // With csDropDownList, setting the text selects the item that equals it; a text without a match
  // clears the selection, giving index -1 and an empty text.
  box->SetText("\xBA\xF3\xC3\xE6");
  EXPECT_EQ(box->ItemIndex(), 1);
  box->SetText("x");
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->Text(), "");
}

// Answers the open menu from inside its own loop: the keys given, as typed.
std::vector<WPARAM> g_keys;
// A timer without a window calls this when its message is dispatched, which the menu's own loop
// does while Popup blocks. The timer would repeat, so it is killed before the keys are posted.
// "#32768" is the system's window class for menus. Letters go as lower-case characters, 'C' (67)
// becoming 'c' (99); other keys go as key presses.
void CALLBACK AnswerMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND menu = FindWindowW(L"#32768", nullptr);
  for (WPARAM key : g_keys) {
    if (key >= 'A' && key <= 'Z') {
      PostMessageW(menu, WM_CHAR, key + ('a' - 'A'), 0);
    } else {
      PostMessageW(menu, WM_KEYDOWN, key, 0);
    }
  }
}

TEST_F(PopupsTest, TheMenuRunsTheItemChosenByItsAccelerator) {
  TPopupMenu menu(&form_);
  std::vector<std::string> clicked;
  for (const char* caption : {"\xB3\xB7\xCF\xFA(&U)", "-", "\xC8\xAB\xD1\xA1(&A)", "\xB8\xB4\xD6\xC6(&C)"}) {
    TMenuItem* item = menu.Add("N", caption);
    item->OnClick = [&clicked, item](TObject*) { clicked.push_back(item->Caption()); };
  }
  // Keys and timer must be ready before Popup, which returns only once the menu has closed.
  g_keys = {'C'};
  SetTimer(nullptr, 0, 50, &AnswerMenu);
  menu.Popup(100, 100);
  EXPECT_EQ(clicked, (std::vector<std::string>{"\xB8\xB4\xD6\xC6(&C)"}));
  EXPECT_EQ(menu.LastPopupPoint(), (TPoint{100, 100}));
  EXPECT_FALSE(menu.IsOpen());
  // Escape closes the menu without a choice, so the one click from the first run remains the only
  // one.
  g_keys = {VK_ESCAPE};
  SetTimer(nullptr, 0, 50, &AnswerMenu);
  menu.Popup(100, 100);
  EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(PopupsTest, TheBalloonIsATrackingBalloonTooltip) {
  auto tip = TBalloonTip::Create();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(TBalloonTip::Current(), tip.get());
  HWND hwnd = FindWindowW(TOOLTIPS_CLASSW, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & TTS_BALLOON);
  tip->MakeTopmost();
  EXPECT_TRUE(tip->Topmost());
  TToolInfo tool;
  tool.cbSize = kToolInfoSize;
  tool.uFlags = TTF_IDISHWND | TTF_TRACK;
  tool.hinst = HInstance();
  tool.lpszText = "\xD7\xA2\xD2\xE2\xA3\xBA";  // 注意：
  // The copy differs only in cbSize, so the refusal can come from nothing else.
  TToolInfo wrongSize = tool;
  wrongSize.cbSize = 48;
  EXPECT_FALSE(tip->AddTool(wrongSize));
  ASSERT_TRUE(tip->AddTool(tool));
  tip->SetTitle(TTI_INFO, "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE");  // 温馨提示
  // The low word holds x and the high word y: 200 * 65536 + 300 = 13107500, read back below as
  // {300, 200}.
  tip->TrackPosition(static_cast<std::uint32_t>(300 | 200 << 16));
  tip->TrackActivate(true, tool);
  EXPECT_TRUE(tip->Showing());
  // A tracked balloon counts as showing but not as active; the two states are separate.
  EXPECT_FALSE(tip->Active());
  EXPECT_EQ(tip->Text(), tool.lpszText);
  EXPECT_EQ(tip->Title(), "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE");
  EXPECT_EQ(tip->TrackPoint(), (TPoint{300, 200}));
  const TRect r = tip->ScreenRect();
  EXPECT_GT(r.right - r.left, 20);
  EXPECT_GT(r.bottom - r.top, 10);
  tip->TrackActivate(false, tool);
  EXPECT_FALSE(tip->Showing());
  // Destroying the object must take its window along, so the reset comes before both checks.
  tip.reset();
  EXPECT_EQ(TBalloonTip::LiveCount(), 0);
  EXPECT_EQ(FindWindowW(TOOLTIPS_CLASSW, nullptr), nullptr);
}

}  // namespace
}  // namespace tessaline
