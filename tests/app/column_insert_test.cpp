// The column insertion through the real window: bt_addClick on the memo,
// the boxes, MaxColumn, the message boxes and the busy state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/app_fixture.h"
#include "platform/timer.h"

namespace tessaline::testing {
namespace {

constexpr unsigned kWarningBox = MB_OK | MB_ICONWARNING;

// The inputs of one command, in UTF-8 here.
struct Input {
  const char* document;
  const char* list;
  const char* mode;
  const char* content;
  std::int32_t maxColumn;
};

// The window with a document and the three boxes filled in.
class ColumnInsertWindow : public AppFixture {
 protected:
  using AppFixture::AppFixture;

  void Enter(const Input& in) {
    SetMemoText(Cp(in.document));
    MaxColumn = in.maxColumn;
    form->ComboBox1->SetText(Cp(in.list));
    form->ComboBox2->SetText(Cp(in.mode));
    ASSERT_EQ(form->ComboBox2->Text(), Cp(in.mode)) << "not an entry of the mode box";
    form->Edit1->SetText(Cp(in.content));
  }

  // Counts the memo's change events in `changes`; the window's own handler still runs.
  void CountChanges(int& changes) {
    auto forward = form->mFile->OnChange;
    form->mFile->OnChange = [&changes, forward] {
      ++changes;
      if (forward) forward();
    };
  }

  void ExpectFinalReset() {
    EXPECT_EQ(form->Edit1->Text(), "");
    EXPECT_EQ(form->ComboBox1->Text(), "");
    EXPECT_EQ(form->ComboBox2->ItemIndex(), -1);
    EXPECT_TRUE(form->bt_add->Enabled());
    EXPECT_TRUE(form->btnOK->Enabled());
  }

  void ExpectWarning(const std::string& text, const std::string& caption) {
    ASSERT_EQ(seam->messageBoxes.size(), 1u);
    const MessageBoxRequest& box = seam->messageBoxes[0];
    EXPECT_EQ(box.owner, form);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.flags, kWarningBox);
  }
};

// ---- the examples, in GBK and in UTF-8 ----

struct Example {
  const char* name;
  Input in;
  const char* expected;  // the document afterwards; nullptr: a padding overflow, nothing written
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      {"TrimmedBeforeColumnsCount", {"  abcd \r\n", "1,3", "", "X", 10}, "XabXcd\r\n"},
      {"ColumnAfterLastAppends", {"abc\r\nab", "4", "", "X", 10}, "abcX\r\nab"},
      {"ColumnPastEndInsertsNothing", {"ab", "5", "", "X", 5}, "ab"},
      {"ColumnListedTwiceInsertsOnce", {"abc\r\n", "2,2", "", "X", 10}, "aXbc\r\n"},
      {"ColumnZeroOnlyTrims", {" ab \r\n\tc\r\n", "0", "", "X", 10}, "ab\r\nc\r\n"},
      {"ColumnsBeyondEveryLineOnlyTrim", {" ab\r\nc ", "9,10", "", "X", 10}, "ab\r\nc"},
      {"HexAndBlankBeforeAccepted", {"abcd", "0x2, $4", "", "X", 10}, "aXbcXd"},
      {"ChineseCharacterIsOneColumn", {"中文ab", "2", "", "X", 10}, "中X文ab"},
      {"ContentKeepsItsBlanks", {"ab", "1", "", " X ", 10}, " X ab"},
      {"FrontGivesEmptyLineContent", {"ab\r\n\r\n", "", "前面", "X", 10}, "Xab\r\nX\r\n"},
      {"BackGivesEmptyLineContent", {"ab\r\n\r\n", "", "后面", "X", 10}, "abX\r\nX\r\n"},
      {"BothEndsEmptyLineOnce", {"ab\r\n\r\n", "", "前后", "X", 10}, "XabX\r\nX\r\n"},
      {"PadFrontToWidestLine", {"42\r\n12345\r\n\r\n", "", "前补", "0", 6}, "00042\r\n12345\r\n\r\n"},
      {"PadBackChinese", {"中文ab\r\nabcdef", "", "后补", "_", 7}, "中文ab__\r\nabcdef"},
      {"PadTwoCharsBeforeOverflowPassWidth", {"1\r\n22\r\n333", "", "后补", "ab", 5},
       "1ababab\r\n22abab\r\n333ab"},
      {"PadTwoCharsOverflowWritesNothing", {"1\r\n22\r\n333\r\n4444\r\n5", "", "前补", "ab", 5}, nullptr},
      {"PadWithMaxColumnZeroOverflows", {"a\r\nb\r\n", "", "后补", "0", 0}, nullptr},
      {"ColumnPassThenModePass", {"ab", "1", "后面", "X", 10}, "XabX"},
      {"ColumnPassThenPadding", {"ab\r\nabcde\r\n", "2", "前补", "0", 7}, "000a0b\r\na0bcde\r\n"},
      {"OverflowUndoesColumnPassToo", {"abc\r\nd", "1", "后补", "X", 4}, nullptr},
      {"EmptyDocumentOnlyReset", {"", "1", "前后", "X", 10}, ""},
  };
  return examples;
}

