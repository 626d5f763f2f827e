// The small boxes' length: 查找内容 (Edit2), 替换内容 (Edit3), 新增内容
// (Edit1) and the column list (ComboBox1) take at most 65536 characters; a
// paste cut at that says so in a box of its own, once the paste is done, and
// the box keeps the focus. An error box that quotes an input quotes at most
// what a screen shows.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/codepage.h"
#include "core/input_limits.h"
#include "platform/dialogs.h"

namespace {

using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One small box, as the tests reach it.
struct SmallBox {
  const char* name;
  std::function<tessaline::TControl*(TForm1&)> control;
  std::function<std::string(TForm1&)> text;
  std::function<void(TForm1&, const std::string&)> setText;
  std::function<void(TForm1&)> paste;
};
void PrintTo(const SmallBox& b, std::ostream* os) { *os << b.name; }

SmallBox EditBox(const char* name, tessaline::TEdit* TForm1::*edit) {
  return SmallBox{name, [edit](TForm1& f) { return f.*edit; }, [edit](TForm1& f) { return (f.*edit)->Text(); },
                  [edit](TForm1& f, const std::string& t) { (f.*edit)->SetText(t); },
                  [edit](TForm1& f) { (f.*edit)->PasteFromClipboard(); }};
}

const std::vector<SmallBox> kBoxes = {
    EditBox("Edit1", &TForm1::Edit1),
    EditBox("Edit2", &TForm1::Edit2),
    EditBox("Edit3", &TForm1::Edit3),
    SmallBox{"ComboBox1", [](TForm1& f) { return f.ComboBox1; }, [](TForm1& f) { return f.ComboBox1->Text(); },
             [](TForm1& f, const std::string& t) { f.ComboBox1->SetText(t); },
             [](TForm1& f) { f.ComboBox1->PasteFromClipboard(); }},
};

class SmallBoxTest : public AppFixture, public ::testing::WithParamInterface<SmallBox> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ShowForm();
  }
  // Pastes `text` at the end of what the box holds; the notice, if any, shows.
  void PasteInto(const SmallBox& box, const std::string& before, const std::string& text) {
    box.setText(*form, before);
    box.control(*form)->SetFocus();
    tessaline::ClipboardSetText(text);
    box.paste(*form);
    tessaline::Application->ProcessAllMessages();
  }
};

// Of 70000 Chinese characters (two bytes each in GBK) the box takes 65536,
// whole characters, then says so; the box keeps the focus.
TEST_P(SmallBoxTest, APasteLongerThanTheLimitIsCutAndTheUserTold) {
  const SmallBox& box = GetParam();
  EXPECT_EQ(form->Edit1->MaxLength(), tessaline::kInputBoxMaxLength);
  PasteInto(box, "", Repeat(Cp("中"), 70000));
  EXPECT_EQ(box.text(*form), Repeat(Cp("中"), 65536));
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].owner, form);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp("粘贴的内容过长，已截断为 65536 个字符。"));
  EXPECT_EQ(seam->messageBoxes[0].caption, Cp("注意"));
  EXPECT_EQ(seam->messageBoxes[0].flags, tessaline::MB_OK | tessaline::MB_ICONWARNING);
  EXPECT_TRUE(box.control(*form)->Focused());
}

// A paste that fills the box to the limit exactly is taken whole, and nothing is said.
TEST_P(SmallBoxTest, APasteThatFitsIsTakenWholeWithoutANotice) {
  const SmallBox& box = GetParam();
  PasteInto(box, "", Repeat("x", 65536));
  EXPECT_EQ(box.text(*form), Repeat("x", 65536));
  EXPECT_TRUE(seam->messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Boxes, SmallBoxTest, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// The document and the path boxes are not small boxes: they take any length.
TEST_F(SmallBoxTest, TheMemoAndThePathBoxesHaveNoLimit) {
  EXPECT_EQ(form->fileDir->MaxLength(), 0);
  EXPECT_EQ(form->fileName->MaxLength(), 0);
  tessaline::ClipboardSetText(Repeat("y", 100000));
  form->mFile->PasteFromClipboard();
  EXPECT_EQ(form->mFile->Text(), Repeat("y", 100000));
  tessaline::Application->ProcessAllMessages();
  EXPECT_TRUE(seam->messageBoxes.empty());
}

// ---- error boxes that quote an input ---------------------------------------------

// The column list's conversion error and its refusal of a column beyond the
// widest line quote the item as far as a screen shows it: 200 characters or
// 10 lines, then "…".
struct QuotedInput {
  const char* name;
  std::string list;
  std::string report;   // the default error report, or "" when a box refuses (UTF-8)
  std::string refusal;  // the refusal's text (UTF-8)
};
void PrintTo(const QuotedInput& q, std::ostream* os) { *os << q.name; }

class QuotedInputTest : public AppFixture, public ::testing::WithParamInterface<QuotedInput> {};

TEST_P(QuotedInputTest, TheQuoteIsCutToFitTheScreen) {
  const QuotedInput& q = GetParam();
  SetMemoText("ab\r\n");
  MaxColumn = 10;
  form->ComboBox1->SetText(q.list);
  ASSERT_EQ(form->ComboBox1->Text(), q.list);
  form->Edit1->SetText("X");
  form->bt_add->Click();
  if (q.report.empty()) {
    EXPECT_TRUE(seam->errorReports.empty());
  } else {
    EXPECT_EQ(seam->errorReports, std::vector<std::string>{Cp(q.report)});
  }
  if (q.refusal.empty()) {
    EXPECT_TRUE(seam->messageBoxes.empty());
  } else {
    ASSERT_EQ(seam->messageBoxes.size(), 1u);
    EXPECT_EQ(seam->messageBoxes[0].text, Cp(q.refusal));
  }
  EXPECT_EQ(form->mFile->Text(), "ab\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QuotedInputTest,
    ::testing::Values(
        QuotedInput{"LongItem", Repeat("x", 60000), "'" + Repeat("x", 200) + "…" + "' is not a valid integer value",
                    ""},
        QuotedInput{"ManyLines", Repeat("1\r\n", 20000),
                    "'" + Repeat("1\r\n", 9) + "1" + "…" + "' is not a valid integer value", ""},
        QuotedInput{"ShortItemWhole", "3,x", "'x' is not a valid integer value", ""},
        QuotedInput{"ColumnBeyondTheWidestLine", "1," + Repeat(" ", 5000) + "99", "",
                    "注意：所新增内容位置" + Repeat(" ", 200) + "…大于最大列数！"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
