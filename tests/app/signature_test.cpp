// The balloon tip of the column box and the signature labels: the point and
// icon arithmetic, the drop-down (timer, balloon during the sleep, the list
// opening after it, focus), the failure to create the balloon, the colour
// draws of Timer2 and the link behaviour of Label14.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/balloon_point.h"
#include "app_fixture.h"
#include "desktop_probe.h"
#include "core/random.h"
#include "platform/balloon.h"
#include "platform/balloon_probe.h"

namespace {

using tessaline::TBalloonTip;
using tessaline::TColor;
using tessaline::TCursor;
using tessaline::TPoint;
using tessaline::TRect;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;
using tessaline::testing::RecordingSeam;

constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

std::uint32_t Pack(int x, int y) {
  return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}
TPoint Unpack(std::uint32_t packed) {
  return TPoint{static_cast<std::int16_t>(packed & 0xFFFFu), static_cast<std::int16_t>(packed >> 16)};
}

// The stem's tip stands at the tracked point. On Windows the balloon is the
// common controls' tooltip, and Wine's draws the stem's apex one pixel below
// the point (its polygon region leaves the apex row out).
void ExpectStemAt(TPoint stemTip, TPoint trackPoint) {
#ifdef _WIN32
  EXPECT_EQ(stemTip.x, trackPoint.x);
  EXPECT_GE(stemTip.y, trackPoint.y);
  EXPECT_LE(stemTip.y, trackPoint.y + 1);
#else
  EXPECT_EQ(stemTip, trackPoint);
#endif
}

// ---- the point and the icon ----

struct PointCase {
  const char* name;
  TRect anchor;
  std::int32_t horizontalOffset, verticalOffset;
  int x, y;  // as the balloon reads them back (16-bit halves)
};

class BalloonPointTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(BalloonPointTest, PacksTheAnchorPoint) {
  const PointCase& c = GetParam();
  const std::uint32_t packed = tessaline::BalloonPoint(c.anchor, c.horizontalOffset, c.verticalOffset);
  EXPECT_EQ(packed, Pack(c.x, c.y));
  EXPECT_EQ(Unpack(packed), (TPoint{c.x, c.y}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BalloonPointTest,
    ::testing::Values(
        // No offsets: the centre of the rectangle.
        PointCase{"ZeroOffsetsCentre", {100, 200, 200, 221}, 0, 0, 150, 210},
        // The designed box, 100 x 21, with the offsets 0 and -33: the horizontal
        // centre, 6 pixels below the lower edge (T + 27 = B + 6).
        PointCase{"DesignedOffsets", {312, 276, 412, 297}, 0, -33, 362, 303},
        // A rectangle left of the screen: the low half holds a negative x.
        PointCase{"NegativeX", {-100, 50, -20, 71}, 0, 0, -60, 60},
        // The left edge moved past the right one: R - L' = -3, and -3 / 2 = -1
        // (towards zero; rounding down would give 21).
        PointCase{"TruncationTowardsZeroX", {10, 0, 20, 0}, -13, 0, 22, 0},
        // B - T' = -13 gives -6 (rounding down would give -17).
        PointCase{"TruncationTowardsZeroY", {0, -10, 0, -23}, 0, 0, 0, -16},
        // Only the low 16 bits stay: 40001 reads back as -25535, 70001 as 4465.
        PointCase{"CoordinatesBeyond16Bits", {40000, 70000, 40002, 70002}, 0, 0, 40001 - 65536, 70001 - 65536},
        // Offsets at the ends of the range wrap at 32 bits as the machine's do:
        // L' = 0 - MIN = MIN, R - L' = MIN + 100, x = MIN + (MIN + 100) / 2 = 2^30 + 50.
        PointCase{"OffsetWrapsAt32Bits", {0, 0, 100, 0}, kMinInt, 0, 50, 0},
        PointCase{"RightEdgeAtMaxInt", {kMaxInt, 0, kMaxInt, 0}, -1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClampBalloonIcon, OutsideZeroToThreeIsNone) {
  struct Case {
    std::int32_t given, used;
  };
  for (Case c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {kMinInt, 0}, {kMaxInt, 0}}) {
    EXPECT_EQ(tessaline::ClampBalloonIcon(c.given), c.used) << c.given;
  }
}

// ---- the balloon during the sleep ----

// What was on screen while the window thread slept.
struct Moment {
  unsigned milliseconds = 0;
  int liveBalloons = 0;
  bool showing = false;
  bool topmost = false;
  bool active = true;
  int paints = 0;
  std::int32_t icon = -1;
  std::string title, text;
  TPoint trackPoint, stemTip;
  std::optional<TColor> tipPixel;
  int textPixels = 0;  // dark pixels of the balloon's body on the screen
  bool listOpen = false;
  bool edit1Focused = false;
  TColor label14Color = 0;
};

// The recording seam, noting at each sleep what the balloon shows.
class BalloonSeam : public RecordingSeam {
 public:
  std::function<bool()> listOpen;
  std::function<bool()> edit1Focused;
  std::function<TColor()> label14Color;
  std::vector<Moment> moments;

  void Sleep(unsigned milliseconds) override {
    RecordingSeam::Sleep(milliseconds);
    Moment m;
    m.milliseconds = milliseconds;
    m.liveBalloons = TBalloonTip::LiveCount();
    if (TBalloonTip* tip = TBalloonTip::Current()) {
      m.showing = tip->Showing();
      m.topmost = tip->Topmost();
      m.active = tip->Active();
      m.paints = tessaline::BalloonPaintCount(*tip);
      m.icon = tip->Icon();
      m.title = tip->Title();
      m.text = tip->Text();
      m.trackPoint = tip->TrackPoint();
      m.stemTip = tessaline::BalloonStemTip(*tip);
      m.tipPixel = tessaline::BalloonDrawnPixel(*tip, m.stemTip);
      // What the screen shows of the balloon now, while the thread sleeps.
      m.textPixels = tessaline::testing::CountPixels(tessaline::testing::GrabScreen(tip->ScreenRect()),
                                                     tessaline::testing::IsDark);
    }
    if (listOpen) m.listOpen = listOpen();
    if (edit1Focused) m.edit1Focused = edit1Focused();
    if (label14Color) m.label14Color = label14Color();
    moments.push_back(m);
  }
};

class SignatureTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    auto probe = std::make_unique<BalloonSeam>();
    balloonSeam = probe.get();
    balloonSeam->listOpen = [this] { return form->ComboBox1->DroppedDown(); };
    balloonSeam->edit1Focused = [this] { return form->Edit1->Focused(); };
    balloonSeam->label14Color = [this] { return form->Label14->Font().Color; };
    fixtureSeam_ = tessaline::InstallSeam(std::move(probe));
    seam = balloonSeam;
  }
  void TearDown() override {
    TBalloonTip::SetCreateFailsForTesting(false);
    if (form != nullptr) form->ComboBox1->CloseUp();
    AppFixture::TearDown();  // puts the original seam back, which ends balloonSeam
  }

  // The program's texts, in the code page pinned by SetUp.
  static std::string Text() { return Cp("注意：如输入多选列，请用英文逗号分割。（例：1,2,3,4,5,6,7,8）"); }
  static std::string Title() { return Cp("温馨提示"); }
  // A list to open (an empty one does not open).
  void FillColumnList() { form->ComboBox1->SetItems({"", "1", "2", "3"}); }
  BalloonSeam* balloonSeam = nullptr;

 private:
  std::unique_ptr<tessaline::SystemSeam> fixtureSeam_;
};

// Opening the list: the balloon stands at the box for the one-second sleep,
// with its title, information icon and text, its stem 6 pixels below the
// box's centre; it is gone afterwards, and only then does the list open.
TEST_F(SignatureTest, DropDownShowsTheBalloonForOneSecondThenOpensTheList) {
  ShowForm();
  FillColumnList();
  // The window idle, every event handled, as when the user's click comes.
  tessaline::Application->ProcessAllMessages();
  form->ComboBox1->DropDown();

  ASSERT_EQ(balloonSeam->moments.size(), 1u);
  const Moment& m = balloonSeam->moments[0];
  EXPECT_EQ(m.milliseconds, 1000u);
  EXPECT_EQ(m.liveBalloons, 1);
  EXPECT_TRUE(m.showing);
  EXPECT_TRUE(m.topmost);
  EXPECT_GT(m.paints, 0) << "the balloon must be drawn before the thread sleeps";
  EXPECT_EQ(m.icon, tessaline::TTI_INFO);
  EXPECT_EQ(m.title, Title());
  EXPECT_EQ(m.text, Text());
  const TRect box = form->ComboBox1->ScreenRect();
  EXPECT_EQ(m.trackPoint, (TPoint{box.left + 50, box.bottom + 6}));
  ExpectStemAt(m.stemTip, m.trackPoint);
  EXPECT_TRUE(m.tipPixel.has_value());
  // The screen shows the title and the text, not an empty body.
  EXPECT_GT(m.textPixels, 150);
  EXPECT_FALSE(m.listOpen);

  EXPECT_EQ(TBalloonTip::LiveCount(), 0);
  EXPECT_TRUE(form->ComboBox1->DroppedDown());
  EXPECT_EQ(seam->log, (std::vector<std::string>{"Sleep"}));
}

// Every opening repeats the balloon; the status refresh is off after the
// first one and comes back with the next change of the document.
TEST_F(SignatureTest, DropDownStopsTheRefreshUntilTheDocumentChanges) {
  ASSERT_TRUE(form->Timer1->Enabled());
  form->ComboBox1->DropDown();
  EXPECT_FALSE(form->Timer1->Enabled());
  form->ComboBox1->CloseUp();
  form->ComboBox1->DropDown();
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(seam->sleeps, (std::vector<unsigned>{1000, 1000}));
  ASSERT_EQ(balloonSeam->moments.size(), 2u);
  EXPECT_TRUE(balloonSeam->moments[1].showing);
  EXPECT_EQ(TBalloonTip::LiveCount(), 0);
  EXPECT_TRUE(form->Timer2->Enabled());

  SetMemoText(Cp("一行"));
  EXPECT_TRUE(form->Timer1->Enabled());
}

// The balloon never takes the focus: the control that had it keeps it.
TEST_F(SignatureTest, BalloonLeavesTheFocusWhereItWas) {
  ShowForm();
  form->Edit1->SetFocus();
  tessaline::Application->ProcessAllMessages();
  if (!form->Edit1->Focused()) GTEST_SKIP() << "the window did not become active on this platform";
  form->ComboBox1DropDown(form->ComboBox1);
  ASSERT_EQ(balloonSeam->moments.size(), 1u);
  EXPECT_TRUE(balloonSeam->moments[0].edit1Focused);
  EXPECT_FALSE(balloonSeam->moments[0].active);
  EXPECT_TRUE(form->Edit1->Focused());
}

// Showing the balloon lets no timer tick in: a colour tick that is due
// waits until the handler has returned.
TEST_F(SignatureTest, NoTickWhileTheBalloonShows) {
  form->Timer2->SetInterval(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tick is due
  const TColor before = form->Label14->Font().Color;
  form->ComboBox1DropDown(form->ComboBox1);
  ASSERT_EQ(balloonSeam->moments.size(), 1u);
  EXPECT_EQ(balloonSeam->moments[0].label14Color, before);
}

// When no balloon window can be made, nothing shows and nothing waits; the
// refresh is off all the same and the list still opens.
TEST_F(SignatureTest, NoBalloonWindowNoWait) {
  TBalloonTip::SetCreateFailsForTesting(true);
  FillColumnList();
  form->ComboBox1->DropDown();
  EXPECT_TRUE(seam->sleeps.empty());
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(TBalloonTip::LiveCount(), 0);
  EXPECT_TRUE(form->ComboBox1->DroppedDown());
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(seam->errorReports.empty());
}

// The general routine: the icon as given (none outside 0..3), the point of
// the offsets, and the duration slept.
struct ShowCase {
  const char* name;
  std::int32_t icon, iconShown;
  std::uint32_t duration;
  std::int32_t horizontalOffset, verticalOffset;
};

class QiPaoShowMessageTest : public SignatureTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(QiPaoShowMessageTest, ShowsSleepsAndDestroys) {
  const ShowCase& c = GetParam();
  form->QiPaoShowMessage(form->Edit1, Cp("文本"), Cp("标题"), c.icon, c.duration, c.horizontalOffset,
                         c.verticalOffset);
  ASSERT_EQ(balloonSeam->moments.size(), 1u);
  const Moment& m = balloonSeam->moments[0];
  EXPECT_EQ(m.milliseconds, c.duration);
  EXPECT_EQ(m.icon, c.iconShown);
  EXPECT_EQ(m.title, Cp("标题"));
  EXPECT_EQ(m.text, Cp("文本"));
  const TRect r = form->Edit1->ScreenRect();
  EXPECT_EQ(m.trackPoint, Unpack(tessaline::BalloonPoint(r, c.horizontalOffset, c.verticalOffset)));
  ExpectStemAt(m.stemTip, m.trackPoint);
  EXPECT_EQ(TBalloonTip::LiveCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, QiPaoShowMessageTest,
                         ::testing::Values(ShowCase{"Centre", 1, 1, 1000, 0, 0},
                                           ShowCase{"Warning", 2, 2, 250, 0, 0},
                                           ShowCase{"Error", 3, 3, 0, 0, 0},
                                           ShowCase{"None", 0, 0, 1000, 0, 0},
                                           ShowCase{"IconAboveRange", 4, 0, 1000, 0, -33},
                                           ShowCase{"IconBelowRange", -1, 0, 1000, 20, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the colours of the signature labels ----

// The pointer over a label (two points inside it, to move between), and a
// point of the window where nothing stands (for leaving it).
TPoint Inside(const tessaline::TLabel* label, int step = 0) {
  const TRect r = label->ScreenRect();
  return TPoint{r.left + 3 + step, r.top + (r.bottom - r.top) / 2};
}
TPoint Nowhere(const TForm1& form) {
  const TRect r = form.Label16->ScreenRect();
  return TPoint{r.left - form.Label16->Left() + 396, r.top - form.Label16->Top() + 440};
}

class SignatureLabels : public SignatureTest {
 protected:
  void SetUp() override {
    SignatureTest::SetUp();
    // The colours change only by the ticks the tests make; the mouse's input
    // takes a moment on some window systems, and the timer would tick meanwhile.
    form->Timer2->SetEnabled(false);
    ShowForm();  // real mouse input needs the window on screen
    tessaline::testing::MoveMouse(Nowhere(*form));
  }
  // Leaves the label: the pointer moves to where nothing stands, and the
  // window system reports the leave (some report it a moment later), which
  // takes the hover's bold and underline away.
  void Leave(const tessaline::TLabel* label) {
    const unsigned hover = tessaline::fsBold | tessaline::fsUnderline;
    const auto left = [&] { return (label->Font().Style & hover) == 0; };
    const TPoint away = Nowhere(*form);
    // Wine's X11 driver now and then misses the first movement away; a
    // second one, a few pixels on, tells it.
    for (int dy : {0, -4, -8}) {
      tessaline::testing::MoveMouse(TPoint{away.x, away.y + dy});
      if (tessaline::testing::RunEventsUntil(left, 700)) return;
    }
  }
  // A fresh process: the generator at its starting seed.
  static void Restart() { tessaline::GlobalRandom().SetSeed(0); }
  // One tick: the colours of Label14, Label15, Label16.
  std::vector<TColor> Tick() {
    form->Timer2Timer(form->Timer2);
    return {form->Label14->Font().Color, form->Label15->Font().Color, form->Label16->Font().Color};
  }
};

// The first ticks of every start give the same colours, drawn red, green,
// blue for Label14, then Label15, then Label16.
TEST_F(SignatureLabels, EveryStartGivesTheSameColoursInDrawOrder) {
  Restart();
  std::vector<TColor> first;
  for (int i = 0; i < 3; ++i) {
    for (TColor c : Tick()) first.push_back(c);
  }
  // The generator's first nine numbers below 255 from seed 0: 0 8 219 51 69 171 81 41 94.
  EXPECT_EQ(first[0], tessaline::RGB(0, 8, 219));
  EXPECT_EQ(first[1], tessaline::RGB(51, 69, 171));
  EXPECT_EQ(first[2], tessaline::RGB(81, 41, 94));
  // Each channel is the next draw, in that order.
  tessaline::RuntimeRandom reference;
  for (TColor c : first) {
    const int r = reference.Next(255), g = reference.Next(255), b = reference.Next(255);
    EXPECT_EQ(c, tessaline::RGB(r, g, b));
  }

  Restart();
  std::vector<TColor> second;
  for (int i = 0; i < 3; ++i) {
    for (TColor c : Tick()) second.push_back(c);
  }
  EXPECT_EQ(second, first);
}

// No channel ever reaches 255, so no label turns white.
TEST_F(SignatureLabels, NoChannelReaches255) {
  Restart();
  for (int i = 0; i < 300; ++i) {
    for (TColor c : Tick()) {
      ASSERT_NE(c & 0xFFu, 0xFFu);
      ASSERT_NE((c >> 8) & 0xFFu, 0xFFu);
      ASSERT_NE((c >> 16) & 0xFFu, 0xFFu);
      ASSERT_EQ(c >> 24, 0u);
    }
  }
}

// Label14 as a link, through real mouse events: under the pointer bold,
// underlined, blue, hand; a tick recolours it and keeps the style; the next
// movement makes it blue again; leaving makes it plain black with the
// default cursor.
TEST_F(SignatureLabels, Label14ThroughMoveTickAndLeave) {
  const unsigned boldUnderline = tessaline::fsBold | tessaline::fsUnderline;

  tessaline::testing::MoveMouse(Inside(form->Label14));
  EXPECT_EQ(form->Label14->Font().Style, boldUnderline);
  EXPECT_EQ(form->Label14->Font().Color, tessaline::clBlue);
  EXPECT_EQ(form->Label14->Cursor(), TCursor::crHandPoint);
  // And the screen shows it: the caption in blue, underlined.
  const tessaline::testing::ScreenPixels hovered = tessaline::testing::GrabSettled(form->Label14->ScreenRect());
  const auto blue = [](TColor c) { return (c >> 16) > 200 && (c & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90; };
  EXPECT_GT(tessaline::testing::CountPixels(hovered, blue), 40) << "the hover shows on the screen";

  Restart();
  Tick();
  EXPECT_EQ(form->Label14->Font().Color, tessaline::RGB(0, 8, 219));
  EXPECT_EQ(form->Label14->Font().Style, boldUnderline);
  EXPECT_EQ(form->Label14->Cursor(), TCursor::crHandPoint);

  tessaline::testing::MoveMouse(Inside(form->Label14, 12));
  EXPECT_EQ(form->Label14->Font().Color, tessaline::clBlue);

  Leave(form->Label14);
  EXPECT_EQ(form->Label14->Font().Style, 0u);
  EXPECT_EQ(form->Label14->Font().Color, tessaline::clBlack);
  EXPECT_EQ(form->Label14->Cursor(), TCursor::crDefault);
  EXPECT_EQ(form->Label14->Font().Name, Cp("黑体"));
}

// The movement replaces the whole style; leaving removes only bold and underline.
TEST_F(SignatureLabels, MoveReplacesTheStyleLeaveKeepsOtherFlags) {
  tessaline::TFont font = form->Label14->Font();
  font.Style = tessaline::fsItalic | tessaline::fsStrikeOut;
  form->Label14->SetFont(font);
  tessaline::testing::MoveMouse(Inside(form->Label14));
  EXPECT_EQ(form->Label14->Font().Style, unsigned{tessaline::fsBold | tessaline::fsUnderline});

  font = form->Label14->Font();
  font.Style = tessaline::fsBold | tessaline::fsItalic | tessaline::fsUnderline | tessaline::fsStrikeOut;
  form->Label14->SetFont(font);
  Leave(form->Label14);
  EXPECT_EQ(form->Label14->Font().Style, unsigned{tessaline::fsItalic | tessaline::fsStrikeOut});
}

// Label15 and Label16 change colour only with the timer, not with the mouse.
TEST_F(SignatureLabels, OtherLabelsIgnoreTheMouse) {
  for (tessaline::TLabel* label : {form->Label15, form->Label16}) {
    const tessaline::TFont before = label->Font();
    tessaline::testing::MoveMouse(Inside(label));
    tessaline::testing::DoubleClick(Inside(label));
    tessaline::testing::MoveMouse(Nowhere(*form));
    tessaline::testing::RunEventsFor(100);
    EXPECT_EQ(label->Font(), before) << label->Name();
    EXPECT_EQ(label->Cursor(), TCursor::crDefault) << label->Name();
  }
  EXPECT_TRUE(seam->shellOpens.empty());
}

// A double click opens the maker's home page; when that fails nothing is said.
TEST_F(SignatureLabels, DoubleClickOpensTheHomePageQuietly) {
  for (bool opens : {true, false}) {
    seam->shellOpens.clear();
    seam->log.clear();
    seam->shellOpenResult = opens;
    tessaline::testing::DoubleClick(Inside(form->Label14, opens ? 0 : 12));
    EXPECT_EQ(seam->shellOpens, (std::vector<std::string>{"https://olvarin.example/"})) << opens;
    EXPECT_EQ(seam->log, (std::vector<std::string>{"ShellOpen"})) << opens;
  }
}

// ---- the labels on the screen ----

// Whether every pixel of the picture is the window's white, `colour`, or a
// blend of the two (the text's antialiased edge): a remnant of another
// colour is none of these. Writes the number of pixels of text found.
bool OnlyBlendsOf(const tessaline::testing::ScreenPixels& pixels, TColor colour, int& textPixels) {
  const int target[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                         static_cast<int>((colour >> 16) & 0xFF)};
  textPixels = 0;
  for (TColor c : pixels.colors) {
    const int got[3] = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                        static_cast<int>((c >> 16) & 0xFF)};
    // How far the pixel is from white towards the colour, from its most telling channel.
    int strongest = 0;
    for (int i = 0; i < 3; ++i) {
      if (255 - target[i] > 255 - target[strongest]) strongest = i;
    }
    const double away = (255.0 - got[strongest]) / (255.0 - target[strongest]);
    if (away < 0.05) continue;  // the background
    if (away > 0.6) ++textPixels;
    for (int i = 0; i < 3; ++i) {
      const double expected = 255.0 - away * (255.0 - target[i]);
      if (got[i] < expected - 24 || got[i] > expected + 24) return false;
    }
  }
  return true;
}

// Colour after colour, the label shows its text in the last one only:
// every change paints the whole label again, nothing of an earlier colour
// stays under or beside the new text.
TEST_F(SignatureLabels, ManyColourChangesLeaveOneColour) {
  Restart();
  for (int i = 0; i < 20; ++i) Tick();
  struct Last {
    const char* name;
    TColor colour;
  };
  for (const Last& last : {Last{"black", tessaline::RGB(0, 0, 0)}, Last{"red", tessaline::RGB(200, 0, 0)},
                           Last{"blue", tessaline::RGB(0, 0, 255)}}) {
    SCOPED_TRACE(last.name);
    for (int i = 0; i < 3; ++i) Tick();
    for (tessaline::TLabel* label : {form->Label14, form->Label15, form->Label16}) {
      SCOPED_TRACE(label->Name());
      tessaline::TFont font = label->Font();
      font.Color = last.colour;
      label->SetFont(font);
      const tessaline::testing::ScreenPixels shown = tessaline::testing::GrabSettled(label->ScreenRect());
      ASSERT_FALSE(shown.Empty()) << "the screen cannot be read here";
      int text = 0;
      EXPECT_TRUE(OnlyBlendsOf(shown, last.colour, text)) << "a pixel of another colour";
      EXPECT_GT(text, 20) << "the text shows";
    }
  }
}

}  // namespace