class ColumnInsertExamples : public ColumnInsertWindow,
                             public ::testing::WithParamInterface<std::tuple<Example, int>> {
 protected:
  ColumnInsertExamples() : ColumnInsertWindow(std::get<1>(GetParam())) {}
};

TEST_P(ColumnInsertExamples, Document) {
  const Example& e = std::get<0>(GetParam());
  Enter(e.in);
  form->bt_addClick(form->bt_add);
  if (e.expected == nullptr) {
    EXPECT_EQ(form->mFile->Text(), Cp(e.in.document));
    ASSERT_EQ(seam->messageBoxes.size(), 1u);
  } else {
    EXPECT_EQ(form->mFile->Text(), Cp(e.expected));
    EXPECT_TRUE(seam->messageBoxes.empty());
  }
  EXPECT_TRUE(seam->errorReports.empty());
  ExpectFinalReset();
  EXPECT_FALSE(form->mFile->ReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Window, ColumnInsertExamples,
                         ::testing::Combine(::testing::ValuesIn(Examples()),
                                            ::testing::Values(kCodePageGbk, kCodePageUtf8)),
                         [](const ::testing::TestParamInfo<std::tuple<Example, int>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kCodePageUtf8 ? "_Utf8" : "_Gbk");
                         });

// ---- refusals of the input ----

enum class Focus { Edit1, ComboBox1 };

struct Refusal {
  const char* name;
  Input in;
  const char* text;
  const char* caption;
  Focus focus;
  bool busyDuringBox;  // the buttons are already disabled while the box shows
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ColumnInsertRefusals : public ColumnInsertWindow, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ColumnInsertRefusals, MessageFocusAndNothingChanged) {
  const Refusal& r = GetParam();
  ShowForm();
  Enter(r.in);
  form->mFile->SetFocus();
  std::vector<bool> enabledDuringBox;
  seam->onMessageBox = [&](const MessageBoxRequest&) {
    enabledDuringBox = {form->bt_add->Enabled(), form->btnOK->Enabled()};
  };

  form->bt_addClick(form->bt_add);

  ExpectWarning(Cp(r.text), Cp(r.caption));
  EXPECT_EQ(enabledDuringBox, std::vector<bool>(2, !r.busyDuringBox));
  EXPECT_TRUE(form->bt_add->Enabled());
  EXPECT_TRUE(form->btnOK->Enabled());
  EXPECT_EQ(form->Edit1->Focused(), r.focus == Focus::Edit1);
  EXPECT_EQ(form->ComboBox1->Focused(), r.focus == Focus::ComboBox1);
  EXPECT_EQ(form->mFile->Text(), Cp(r.in.document));
  EXPECT_EQ(form->Edit1->Text(), Cp(r.in.content));
  EXPECT_EQ(form->ComboBox1->Text(), Cp(r.in.list));
  EXPECT_EQ(form->ComboBox2->Text(), Cp(r.in.mode));
}

