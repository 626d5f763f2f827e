// Long commands on the real window: they run while the window's events come
// through, show their progress where the caret's position shows, stop on
// Esc leaving everything as it was, and refuse every other input meanwhile
// with a word in the window; the first count of the widths after an open
// goes in steps between the window's events.
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/rtl.h"
#include "platform/dialogs.h"
#include "platform/key_probe.h"
#include "platform/menus.h"
#include "platform/timer.h"

namespace tessaline::testing {
namespace {

const std::string kEarlier = "earlier\r\n";

std::string RefusalWord() { return Cp("命令进行中（Esc 取消）"); }

class LongCommandTest : public AppFixture {
 protected:
  // Runs `action` once, from the window's events, while the next command
  // runs: the probe falls due before the command starts, so the first
  // events the command lets through run it.
  void During(std::function<void()> action) {
    probe_ = std::make_unique<TTimer>();
    probe_->SetInterval(1);
    probe_->OnTimer = [this, action = std::move(action)](TObject*) {
      probe_->SetEnabled(false);
      ran_ = true;
      held_ = form->DocumentHeld();
      action();
    };
    probe_->SetEnabled(true);
    // Past its time on every system: Windows' timers fall due no sooner than
    // 10 ms (USER_TIMER_MINIMUM), whatever interval they are given.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // The probe ran, inside the command.
  void ExpectRanDuringTheCommand() {
    EXPECT_TRUE(ran_) << "no event came through during the command";
    EXPECT_TRUE(held_) << "the event came before or after the command";
    probe_.reset();
  }
  TMenuItem* Item(const std::string& name) {
    for (int i = 0; i < form->PopupMenu1->Count(); ++i)
      if (form->PopupMenu1->Item(i)->Name() == name) return form->PopupMenu1->Item(i);
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
  }
  void SetTextUndoably(const std::string& text) {
    SetMemoText(kEarlier);
    form->mFile->SelectAll();
    form->mFile->ReplaceSel(text, true);
  }
  std::string CaretText() {
    return Cp("[当前列：") + IntToStr(form->mFile->CaretColumn() + 1) + Cp("    当前行：") +
           IntToStr(form->mFile->CaretLine() + 1) + "]";
  }

 private:
  std::unique_ptr<TTimer> probe_;
  bool ran_ = false;
  bool held_ = false;
};

// A document on which every long command changes something.
std::string Document(int copies = 300) {
  std::string text;
  for (int i = 0; i < copies; ++i) text += "A 1 b  \r\n\r\n11010519491231002X\r\nA  b 2\r\n";
  return text;
}

// ---- Esc ---------------------------------------------------------------------------------

struct CommandCase {
  const char* name;
  std::function<void(TForm1&)> prepare;  // the inputs
  std::function<void(TForm1&)> run;      // as the user starts it
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

void NoInputs(TForm1&) {}
std::function<void(TForm1&)> Menu(const char* name) {
  return [name](TForm1& form) {
    for (int i = 0; i < form.PopupMenu1->Count(); ++i)
      if (form.PopupMenu1->Item(i)->Name() == name) form.PopupMenu1->Item(i)->Click();
  };
}

const std::vector<CommandCase> kCommands = {
    {"ColumnInsertion",
     [](TForm1& form) {
       form.Edit1->SetText("X");
       form.ComboBox1->SetText("1");
     },
     [](TForm1& form) { form.bt_add->Click(); }},
    {"FindAndReplace",
     [](TForm1& form) {
       form.Edit2->SetText("b");
       form.Edit3->SetText("c");
     },
     [](TForm1& form) { form.Button1->Click(); }},
    {"DeleteBlankLines", NoInputs, Menu("N14")},
    {"DeleteSpaces", NoInputs, Menu("F1")},
    {"DeleteDigits", NoInputs, Menu("N15")},
    {"DeleteLetters", NoInputs, Menu("H1")},
    {"Capitalize", NoInputs, Menu("N13")},
    {"TrimMatchedLineEnds", NoInputs, Menu("N21")},
    {"CollapseMatchedBlanks", NoInputs, Menu("N22")},
    {"IdentityCheck", NoInputs, Menu("N25")},
    {"UpperCase", NoInputs, Menu("N16")},
    {"LowerCase", NoInputs, Menu("J1")},
    {"LineNumbers", NoInputs, Menu("N17")},
    {"JoinLines", NoInputs, Menu("N19")},
    {"Statistics", NoInputs, Menu("N20")},
};

class CancelTest : public LongCommandTest, public ::testing::WithParamInterface<CommandCase> {};

// Esc while the command runs: the document, the selection and the undo
// memory are as they were, nothing was shown, and the window is as idle.
TEST_P(CancelTest, EscLeavesEverythingAsItWas) {
  const CommandCase& c = GetParam();
  ShowForm();
  const std::string text = Document();
  SetTextUndoably(text);
  TickToTheEnd();  // MaxColumn for the insertion
  c.prepare(*form);
  form->mFile->SetSelStart(0);
  form->mFile->SetSelLength(7);  // "A 1 b  ": the clean-ups, the case
  // The caret's label as the refresh shows this selection: the refresh's own
  // tick may come while the command runs, and must find nothing to change.
  form->Timer1Timer(form->Timer1);
  const std::size_t anchor = form->mFile->Anchor();
  const std::size_t caret = form->mFile->Caret();
  const std::string edit1 = form->Edit1->Text();
  const std::string status = form->Label8->Caption();
  std::string shown;
  During([&] {
    shown = form->Label8->Caption();
    PressKey(*form->mFile, TKey::kEscape);
  });
  c.run(*form);
  ExpectRanDuringTheCommand();
  EXPECT_TRUE(std::regex_match(shown, std::regex(Cp("正在处理… [0-9]+%（Esc 取消）")))) << shown;
  EXPECT_TRUE(form->mFile->Text() == text) << "the document changed";
  EXPECT_EQ(form->mFile->Anchor(), anchor);
  EXPECT_EQ(form->mFile->Caret(), caret);
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(seam->errorReports.empty());
  EXPECT_FALSE(form->DocumentHeld());
  EXPECT_FALSE(form->mFile->ReadOnly());
  EXPECT_TRUE(form->bt_add->Enabled());
  EXPECT_TRUE(form->btnOK->Enabled());
  EXPECT_EQ(form->Edit1->Text(), edit1) << "the insertion's inputs stay for another try";
  EXPECT_EQ(form->Label8->Caption(), status);
  ASSERT_TRUE(form->mFile->CanUndo());
  form->mFile->Undo();
  EXPECT_EQ(form->mFile->Text(), kEarlier) << "the undo memory is as it was";
}

INSTANTIATE_TEST_SUITE_P(Commands, CancelTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The same commands without Esc change the document (each its own way) and
// give the window back as idle.
TEST_P(CancelTest, WithoutEscTheCommandRunsToItsEnd) {
  const CommandCase& c = GetParam();
  const std::string text = Document();
  SetTextUndoably(text);
  TickToTheEnd();
  c.prepare(*form);
  form->mFile->SetSelStart(0);
  form->mFile->SetSelLength(7);
  form->Timer1Timer(form->Timer1);  // the label as a tick during the command would show it
  const std::string status = form->Label8->Caption();
  c.run(*form);
  if (std::string(c.name) == "Statistics") {
    EXPECT_EQ(seam->messageBoxes.size(), 1u);
    EXPECT_TRUE(form->mFile->Text() == text);
  } else {
    EXPECT_TRUE(form->mFile->Text() != text) << "the command changed nothing";
  }
  EXPECT_FALSE(form->DocumentHeld());
  EXPECT_EQ(form->Label8->Caption(), status);
}

// Esc pressed in any control of the window cancels; without a command it does nothing.
TEST_F(LongCommandTest, EscInAnotherControlCancelsToo) {
  ShowForm();
  const std::string text = Document();
  SetMemoText(text);
  PressKey(*form->Edit2, TKey::kEscape);
  During([&] { PressKey(*form->Edit2, TKey::kEscape); });
  Item("N19")->Click();
  ExpectRanDuringTheCommand();
  EXPECT_TRUE(form->mFile->Text() == text);
}

// ---- progress ------------------------------------------------------------------------------

// While the command runs the progress stands where the caret's position
// shows, never going back; afterwards the caret's position is there again.
TEST_F(LongCommandTest, ProgressShowsWhileTheCommandRuns) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "11010519491231002X\r\n";
  SetMemoText(text);
  TickToTheEnd();
  const std::string status = form->Label8->Caption();
  std::vector<std::string> seen;
  TTimer watch;
  watch.SetInterval(1);
  watch.OnTimer = [&](TObject*) {
    if (form->CommandRunning()) seen.push_back(form->Label8->Caption());
  };
  watch.SetEnabled(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Item("N25")->Click();
  watch.SetEnabled(false);
  ASSERT_FALSE(seen.empty()) << "no event came through during the command";
  const std::regex progress(Cp("正在处理… ([0-9]+)%（Esc 取消）"));
  int last = -1;
  for (const std::string& caption : seen) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(caption, match, progress)) << caption;
    const int percent = std::stoi(match[1].str());
    EXPECT_GE(percent, last);
    EXPECT_LE(percent, 100);
    last = percent;
  }
  EXPECT_EQ(form->Label8->Caption(), status);
  EXPECT_EQ(form->mFile->Line(0), "11010519491231002X") << "the command ran to its end";
}

// ---- input that comes meanwhile -------------------------------------------------------------

struct InputCase {
  const char* name;
  std::function<void(LongCommandTest&, TForm1&)> act;
  bool disabledByTheInsertion = false;  // a button the insertion disables: no click reaches it
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class RefusedInputTest : public LongCommandTest, public ::testing::WithParamInterface<InputCase> {
 public:
  std::string Temp(const std::string& name) { return TempPath(name); }
  RecordingSeam& Seam() { return *seam; }
};

const std::vector<InputCase> kInputs = {
    {"ReplaceButton",
     [](LongCommandTest&, TForm1& form) {
       form.Edit2->SetText("a");
       form.Edit3->SetText("b");
       form.Button1->Click();
     }},
    {"MenuJoinLines", [](LongCommandTest&, TForm1& form) { Menu("N19")(form); }},
    {"MenuDeleteBlankLines", [](LongCommandTest&, TForm1& form) { Menu("N14")(form); }},
    {"MenuCopy",
     [](LongCommandTest&, TForm1& form) {
       ClipboardSetText("kept");
       Menu("N1")(form);
     }},
    {"MenuUndo", [](LongCommandTest&, TForm1& form) { Menu("N10")(form); }},
    {"MenuClear", [](LongCommandTest&, TForm1& form) { Menu("N8")(form); }},
    {"MenuStatistics", [](LongCommandTest&, TForm1& form) { Menu("N20")(form); }},
    {"Save",
     [](LongCommandTest& test, TForm1& form) {
       form.fileDir->SetText(static_cast<RefusedInputTest&>(test).Temp("saved.txt"));
       form.btnOK->Click();
     },
     true},
    {"MenuSaveAs",
     [](LongCommandTest& test, TForm1& form) {
       auto& t = static_cast<RefusedInputTest&>(test);
       t.Seam().AnswerFileDialog(t.Temp("saved.txt"));
       Menu("N12")(form);
     }},
    {"Open",
     [](LongCommandTest& test, TForm1& form) {
       auto& t = static_cast<RefusedInputTest&>(test);
       t.Seam().AnswerFileDialog(t.Temp("other.txt"));
       form.Buttonopentxt->Click();
     }},
    {"Drop",
     [](LongCommandTest& test, TForm1& form) {
       TDropFiles drop({static_cast<RefusedInputTest&>(test).Temp("other.txt")});
       form.WMDropFiles(drop);
     }},
    {"TypingInTheMemo",
     [](LongCommandTest&, TForm1& form) {
       form.mFile->SetSelStart(0);
       form.mFile->TypeText("Z");
     }},
};

// During the column insertion (buttons and menu alike) and during a menu
// command: the input is refused there and then, the word stands where the
// progress shows, nothing waits to run afterwards, and the document ends as
// the first command alone makes it.
TEST_P(RefusedInputTest, IsRefusedWithTheWordAndNeverAppliedLater) {
  WriteFileBytes(TempPath("other.txt"), "other\r\n");
  for (const bool insertion : {true, false}) {
    SCOPED_TRACE(insertion ? "during the column insertion" : "during the line numbers");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += " ab\r\n\r\n";
    SetMemoText(text);
    form->MarkDocumentUnchanged();
    TickToTheEnd();
    BufferMemo alone(text);
    std::string expected;
    if (insertion) {
      for (int i = 0; i < 2000; ++i) expected += "Xab\r\nX\r\n";
      form->Edit1->SetText("X");
      form->ComboBox1->SetText("1");
    } else {
      StringFunction->InsertLineNumbers(alone);
      expected = alone.Text();
    }
    const std::size_t boxes = seam->messageBoxes.size();
    std::string shown;
    During([&] {
      GetParam().act(*this, *form);
      shown = form->Label8->Caption();
    });
    if (insertion) {
      form->bt_add->Click();
    } else {
      Item("N17")->Click();
    }
    ExpectRanDuringTheCommand();
    EXPECT_NE(form->Label8->Caption(), RefusalWord()) << "the word ends with the command";
    if (insertion && GetParam().disabledByTheInsertion) {
      EXPECT_TRUE(std::regex_match(shown, std::regex(Cp("正在处理… [0-9]+%（Esc 取消）")))) << shown;
    } else {
      EXPECT_EQ(shown, RefusalWord());
    }
    EXPECT_TRUE(form->mFile->Text() == expected) << "not as the first command alone makes it";
    // Nothing is left to run: more events change nothing.
    Application->ProcessAllMessages();
    EXPECT_TRUE(form->mFile->Text() == expected) << "something ran afterwards";
    EXPECT_EQ(seam->messageBoxes.size(), boxes) << "no box, no dialog";
    EXPECT_TRUE(seam->fileDialogs.empty());
    EXPECT_FALSE(FileExists(TempPath("saved.txt")));
    EXPECT_EQ(form->fileDir->Text(), std::string(GetParam().name) == "Save" ? TempPath("saved.txt") : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The word stands for a moment; then the caret's position comes back.
TEST_F(LongCommandTest, TheWordGivesWayAfterAMoment) {
  SetMemoText("abc\r\n");
  form->Timer1Timer(form->Timer1);
  {
    const TForm1::DocumentHold hold(*form);
    form->mFile->TypeText("x");
    EXPECT_EQ(form->Label8->Caption(), RefusalWord());
  }
  EXPECT_TRUE(RunEventsUntil([&] { return form->Label8->Caption() == CaretText(); }, 10));
  EXPECT_EQ(form->mFile->Text(), "abc\r\n");
}

// Asking to close the window while a command runs cancels it; the window
// then closes as asked, over the document as it was.
TEST_F(LongCommandTest, ClosingCancelsTheCommandThenCloses) {
  const std::string text = Document();
  SetMemoText(text);
  form->MarkDocumentUnchanged();
  seam->terminateResult = true;
  During([&] { form->Close(); });
  Item("N17")->Click();
  ExpectRanDuringTheCommand();
  EXPECT_TRUE(form->mFile->Text() == text);
  EXPECT_TRUE(RunEventsUntil([&] { return !seam->terminates.empty(); }, 10));
  EXPECT_EQ(seam->log, (std::vector<std::string>{"Sleep", "TerminateProcess"}));
}

// ---- the first count of the widths ------------------------------------------------------------

// A long document's first refresh counts the widths in steps with the
// window's events between them, the progress showing where the caret's
// position does; edits made meanwhile are counted as they stand, and the
// refresh ends with the MaxColumn a count at once gives.
TEST_F(LongCommandTest, TheFirstCountGoesInStepsAndGivesTheSameMaxColumn) {
  std::string text;
  for (int i = 0; i < 1'200'000; ++i) text += "0123456789\r\n";  // 14 MB
  text += std::string(500, 'w') + "\r\n";
  for (int i = 0; i < 10; ++i) text += "0123456789\r\n";
  SetMemoText(text);
  form->Timer1Timer(form->Timer1);
  ASSERT_TRUE(form->Refreshing()) << "the whole count ran within the tick";
  EXPECT_EQ(form->Label7->Caption(), "0");
  EXPECT_EQ(form->Label5->Caption(), "1200011");
  EXPECT_TRUE(std::regex_match(form->Label8->Caption(), std::regex(Cp("正在统计列数… [0-9]+%"))))
      << form->Label8->Caption();
  EXPECT_LT(form->mFile->WidthsCountedBytes(), form->mFile->Buffer().Length());
  // Events between the steps: a tick falling due does not start a second
  // refresh, and typing goes in (here at the top, counted again).
  int eventsBetween = 0;
  TTimer watch;
  watch.SetInterval(1);
  watch.OnTimer = [&](TObject*) {
    if (!form->Refreshing()) return;
    if (++eventsBetween == 1) {
      form->Timer1Timer(form->Timer1);
      form->mFile->SetSelStart(0);
      form->mFile->TypeText(std::string(600, 'v'));
    }
  };
  watch.SetEnabled(true);
  ASSERT_TRUE(RunEventsUntil([&] { return !form->Refreshing(); }));
  watch.SetEnabled(false);
  EXPECT_GE(eventsBetween, 1);
  EXPECT_EQ(MaxColumn, BufferMemo(form->mFile->Text()).MaxLineWidth() + 1);
  EXPECT_EQ(MaxColumn, 611);
  EXPECT_EQ(form->Label7->Caption(), "611");
  EXPECT_EQ(form->Label8->Caption(), CaretText());
}

// A document that turns blank while its first count goes on ends the
// refresh without touching the row: the count's progress goes, and the
// numbers stay as the last refresh left them.
TEST_F(LongCommandTest, ADocumentThatTurnsBlankDuringTheCountLeavesTheRow) {
  SetMemoText("abc\r\n");
  form->Timer1Timer(form->Timer1);
  const std::string status = form->Label8->Caption();
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "0123456789\r\n";
  SetMemoText(text);
  form->Timer1Timer(form->Timer1);
  ASSERT_TRUE(form->Refreshing());
  SetMemoText("  \r\n");
  ASSERT_TRUE(RunEventsUntil([&] { return !form->Refreshing(); }));
  EXPECT_EQ(form->Label8->Caption(), status);
  EXPECT_EQ(form->Label7->Caption(), "4");
  EXPECT_EQ(MaxColumn, 4);
}

}  // namespace
}  // namespace tessaline::testing
