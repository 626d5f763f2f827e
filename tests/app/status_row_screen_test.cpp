// The status row as the screen shows it: after a second open it looks as in
// a fresh window that opened only the second document, and a long count
// leaves the caption after it as it stands alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_fixture.h"
#include "core/rtl.h"
#include "desktop_probe.h"

namespace {

using tessaline::TRect;
using tessaline::testing::AppFixture;
using tessaline::testing::GrabSettled;
using tessaline::testing::ScreenPixels;
using ::testing::PrintToString;

class StatusRowScreen : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ShowForm();
  }
  // Opens a file as the open dialog does, and lets the refresh tick.
  void OpenAndTick(const std::string& name, const std::string& bytes) {
    WriteFileBytes(TempPath(name), bytes);
    seam->AnswerFileDialog(TempPath(name));
    form->Buttonopentxt->Click();
    ASSERT_EQ(form->fileDir->Text(), TempPath(name));
    TickToTheEnd();
  }
  // A rectangle of the client area, on the screen.
  TRect OnScreen(int left, int top, int right, int bottom) const {
    const TRect anchor = form->Label4->ScreenRect();
    const int x = anchor.left - form->Label4->Left(), y = anchor.top - form->Label4->Top();
    return TRect{x + left, y + top, x + right, y + bottom};
  }
  // The status row with the dashed rules above and below it, the window's width.
  ScreenPixels StatusRow() const { return GrabSettled(OnScreen(0, 56, 400, 104)); }
  // A label's rectangle on the screen without the rows the dashed rules
  // above and below it cross (their dashes stand where the rules put them).
  TRect BetweenTheRules(const tessaline::TLabel* label) const {
    TRect r = label->ScreenRect();
    r.top = std::max(r.top, form->Label3->ScreenRect().bottom);
    r.bottom = std::min(r.bottom, form->Label9->ScreenRect().top);
    return r;
  }
  // A new window in place of this one (at the same place: it is centred).
  void FreshWindow() {
    delete Form1;
    Form1 = nullptr;
    tessaline::Application->ProcessAllMessages();
    tessaline::Application->CreateForm(Form1);
    form = Form1;
    ShowForm();
  }
};

// A document of many lines and a line of twelve million characters (what
// 合并行 makes), whose eight-digit maximum pushes the caret's label aside,
// then a short one: the row shows the short one's numbers exactly as a fresh
// window does, with nothing of the long ones left and the rules whole.
TEST_F(StatusRowScreen, SecondOpenLooksLikeAFreshWindow) {
  std::string many;
  for (int i = 0; i < 123456; ++i) many += "insert into t values(" + std::to_string(i) + ");\r\n";
  many += std::string(12345678, 'w') + "\r\n";
  OpenAndTick("many.sql", many);
  ASSERT_EQ(form->Label5->Caption(), "123457");
  ASSERT_EQ(form->Label7->Caption(), "12345679");
  const ScreenPixels longRow = StatusRow();
  OpenAndTick("few.sql", "ab\r\ncd\r\n");
  ASSERT_EQ(form->Label5->Caption(), "2");
  const ScreenPixels second = StatusRow();
  ASSERT_FALSE(second.Empty()) << "the screen cannot be read here";
  EXPECT_GT(tessaline::testing::DifferentPixels(second, longRow), 0);

  FreshWindow();
  OpenAndTick("few.sql", "ab\r\ncd\r\n");
  const ScreenPixels fresh = StatusRow();
  EXPECT_EQ(tessaline::testing::DifferentPixels(second, fresh), 0) << PrintToString(fresh);
}

// A count of eight digits pushes the captions after it aside: each shows
// exactly as beside a one-digit count, nothing of the digits drawn into it.
TEST_F(StatusRowScreen, EightDigitCountsLeaveTheNextCaptionsWhole) {
  struct Caption {
    const tessaline::TLabel* label;
    ScreenPixels alone;
  };
  SetMemoText("x");
  form->Timer1Timer(form->Timer1);  // 1 line, maximum column 2, caret at 1, 1
  Caption captions[] = {{form->Label6, {}}, {form->Label8, {}}};
  for (Caption& c : captions) c.alone = GrabSettled(BetweenTheRules(c.label));

  // Ten million columns as 合并行 makes them; a count of eight digits too.
  SetMemoText(std::string(10'000'000, '7'));
  TickToTheEnd();
  // The count is set by hand below: the refresh's own tick, which comes
  // while the screen is read, would put the real count back and move the
  // captions under the test's feet.
  form->Timer1->SetEnabled(false);
  form->Label5->SetCaption("16618180");
  form->LayOutStatusRow();
  ASSERT_EQ(form->Label5->Caption(), "16618180");
  ASSERT_EQ(form->Label7->Caption(), "10000001");
  for (const Caption& c : captions) {
    SCOPED_TRACE(c.label->Name());
    EXPECT_GT(c.label->Left(), form->Label5->Left() + form->Label5->Width() - 1);
    const ScreenPixels now = GrabSettled(BetweenTheRules(c.label));
    ASSERT_FALSE(now.Empty()) << "the screen cannot be read here";
    EXPECT_EQ(tessaline::testing::DifferentPixels(now, c.alone), 0) << "the caption's own picture";
  }
}

}  // namespace