INSTANTIATE_TEST_SUITE_P(
    Window, ColumnInsertRefusals,
    ::testing::Values(
        Refusal{"EmptyContent", {" ab\r\n", "1", "前面", "", 10}, "新增加的内容不能为空！", "注意", Focus::Edit1, false},
        Refusal{"BlankContent", {" ab\r\n", "1", "", " \t ", 10}, "新增加的内容不能为空！", "注意", Focus::Edit1, false},
        Refusal{"NoColumnNoMode", {" ab\r\n", "  ", "", "X", 10}, "新增加内容的位置不能为空！", "注意",
                Focus::ComboBox1, false},
        Refusal{"ColumnAboveMaxColumn", {" ab\r\n", "3,99", "前面", "X", 10},
                "注意：所新增内容位置99大于最大列数！", "警告", Focus::ComboBox1, true},
        Refusal{"ItemQuotedAsWritten", {" ab\r\n", "1, 0xB", "", "X", 10},
                "注意：所新增内容位置 0xB大于最大列数！", "警告", Focus::ComboBox1, true},
        Refusal{"BeforeFirstRefresh", {" ab\r\n", "1", "", "X", 0}, "注意：所新增内容位置1大于最大列数！", "警告",
                Focus::ComboBox1, true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// ---- a column item that is not an integer ----

struct BadItem {
  const char* list;
  const char* report;
};

void PrintTo(const BadItem& b, std::ostream* os) { *os << '"' << b.list << '"'; }

class ColumnInsertConversionError : public ColumnInsertWindow, public ::testing::WithParamInterface<BadItem> {};

TEST_P(ColumnInsertConversionError, ReachesErrorReportAndEnablesButtons) {
  const BadItem& b = GetParam();
  ShowForm();
  Enter({" ab\r\n", b.list, "后面", "X", 10});
  form->mFile->SetFocus();

  form->bt_add->Click();  // the way a click runs it: the error goes to the default report

  EXPECT_EQ(seam->errorReports, std::vector<std::string>{Cp(b.report)});
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(form->bt_add->Enabled());
  EXPECT_TRUE(form->btnOK->Enabled());
  EXPECT_TRUE(form->mFile->Focused());
  EXPECT_FALSE(form->mFile->ReadOnly());
  EXPECT_EQ(form->mFile->Text(), Cp(" ab\r\n"));
  EXPECT_EQ(form->Edit1->Text(), "X");
  EXPECT_EQ(form->ComboBox1->Text(), Cp(b.list));
  EXPECT_EQ(form->ComboBox2->Text(), Cp("后面"));
}

INSTANTIATE_TEST_SUITE_P(Window, ColumnInsertConversionError,
                         ::testing::Values(BadItem{"3,x,99", "'x' is not a valid integer value"},
                                           BadItem{"1,2,", "'' is not a valid integer value"},
                                           BadItem{"2 ,1", "'2 ' is not a valid integer value"},
                                           BadItem{"1，2", "'1，2' is not a valid integer value"}));

// ---- the padding overflow: nothing is carried out ----

class ColumnInsertOverflow : public ColumnInsertWindow,
                             public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(ColumnInsertOverflow, DocumentStaysAsBeforeTheCommand) {
  const auto& [mode, message] = GetParam();
  ShowForm();
  // The column pass makes every line longer; the last one then overflows.
  const char* document = "1\r\n22\r\n333\r\n4444\r\n";
  Enter({document, "1", mode, "ab", 6});
  form->mFile->SetFocus();
  int changes = 0;
  CountChanges(changes);

  form->bt_addClick(form->bt_add);

  ExpectWarning(Cp(message), Cp("注意"));
  EXPECT_EQ(form->mFile->Text(), Cp(document));
  EXPECT_EQ(changes, 0);
  ExpectFinalReset();
  EXPECT_TRUE(form->Edit1->Focused());
}

INSTANTIATE_TEST_SUITE_P(
    Window, ColumnInsertOverflow,
    ::testing::Values(std::make_tuple("前补", "注意：合并前补内容现已超出最大列,不予执行,请检查后重新输入！"),
                      std::make_tuple("后补", "注意：合并后补内容现已超出最大列,不予执行,请检查后重新输入！")));

// ---- the rewrite as a change of the memo ----

using ColumnInsertChange = ColumnInsertWindow;

// One outright change: one change event, no undo, the focus stays.
TEST_F(ColumnInsertChange, OneOutrightChangeFocusStays) {
  ShowForm();
  Enter({" ab\r\ncd", "2", "前后", "X", 10});
  form->mFile->SetSelStart(static_cast<int>(form->mFile->Text().size()));
  form->mFile->TypeText("e");
  ASSERT_TRUE(form->mFile->CanUndo());
  form->mFile->SetFocus();
  form->Timer1->SetEnabled(false);
  int changes = 0;
  CountChanges(changes);

  form->bt_addClick(form->bt_add);

  EXPECT_EQ(form->mFile->Text(), "XaXbX\r\nXcXdeX");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(form->mFile->CanUndo());
  EXPECT_TRUE(form->Timer1->Enabled());  // the change switches the status refresh on
  EXPECT_TRUE(form->mFile->Focused());
}

// A click gives bt_add the focus; disabling it for the passes must not move
// the focus for good: it is on bt_add again afterwards, also after a
// conversion error. A refusal that names a box to correct still moves it there.
TEST_F(ColumnInsertChange, FocusStaysOnTheClickedButton) {
  ShowForm();
  Enter({"ab", "1", "", "X", 10});
  form->bt_add->SetFocus();
  ASSERT_TRUE(form->bt_add->Focused());
  form->bt_add->Click();
  EXPECT_EQ(form->mFile->Text(), "Xab");
  EXPECT_TRUE(form->bt_add->Focused());

  Enter({"ab", "1,x", "", "X", 10});
  form->bt_add->Click();
  EXPECT_EQ(seam->errorReports.size(), 1u);
  EXPECT_TRUE(form->bt_add->Focused());

  Enter({"ab", "11", "", "X", 10});
  form->bt_add->Click();
  EXPECT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_TRUE(form->ComboBox1->Focused());

  Enter({"abcd", "", "后补", "XY", 5});
  form->bt_add->SetFocus();
  form->bt_add->Click();
  EXPECT_EQ(seam->messageBoxes.size(), 2u);
  EXPECT_TRUE(form->Edit1->Focused());
}

// ---- the held document ----

// While the passes run, the window's events come through: a timer ticks, and
// sees the document held, both buttons disabled; typing, saving, opening,
// dropping and a second insertion are all refused.
TEST_F(ColumnInsertChange, DocumentHeldWhileThePassesRun) {
  ShowForm();
  std::string document;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    document += "  12345 \r\n";
    expected += "X12345X\r\n";
  }
  Enter({document.c_str(), "1", "后面", "X", 10});
  const std::string other = TempPath("other.txt");
  WriteFileBytes(other, "other\r\n");

  struct Seen {
    bool ran = false;
    bool held = false;
    bool readOnly = false;
    bool addEnabled = true;
    bool okEnabled = true;
  } seen;
  TTimer probe;
  probe.SetInterval(1);
  probe.OnTimer = [&](TObject*) {
    if (seen.ran) return;
    seen.ran = true;
    seen.held = form->DocumentHeld();
    seen.readOnly = form->mFile->ReadOnly();
    seen.addEnabled = form->bt_add->Enabled();
    seen.okEnabled = form->btnOK->Enabled();
    form->mFile->SetSelStart(0);
    form->mFile->TypeText("Z");
    form->btnOK->Click();
    seam->AnswerFileDialog(other);
    form->ButtonopentxtClick(form->Buttonopentxt);
    TDropFiles drop({other});
    form->WMDropFiles(drop);
    form->Edit1->SetText("Y");  // the inputs were read when the command began
    form->bt_add->Click();
  };
  probe.SetEnabled(true);
  // Let the probe fall due and ProcessMessages' interval pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));

  form->bt_addClick(form->bt_add);
  probe.SetEnabled(false);

  ASSERT_TRUE(seen.ran) << "no event came through during the passes";
  EXPECT_TRUE(seen.held);
  EXPECT_TRUE(seen.readOnly);
  EXPECT_FALSE(seen.addEnabled);
  EXPECT_FALSE(seen.okEnabled);
  EXPECT_EQ(form->mFile->Text(), expected);
  EXPECT_TRUE(seam->fileDialogs.empty());
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(seam->errorReports.empty());
  EXPECT_EQ(form->fileDir->Text(), "");
  EXPECT_FALSE(form->DocumentHeld());
  EXPECT_FALSE(form->mFile->ReadOnly());
  ExpectFinalReset();
}

// The bound is the MaxColumn the command began with, even when the status
// refresh recomputes it between two lines.
TEST_F(ColumnInsertChange, KeepsMaxColumnOfItsStart) {
  std::string document;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    document += "1\r\n";
    expected += "00001\r\n";
  }
  Enter({document.c_str(), "", "前补", "0", 6});
  bool ran = false;
  TTimer probe;
  probe.SetInterval(1);
  probe.OnTimer = [&](TObject*) {
    ran = true;
    MaxColumn = 3;
  };
  probe.SetEnabled(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));

  form->bt_addClick(form->bt_add);
  probe.SetEnabled(false);

  ASSERT_TRUE(ran);
  EXPECT_EQ(form->mFile->Text(), expected);
}

}  // namespace
}  // namespace tessaline::testing
