// The status row: line count, maximum column, caret position and the column
// list, as a tick of Timer1 leaves them; MultMax; the change event that
// switches the refresh back on.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/rtl.h"

namespace {

using tessaline::testing::AppFixture;
using tessaline::testing::Cp;
using tessaline::testing::Utf8AppFixture;

class StatusRow : public AppFixture {};
class StatusRowUtf8 : public Utf8AppFixture {};

std::string CaretText(int column, int line) {
  return Cp("[当前列：") + tessaline::IntToStr(column) + Cp("    当前行：") + tessaline::IntToStr(line) + "]";
}

std::vector<std::string> ColumnList(int maxColumn) {
  std::vector<std::string> items{""};
  for (int i = 1; i <= maxColumn; ++i) items.push_back(tessaline::IntToStr(i));
  return items;
}

std::vector<std::string> ItemsOf(tessaline::TComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->ItemCount(); ++i) items.push_back(box->Item(i));
  return items;
}

struct StatusCase {
  const char* name;
  const char* text;  // UTF-8, converted to the code page
  int caret;         // the caret's byte position in the code-page text
  int lineCount;
  int maxColumn;
  int caretColumn, caretLine;  // as shown, from 1
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusRowTest : public AppFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusRowTest, TickShowsTheDocument) {
  const StatusCase& c = GetParam();
  SetMemoText(Cp(c.text));
  form->mFile->SetSelStart(c.caret);
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->Label5->Caption(), tessaline::IntToStr(c.lineCount));
  EXPECT_EQ(MaxColumn, c.maxColumn);
  EXPECT_EQ(form->Label7->Caption(), tessaline::IntToStr(c.maxColumn));
  EXPECT_EQ(form->Label8->Caption(), CaretText(c.caretColumn, c.caretLine));
  EXPECT_EQ(ItemsOf(form->ComboBox1), ColumnList(c.maxColumn));
  EXPECT_EQ(form->ComboBox1->Text(), "");
}

