// The column and mode lists as a mouse user meets them: a click on the arrow
// opens the list below the box with room for its items at their height, and
// a click on an item chooses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "desktop_probe.h"
#include "platform/combo_probe.h"

namespace {

using tessaline::TComboBox;
using tessaline::TPoint;
using tessaline::TRect;
using tessaline::testing::AppFixture;
using tessaline::testing::CentreOf;
using tessaline::testing::Click;
using tessaline::testing::Cp;
using tessaline::testing::RunEventsUntil;

int HeightOf(const TRect& r) { return r.bottom - r.top; }

class DropDownLists : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ShowForm();
  }
  // A click on the box's arrow, at its right end, as the user opens the list.
  static void OpenByMouse(TComboBox* box) {
    const TRect r = box->ScreenRect();
    Click(TPoint{r.right - 6, (r.top + r.bottom) / 2});
    RunEventsUntil([box] { return box->DroppedDown(); }, 2000);
  }
  static void ExpectItemShownWhole(const TComboBox* box, int index) {
    SCOPED_TRACE(index);
    const TRect list = tessaline::DroppedListRect(*box);
    const TRect item = tessaline::DroppedItemRect(*box, index);
    EXPECT_GE(HeightOf(item), box->ItemHeight());
    EXPECT_GE(item.top, list.top);
    EXPECT_LE(item.bottom, list.bottom);
  }
};

// Every mode is chosen with the mouse: the list drops below the box and
// shows all six items whole, and a click on one makes it the mode.
TEST_F(DropDownLists, EveryModeIsChosenWithTheMouse) {
  const std::vector<std::string> modes = {"", "前面", "后面", "前补", "后补", "前后"};
  TComboBox* box = form->ComboBox2;
  for (int chosen : {2, 1, 5, 3, 4, 0}) {
    SCOPED_TRACE(chosen);
    OpenByMouse(box);
    ASSERT_TRUE(box->DroppedDown());
    const TRect list = tessaline::DroppedListRect(*box);
    EXPECT_GE(list.top, box->ScreenRect().bottom - 1) << "the list opens below the box";
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) ExpectItemShownWhole(box, i);
    const TRect item = tessaline::DroppedItemRect(*box, chosen);
    ASSERT_GT(HeightOf(item), 0);
    Click(CentreOf(item));
    RunEventsUntil([box] { return !box->DroppedDown(); }, 2000);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), chosen);
    EXPECT_EQ(box->Text(), Cp(modes[static_cast<std::size_t>(chosen)]));
  }
}

// The column list of a document opens after the balloon with room for eight
// columns at the item height, and a click on one puts it into the box.
TEST_F(DropDownLists, AColumnIsChosenWithTheMouse) {
  SetMemoText(std::string(40, 'x') + "\r\n");
  form->Timer1Timer(form->Timer1);
  TComboBox* box = form->ComboBox1;
  ASSERT_EQ(box->ItemCount(), 42);
  OpenByMouse(box);
  ASSERT_TRUE(box->DroppedDown());
  EXPECT_EQ(seam->sleeps, (std::vector<unsigned>{1000})) << "the balloon came first";
  const TRect list = tessaline::DroppedListRect(*box);
  EXPECT_GE(list.top, box->ScreenRect().bottom - 1);
  for (int i = 0; i < 8; ++i) ExpectItemShownWhole(box, i);
  const TRect item = tessaline::DroppedItemRect(*box, 3);
  ASSERT_GT(HeightOf(item), 0);
  Click(CentreOf(item));
  RunEventsUntil([box] { return !box->DroppedDown(); }, 2000);
  EXPECT_FALSE(box->DroppedDown());
  EXPECT_EQ(box->Text(), "3");
}

}  // namespace
