// The tracking balloon window of the platform layer: the packed track
// position, the stem's tip at the tracked pixel wherever the point lies on
// the screen, the tool record, the title icon, painting before the call
// returns, and that it never takes the focus.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "desktop_probe.h"
#include "platform/balloon.h"
#include "platform/balloon_probe.h"

namespace {

using tessaline::TBalloonTip;
using tessaline::TPoint;
using tessaline::TToolInfo;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

std::uint32_t Pack(int x, int y) {
  return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}

TToolInfo Record(const std::string& text) {
  TToolInfo tool;
  tool.cbSize = tessaline::kToolInfoSize;
  tool.uFlags = tessaline::TTF_IDISHWND | tessaline::TTF_TRACK;
  tool.hinst = tessaline::HInstance();
  tool.lpszText = text;
  return tool;
}

class Balloon : public AppFixture {
 protected:
  void TearDown() override {
    tip.reset();
    TBalloonTip::SetCreateFailsForTesting(false);
    AppFixture::TearDown();
  }
  // A balloon with the column box's title and text, shown at `packed`.
  bool ShowAt(std::uint32_t packed, std::int32_t icon = tessaline::TTI_INFO) {
    tip = TBalloonTip::Create();
    if (tip == nullptr) return false;
    tip->MakeTopmost();
    tool = Record(Cp("注意：如输入多选列，请用英文逗号分割。（例：1,2,3,4,5,6,7,8）"));
    if (!tip->AddTool(tool)) return false;
    tip->SetTitle(icon, Cp("温馨提示"));
    tip->TrackPosition(packed);
    tip->TrackActivate(true, tool);
    return true;
  }
  static tessaline::TRect Screen() { return tessaline::testing::ScreenArea(); }
  static TPoint Centre() { return tessaline::testing::CentreOf(Screen()); }