// In GBK a Chinese character is one column and two bytes: the width counts
// it once, the caret column twice.
INSTANTIATE_TEST_SUITE_P(
    Gbk, StatusRowTest,
    ::testing::Values(StatusCase{"ThreeLettersAndABreak", "abc\r\n", 0, 1, 4, 1, 1},
                      StatusCase{"TwoChineseAndALetter", "中文a", 0, 1, 4, 1, 1},
                      StatusCase{"TwoEmptyLinesThenTwoLetters", "\r\n\r\nab", 0, 3, 3, 1, 1},
                      StatusCase{"WidestLineCounts", "a\r\nabcdef\r\nab\r\n", 0, 3, 7, 1, 1},
                      StatusCase{"CaretAfterTwoLettersOfLineTwo", "xyz\r\nab\r\n", 7, 2, 4, 3, 2},
                      StatusCase{"CaretAfterTwoChineseOfLineTwo", "xyz\r\n中文\r\n", 9, 2, 4, 5, 2},
                      StatusCase{"BlanksAroundText", "  \r\n  x  \r\n", 0, 2, 6, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The selection's end is the caret.
TEST_F(StatusRow, CaretOfASelectionIsItsEnd) {
  SetMemoText("abcd\r\nefgh\r\n");
  form->mFile->SetSelStart(1);
  form->mFile->SetSelLength(7);  // up to after "ef"
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->Label8->Caption(), CaretText(3, 2));
}

class BlankDocumentTest : public AppFixture, public ::testing::WithParamInterface<const char*> {};

// A blank document leaves the row, MaxColumn and the list as they were: at
// start-up, and after a document has been measured and then cleared.
TEST_P(BlankDocumentTest, TickChangesNothing) {
  SetMemoText(GetParam());
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->Label5->Caption(), "0");
  EXPECT_EQ(form->Label7->Caption(), "0");
  EXPECT_EQ(form->Label8->Caption(), CaretText(0, 0));
  EXPECT_EQ(MaxColumn, 0);
  EXPECT_EQ(form->ComboBox1->ItemCount(), 0);

  SetMemoText("abc\r\nde\r\n");
  form->mFile->SetSelStart(2);
  form->Timer1Timer(form->Timer1);
  SetMemoText(GetParam());
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(form->Label5->Caption(), "2");
  EXPECT_EQ(form->Label7->Caption(), "4");
  EXPECT_EQ(form->Label8->Caption(), CaretText(3, 1));
  EXPECT_EQ(MaxColumn, 4);
  EXPECT_EQ(ItemsOf(form->ComboBox1), ColumnList(4));
}

INSTANTIATE_TEST_SUITE_P(Texts, BlankDocumentTest, ::testing::Values("", "   ", " \r\n\t\r\n  \r\n"));

// A column the user picked or typed keeps the list; a blank box lets the next
// tick rebuild it.
TEST_F(StatusRow, ColumnListIsRebuiltOnlyWhileTheBoxIsBlank) {
  SetMemoText("abc\r\n");
  form->Timer1Timer(form->Timer1);
  form->ComboBox1->SetItemIndex(2);  // "2"
  ASSERT_EQ(form->ComboBox1->Text(), "2");
  SetMemoText("abcdefg\r\n");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(MaxColumn, 8);
  EXPECT_EQ(ItemsOf(form->ComboBox1), ColumnList(4));
  EXPECT_EQ(form->ComboBox1->Text(), "2");

  form->ComboBox1->SetText("1,3");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(ItemsOf(form->ComboBox1), ColumnList(4));

  form->ComboBox1->SetText("  ");
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(ItemsOf(form->ComboBox1), ColumnList(8));
  EXPECT_EQ(form->ComboBox1->Text(), "");
}

// With UTF-8 as the code page, a character outside the BMP is two UTF-16
// units and so two columns; a Chinese character is one column, three bytes,
// and the caret's column counts it as GBK does, two.
TEST_F(StatusRowUtf8, WidthsCountUtf16Units) {
  SetMemoText("\xF0\x9F\x98\x80" "a\r\n\xE4\xB8\xAD\xE6\x96\x87\r\n");
  form->mFile->SetSelStart(13);  // after the two Chinese characters of line 2
  form->Timer1Timer(form->Timer1);
  EXPECT_EQ(MaxColumn, 4);
  EXPECT_EQ(form->Label5->Caption(), "2");
  EXPECT_EQ(form->Label8->Caption(), CaretText(5, 2));
}

// ---- the row's layout ------------------------------------------------------------

// The five labels of the row, left to right, and their designed lefts.
struct RowPlaces {
  int lineCountCaption, lineCount, maxColumnCaption, maxColumn, caret;
  friend bool operator==(const RowPlaces&, const RowPlaces&) = default;
};
void PrintTo(const RowPlaces& p, std::ostream* os) {
  *os << "{" << p.lineCountCaption << ", " << p.lineCount << ", " << p.maxColumnCaption << ", " << p.maxColumn
      << ", " << p.caret << "}";
}
constexpr RowPlaces kDesigned{8, 58, 100, 161, 203};
constexpr int kDesignedLefts[] = {8, 58, 100, 161, 203};

RowPlaces PlacesOf(const TForm1& form) {
  return {form.Label4->Left(), form.Label5->Left(), form.Label6->Left(), form.Label7->Left(), form.Label8->Left()};
}

// No label's text reaches into the next one's: every digit shows, and a
// label that a number pushed from its place stands a blank's width after it.
void ExpectNoOverlap(const TForm1& form) {
  const std::vector<tessaline::TLabel*> row{form.Label4, form.Label5, form.Label6, form.Label7, form.Label8};
  for (std::size_t i = 1; i < row.size(); ++i) {
    SCOPED_TRACE(row[i]->Name());
    const int previousEnd = row[i - 1]->Left() + row[i - 1]->Width();
    EXPECT_LE(previousEnd, row[i]->Left());
    if (row[i]->Left() != kDesignedLefts[i] && row[i - 1]->Left() == kDesignedLefts[i - 1]) {
      EXPECT_GE(row[i]->Left() - previousEnd, 6);
    }
    EXPECT_EQ(row[i]->Top(), 69);
  }
}

// The stand-in fonts draw digits 6 pixels wide, as designed: seven digits
// fill a number's box exactly and move nothing; with an eighth the number
// passes the next label's place, and every label to its right moves so that
// a blank's width (6 pixels) stands after the number; a shorter number
// brings them back.
struct LayoutCase {
  const char* name;
  const char* lineCount;
  const char* maxColumn;
  RowPlaces expected;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class StatusRowLayoutTest : public AppFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(StatusRowLayoutTest, WiderNumbersPushTheirRightNeighbours) {
  const LayoutCase& c = GetParam();
  form->Label5->SetCaption(c.lineCount);
  form->Label7->SetCaption(c.maxColumn);
  form->LayOutStatusRow();
  EXPECT_EQ(PlacesOf(*form), c.expected);
  ExpectNoOverlap(*form);
  form->Label5->SetCaption("1");
  form->Label7->SetCaption("2");
  form->LayOutStatusRow();
  EXPECT_EQ(PlacesOf(*form), kDesigned);
}

INSTANTIATE_TEST_SUITE_P(
    Digits, StatusRowLayoutTest,
    ::testing::Values(LayoutCase{"SevenAndSeven", "1000000", "1000000", kDesigned},
                      LayoutCase{"EightColumns", "1000000", "18000001", {8, 58, 100, 161, 215}},
                      LayoutCase{"EightLines", "10000000", "19", {8, 58, 112, 173, 215}},
                      LayoutCase{"EightAndEight", "10000000", "18000001", {8, 58, 112, 173, 227}},
                      LayoutCase{"NineColumns", "3", "123456789", {8, 58, 100, 161, 221}}),
    [](const auto& info) { return std::string(info.param.name); });

// The real refresh of a million-line document: its count shows whole in its
// box and nothing moves; a line of ten million characters (what 合并行 makes of
// a million numbers) gives an eight-digit maximum column, and the caret label
// steps aside for it.
TEST_F(StatusRow, AMillionLinesAndAnEightDigitColumnShowWhole) {
  std::string text;
  text.reserve(7'000'000);
  for (int i = 0; i < 1'000'000; ++i) text += "12345\r\n";
  SetMemoText(text);
  TickToTheEnd();
  EXPECT_EQ(form->Label5->Caption(), "1000000");
  EXPECT_EQ(form->Label7->Caption(), "6");
  EXPECT_EQ(PlacesOf(*form), kDesigned);
  ExpectNoOverlap(*form);

  SetMemoText(std::string(10'000'000, '7'));
  TickToTheEnd();
  EXPECT_EQ(form->Label7->Caption(), "10000001");
  EXPECT_EQ(PlacesOf(*form), (RowPlaces{8, 58, 100, 161, 215}));
  ExpectNoOverlap(*form);
}

// ---- MultMax ------------------------------------------------------------------

struct MaxCase {
  std::vector<std::int32_t> values;
  std::int32_t expected;
};

void PrintTo(const MaxCase& c, std::ostream* os) {
  *os << "{";
  for (std::int32_t v : c.values) *os << " " << v;
  *os << " }";
}

class MultMaxTest : public AppFixture, public ::testing::WithParamInterface<MaxCase> {};

TEST_P(MultMaxTest, LargestElement) {
  EXPECT_EQ(form->MultMax(GetParam().values), GetParam().expected);
  EXPECT_TRUE(seam->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Values, MultMaxTest,
                         ::testing::Values(MaxCase{{7}, 7}, MaxCase{{-5, -2}, -2}, MaxCase{{3, 9, 1, 9, 4}, 9},
                                           MaxCase{{INT32_MIN, INT32_MAX, 0}, INT32_MAX},
                                           MaxCase{{INT32_MIN}, INT32_MIN}));

TEST_F(StatusRow, MultMaxOfNothingSaysSoAndGivesZero) {
  EXPECT_EQ(form->MultMax({}), 0);
  EXPECT_EQ(seam->messages, (std::vector<std::string>{Cp("MultMax:不能计算给定参数的最大值！")}));
}

// ---- switching the refresh on -------------------------------------------------

TEST_F(StatusRow, AChangeOfTheTextSwitchesTheRefreshOn) {
  ShowForm();
  form->Timer1->SetEnabled(false);
  form->mFile->TypeText("x");
  EXPECT_TRUE(form->Timer1->Enabled());

  form->Timer1->SetEnabled(false);
  SetMemoText("other text");
  EXPECT_TRUE(form->Timer1->Enabled());
}

// The timer itself drives the refresh: within a little more than its second
// the row shows the document without anyone calling the handler.
TEST_F(StatusRow, Timer1TicksRefreshTheRow) {
  SetMemoText("one\r\ntwo\r\nthree\r\n");
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  while (form->Label5->Caption() != "3" && std::chrono::steady_clock::now() < until) {
    tessaline::Application->ProcessAllMessages();
  }
  EXPECT_EQ(form->Label5->Caption(), "3");
  EXPECT_EQ(MaxColumn, 6);
}

}  // namespace