  std::unique_ptr<TBalloonTip> tip;
  TToolInfo tool;
};

// ---- the packed point ----

struct UnpackCase {
  const char* name;
  std::uint32_t packed;
  TPoint point;
};

class BalloonUnpack : public Balloon, public ::testing::WithParamInterface<UnpackCase> {};

TEST_P(BalloonUnpack, HalvesAreSignExtended) {
  const UnpackCase& c = GetParam();
  auto balloon = TBalloonTip::Create();
  ASSERT_NE(balloon, nullptr);
  balloon->TrackPosition(c.packed);
  EXPECT_EQ(balloon->TrackPoint(), c.point);
}

INSTANTIATE_TEST_SUITE_P(Cases, BalloonUnpack,
                         ::testing::Values(UnpackCase{"Positive", 0x00D20096u, {150, 210}},
                                           UnpackCase{"NegativeX", 0x003CFFC4u, {-60, 60}},
                                           UnpackCase{"NegativeY", 0xFFF00000u, {0, -16}},
                                           UnpackCase{"Extremes", 0x80007FFFu, {32767, -32768}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the stem's tip ----

enum class Where { Centre, RightEdge, BottomEdge, BottomRightCorner, TopLeftCorner };

class BalloonStem : public Balloon, public ::testing::WithParamInterface<Where> {};

// Wherever the point lies on the screen, the stem's tip pixel is the point:
// drawn there, with nothing drawn beyond it; the balloon stays on the screen.
TEST_P(BalloonStem, TipIsTheTrackedPixel) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows balloon is the common controls' tooltip; Wine's draws the stem's apex a pixel "
                  "below the tracked point (its polygon region leaves the apex row out) and keeps the whole "
                  "window on the screen at its edges";
#endif
  const tessaline::TRect s = Screen();  // right and bottom: the first pixels past the screen
  const TPoint c = Centre();
  TPoint point;
  switch (GetParam()) {
    case Where::Centre: point = c; break;
    case Where::RightEdge: point = TPoint{s.right - 4, c.y}; break;
    case Where::BottomEdge: point = TPoint{c.x, s.bottom - 4}; break;
    case Where::BottomRightCorner: point = TPoint{s.right - 1, s.bottom - 1}; break;
    case Where::TopLeftCorner: point = TPoint{s.left, s.top}; break;
  }
  ASSERT_TRUE(ShowAt(Pack(point.x, point.y)));
  ASSERT_TRUE(tip->Showing());
  EXPECT_EQ(tip->TrackPoint(), point);
  EXPECT_EQ(tessaline::BalloonStemTip(*tip), point);
  EXPECT_TRUE(tessaline::BalloonDrawnPixel(*tip, point).has_value());

  const tessaline::TRect r = tip->ScreenRect();
  const bool stemUp = r.top == point.y;  // the body below the point
  EXPECT_TRUE(stemUp || r.bottom == point.y + 1);
  const TPoint beyond{point.x, stemUp ? point.y - 1 : point.y + 1};
  EXPECT_FALSE(tessaline::BalloonDrawnPixel(*tip, beyond).has_value());
  // Beside the tip, on its row, nothing either: the tip is one pixel wide.
  EXPECT_FALSE(tessaline::BalloonDrawnPixel(*tip, {point.x - 1, point.y}).has_value());
  EXPECT_FALSE(tessaline::BalloonDrawnPixel(*tip, {point.x + 1, point.y}).has_value());

  EXPECT_GE(r.left, s.left);
  EXPECT_GE(r.top, s.top);
  EXPECT_LE(r.right, s.right);
  EXPECT_LE(r.bottom, s.bottom);
}

INSTANTIATE_TEST_SUITE_P(Places, BalloonStem,
                         ::testing::Values(Where::Centre, Where::RightEdge, Where::BottomEdge,
                                           Where::BottomRightCorner, Where::TopLeftCorner));

// A point off the screen (a negative coordinate) still puts the tip there.
TEST_F(Balloon, TipFollowsAPointLeftOfTheScreen) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine's tooltip keeps the whole window, stem included, on the screen";
#endif
  ASSERT_TRUE(ShowAt(Pack(-60, 60)));
  EXPECT_EQ(tessaline::BalloonStemTip(*tip), (TPoint{-60, 60}));
}

// A long text wraps: the balloon stays narrow and grows downwards.
TEST_F(Balloon, LongTextWraps) {
  ASSERT_TRUE(ShowAt(Pack(Centre().x, 20)));
  const tessaline::TRect wrapped = tip->ScreenRect();
  EXPECT_LT(wrapped.right - wrapped.left, 360);
  auto shortTip = TBalloonTip::Create();
  ASSERT_NE(shortTip, nullptr);
  TToolInfo shortTool = Record("1,2,3");
  shortTip->AddTool(shortTool);
  shortTip->SetTitle(tessaline::TTI_INFO, Cp("温馨提示"));
  shortTip->TrackPosition(Pack(Centre().x, 20));
  shortTip->TrackActivate(true, shortTool);
  const tessaline::TRect one = shortTip->ScreenRect();
  EXPECT_GT(wrapped.bottom - wrapped.top, one.bottom - one.top);
}

// ---- showing ----

// Activation returns with the balloon painted, without running the event
// loop, and the balloon is topmost and never the active window.
TEST_F(Balloon, ActivationPaintsAtOnceWithoutActivating) {
  ShowForm();
  ASSERT_TRUE(ShowAt(Pack(Centre().x, Centre().y)));
  EXPECT_TRUE(tip->Showing());
  EXPECT_GT(tessaline::BalloonPaintCount(*tip), 0);
  EXPECT_TRUE(tip->Topmost());
  EXPECT_FALSE(tip->Active());
  EXPECT_EQ(tip->Title(), Cp("温馨提示"));
  EXPECT_EQ(tip->Text(), tool.lpszText);
}

struct IconCase {
  std::int32_t given;
  std::int32_t shown;
};

class BalloonIcon : public Balloon, public ::testing::WithParamInterface<IconCase> {};

TEST_P(BalloonIcon, OnlyTheFourKnownIcons) {
  ASSERT_TRUE(ShowAt(Pack(100, 100), GetParam().given));
  EXPECT_EQ(tip->Icon(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, BalloonIcon,
                         ::testing::Values(IconCase{0, 0}, IconCase{1, 1}, IconCase{2, 2}, IconCase{3, 3},
                                           IconCase{4, 0}, IconCase{-1, 0}, IconCase{1000, 0}));

// ---- the tool record ----

TEST_F(Balloon, RecordOfAnotherSizeIsRefused) {
  tip = TBalloonTip::Create();
  ASSERT_NE(tip, nullptr);
  TToolInfo wrong = Record("x");
  wrong.cbSize = 40;
  EXPECT_FALSE(tip->AddTool(wrong));
  tip->TrackActivate(true, wrong);
  EXPECT_FALSE(tip->Showing());
}

// Activation shows only the tool that was added; the record names it by its
// owner window and id.
TEST_F(Balloon, ActivationNeedsTheAddedTool) {
  tip = TBalloonTip::Create();
  ASSERT_NE(tip, nullptr);
  TToolInfo added = Record("x");
  ASSERT_TRUE(tip->AddTool(added));
  TToolInfo other = added;
  other.uId = 7;
  tip->TrackActivate(true, other);
  EXPECT_FALSE(tip->Showing());
  tip->TrackActivate(true, added);
  EXPECT_TRUE(tip->Showing());
  EXPECT_EQ(tip->Text(), "x");
  tip->TrackActivate(false, added);
  EXPECT_FALSE(tip->Showing());
}

// ---- lifetime ----

TEST_F(Balloon, DestroyingRemovesIt) {
  ASSERT_TRUE(ShowAt(Pack(100, 100)));
  EXPECT_EQ(TBalloonTip::Current(), tip.get());
  EXPECT_EQ(TBalloonTip::LiveCount(), 1);
  tip.reset();
  EXPECT_EQ(TBalloonTip::Current(), nullptr);
  EXPECT_EQ(TBalloonTip::LiveCount(), 0);
}

TEST_F(Balloon, CreationCanBeMadeToFail) {
  TBalloonTip::SetCreateFailsForTesting(true);
  EXPECT_EQ(TBalloonTip::Create(), nullptr);
  TBalloonTip::SetCreateFailsForTesting(false);
  EXPECT_NE(TBalloonTip::Create(), nullptr);
}

}  // namespace
