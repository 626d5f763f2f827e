// Closing with unsaved work: while the document has changed since it was
// loaded or last saved, "退出" and the title bar's close ask in a question box
// owned by the window ("文档已修改，是否保存？", 是 / 否 / 取消): 是 saves as
// "保存内容" does and closes only when that save succeeded, 否 closes as
// always, 取消 keeps the window. The tests look at the box, the file
// afterwards, the document and whether the shutdown ran.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/dialogs.h"
#include "support/permission_override.h"

namespace {

using tessaline::IDCANCEL;
using tessaline::IDNO;
using tessaline::IDYES;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

enum class Way { ExitButton, TitleBarClose };
const char* WayName(Way w) { return w == Way::ExitButton ? "ExitButton" : "TitleBarClose"; }
void PrintTo(Way w, std::ostream* os) { *os << WayName(w); }

class CloseUnsavedTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ShowForm();
  }
  void Close(Way way) {
    seam->log.clear();
    seam->messageBoxes.clear();
    seam->fileDialogs.clear();
    if (way == Way::ExitButton) {
      form->btnClose->Click();
    } else {
      form->Close();
    }
  }
  // Opens `bytes` as the file doc.sql and types at its end.
  std::string OpenAndEdit(const std::string& bytes = "select 1;\r\n") {
    const std::string path = TempPath("doc.sql");
    WriteFileBytes(path, bytes);
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
    form->mFile->SetSelStart(static_cast<int>(form->mFile->Text().size()));
    form->mFile->TypeText("x");
    return path;
  }
  bool ShutdownRan() const { return !seam->sleeps.empty(); }
  void ExpectAsked() {
    ASSERT_FALSE(seam->messageBoxes.empty());
    const tessaline::MessageBoxRequest& box = seam->messageBoxes.front();
    EXPECT_EQ(box.owner, form);
    EXPECT_EQ(box.text, Cp("文档已修改，是否保存？"));
    EXPECT_EQ(box.caption, "Tessalinev8.0");
    EXPECT_EQ(box.flags, tessaline::MB_YESNOCANCEL | tessaline::MB_ICONQUESTION | tessaline::MB_DEFBUTTON1);
  }
  void ExpectWindowKept() {
    EXPECT_FALSE(ShutdownRan());
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_TRUE(form->Showing());
  }
  void ExpectClosed() {
    EXPECT_EQ(seam->sleeps, (std::vector<unsigned>{1000}));
    EXPECT_EQ(seam->terminates, (std::vector<int>{0}));
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(form->Timer2->Enabled());
  }
};

class CloseWayTest : public CloseUnsavedTest, public ::testing::WithParamInterface<Way> {};

// 是 with a path in fileDir: written there, "保存成功！", then the shutdown.
TEST_P(CloseWayTest, YesSavesToTheOpenedFileThenCloses) {
  const std::string path = OpenAndEdit();
  seam->messageBoxAnswers = {IDYES, tessaline::IDOK};
  Close(GetParam());
  ExpectAsked();
  EXPECT_EQ(ReadFileBytes(path), "select 1;\r\nx");
  ASSERT_EQ(seam->messageBoxes.size(), 2u);
  EXPECT_EQ(seam->messageBoxes[1].text, Cp("保存成功！"));
  EXPECT_TRUE(seam->fileDialogs.empty());
  EXPECT_TRUE(seam->errorReports.empty());
  ExpectClosed();
  EXPECT_EQ(seam->log, (std::vector<std::string>{"MessageBox", "MessageBox", "Sleep", "TerminateProcess",
                                                  "StartCommand"}));
}

// 是 without a path: the save dialog of "保存内容"; confirmed, the file is
// written and the window closes; cancelled, the window stays.
TEST_P(CloseWayTest, YesWithoutAPathAsksForANameAndClosesOnlyWhenSaved) {
  form->mFile->TypeText("typed");
  seam->messageBoxAnswers = {IDYES};
  seam->CancelFileDialog();
  Close(GetParam());
  ExpectAsked();
  ASSERT_EQ(seam->fileDialogs.size(), 1u);
  EXPECT_EQ(seam->fileDialogs[0].filter, "*.txt|*.txt|*.sql|*.sql");
  ExpectWindowKept();
  EXPECT_EQ(form->mFile->Text(), "typed");

  seam->messageBoxAnswers = {IDYES, tessaline::IDOK};
  seam->AnswerFileDialog(TempPath("typed"));
  Close(GetParam());
  EXPECT_EQ(ReadFileBytes(TempPath("typed.txt")), "typed");
  ExpectClosed();
}

// 是 and the save fails (a file the user may not write): the error report
// names the file, the file stays as it was, the window stays.
TEST_P(CloseWayTest, YesAndAFailedSaveKeepsTheWindow) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine replaces a file with the read-only attribute by MoveFileEx, which Windows refuses, "
                  "so the save does not fail here";
#endif
  const std::string path = OpenAndEdit();
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  seam->messageBoxAnswers = {IDYES};
  {
    const test_support::AsOrdinaryUser asAnyUser;
    Close(GetParam());
  }
  ExpectAsked();
  EXPECT_EQ(seam->messageBoxes.size(), 1u) << "a success box after a failed save";
  ASSERT_EQ(seam->errorReports.size(), 1u);
  EXPECT_NE(seam->errorReports[0].find("\"" + path + "\""), std::string::npos) << seam->errorReports[0];
  EXPECT_EQ(ReadFileBytes(path), "select 1;\r\n");
  ExpectWindowKept();
  EXPECT_EQ(form->mFile->Text(), "select 1;\r\nx");
}

// 否 closes as always, the file untouched; 取消 keeps the window and the document.
TEST_P(CloseWayTest, NoClosesWithoutSavingCancelKeepsTheWindow) {
  const std::string path = OpenAndEdit();
  seam->messageBoxAnswers = {IDCANCEL};
  Close(GetParam());
  ExpectAsked();
  EXPECT_EQ(seam->messageBoxes.size(), 1u);
  ExpectWindowKept();
  EXPECT_EQ(form->mFile->Text(), "select 1;\r\nx");

  seam->messageBoxAnswers = {IDNO};
  Close(GetParam());
  ExpectAsked();
  EXPECT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(ReadFileBytes(path), "select 1;\r\n");
  ExpectClosed();
}

// A document unchanged since its load closes without a box, as always.
TEST_P(CloseWayTest, AnUnchangedDocumentClosesWithoutABox) {
  WriteFileBytes(TempPath("doc.sql"), "select 1;\r\n");
  seam->AnswerFileDialog(TempPath("doc.sql"));
  form->Buttonopentxt->Click();
  Close(GetParam());
  EXPECT_TRUE(seam->messageBoxes.empty());
  ExpectClosed();
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseWayTest, ::testing::Values(Way::ExitButton, Way::TitleBarClose),
                         [](const auto& info) { return std::string(WayName(info.param)); });

// ---- opening over unsaved edits -------------------------------------------------

// Every way of opening another document asks first, with the close question:
// 是 saves and opens only when the save succeeded, 否 opens (the edits go),
// 取消 keeps everything as it was; a drop is released whatever the answer.
enum class OpenWay { Dialog, FileNameDblClick, Drop, CommandLine };
const char* OpenWayName(OpenWay w) {
  switch (w) {
    case OpenWay::Dialog: return "Dialog";
    case OpenWay::FileNameDblClick: return "FileNameDblClick";
    case OpenWay::Drop: return "Drop";
    case OpenWay::CommandLine: return "CommandLine";
  }
  return "";
}
void PrintTo(OpenWay w, std::ostream* os) { *os << OpenWayName(w); }

enum class Answer { Yes, No, Cancel, YesButTheSaveFails };
const char* AnswerName(Answer a) {
  switch (a) {
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::Cancel: return "Cancel";
    case Answer::YesButTheSaveFails: return "YesButTheSaveFails";
  }
  return "";
}
void PrintTo(Answer a, std::ostream* os) { *os << AnswerName(a); }

class OpenOverEditsTest : public CloseUnsavedTest,
                          public ::testing::WithParamInterface<std::tuple<OpenWay, Answer>> {
 protected:
  // Opens `path` the way the user does; false when a drop was not released.
  bool Open(OpenWay way, const std::string& path) {
    seam->log.clear();
    seam->messageBoxes.clear();
    seam->fileDialogs.clear();
    switch (way) {
      case OpenWay::Dialog:
        seam->AnswerFileDialog(path);
        form->Buttonopentxt->Click();
        return true;
      case OpenWay::FileNameDblClick:
        seam->AnswerFileDialog(path);
        tessaline::RunHandler([this] { form->fileName->OnDblClick(form->fileName); });
        return true;
      case OpenWay::Drop: {
        tessaline::TDropFiles drop({path});
        tessaline::RunHandler([&] { form->WMDropFiles(drop); });
        return drop.Finished();
      }
      case OpenWay::CommandLine:
        form->OpenCommandLineFile({path});
        tessaline::Application->ProcessAllMessages();
        return true;
    }
    return false;
  }
};

TEST_P(OpenOverEditsTest, AsksFirstAndOpensOnlyWhenTheEditsAreSavedOrLetGo) {
  const auto& [way, answer] = GetParam();
  const std::string path = OpenAndEdit();
  form->Edit1->SetText("q");
  const std::string next = TempPath("next.txt");
  WriteFileBytes(next, "the next document\n");
  if (answer == Answer::YesButTheSaveFails) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  }
  seam->messageBoxAnswers = {answer == Answer::No ? IDNO : answer == Answer::Cancel ? IDCANCEL : IDYES,
                             tessaline::IDOK};
  bool released = false;
  {
    const test_support::AsOrdinaryUser asAnyUser;
    released = Open(way, next);
  }
  EXPECT_TRUE(released);
  ExpectAsked();
  const bool saved = answer == Answer::Yes;
  const bool opened = saved || answer == Answer::No;
  EXPECT_EQ(seam->messageBoxes.size(), saved ? 2u : 1u);
  if (saved) {
    EXPECT_EQ(seam->messageBoxes[1].text, Cp("保存成功！"));
  }
  EXPECT_EQ(ReadFileBytes(path), saved ? "select 1;\r\nx" : "select 1;\r\n");
  EXPECT_EQ(seam->errorReports.size(), answer == Answer::YesButTheSaveFails ? 1u : 0u);
  if (opened) {
    EXPECT_EQ(form->mFile->Text(), "the next document\r\n");
    EXPECT_EQ(form->fileDir->Text(), next);
    EXPECT_EQ(form->fileName->Text(), "next");
    EXPECT_EQ(form->Edit1->Text(), "");
  } else {
    EXPECT_EQ(form->mFile->Text(), "select 1;\r\nx");
    EXPECT_EQ(form->fileDir->Text(), path);
    EXPECT_EQ(form->fileName->Text(), "doc");
    EXPECT_EQ(form->Edit1->Text(), "q");
  }
  ExpectWindowKept();
  // Whether the edits are still unsaved: closing asks only then.
  seam->messageBoxes.clear();
  seam->messageBoxAnswers = {IDCANCEL};
  Close(Way::ExitButton);
  EXPECT_EQ(seam->messageBoxes.size(), opened ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    WaysAndAnswers, OpenOverEditsTest,
    ::testing::Combine(::testing::Values(OpenWay::Dialog, OpenWay::FileNameDblClick, OpenWay::Drop,
                                         OpenWay::CommandLine),
                       ::testing::Values(Answer::Yes, Answer::No, Answer::Cancel, Answer::YesButTheSaveFails)),
    [](const auto& info) {
      return std::string(OpenWayName(std::get<0>(info.param))) + "_" + AnswerName(std::get<1>(info.param));
    });

// 是 on a document without a path asks for a name; cancelling that dialog
// opens nothing.
TEST_F(OpenOverEditsTest, YesWithoutAPathAndTheSaveDialogCancelledOpensNothing) {
  form->mFile->TypeText("typed");
  WriteFileBytes(TempPath("next.txt"), "next\n");
  seam->messageBoxAnswers = {IDYES};
  seam->CancelFileDialog();
  tessaline::TDropFiles drop({TempPath("next.txt")});
  tessaline::RunHandler([&] { form->WMDropFiles(drop); });
  ExpectAsked();
  ASSERT_EQ(seam->fileDialogs.size(), 1u);
  EXPECT_EQ(seam->fileDialogs[0].kind, tessaline::FileDialogRequest::Kind::Save);
  EXPECT_EQ(form->mFile->Text(), "typed");
  EXPECT_EQ(form->fileDir->Text(), "");
}

// After 清空 the document is blank: nothing to keep and nothing a save would
// take ("内容不能为空！"), so closing and opening go ahead without a question.
TEST_P(CloseWayTest, ABlankDocumentAfterClearingClosesWithoutABox) {
  OpenAndEdit();
  tessaline::RunHandler([this] { form->N8Click(form->N8); });
  ASSERT_EQ(form->mFile->Text(), "");
  Close(GetParam());
  EXPECT_TRUE(seam->messageBoxes.empty());
  ExpectClosed();
}

TEST_F(OpenOverEditsTest, ABlankDocumentAfterClearingOpensWithoutABox) {
  OpenAndEdit();
  tessaline::RunHandler([this] { form->N8Click(form->N8); });
  form->mFile->TypeText(" \r\n ");  // blanks only: still nothing to keep
  WriteFileBytes(TempPath("next.txt"), "next\n");
  Open(OpenWay::Dialog, TempPath("next.txt"));
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_EQ(form->mFile->Text(), "next\r\n");
}

// What sets the changed mark and what clears it, seen by whether "退出" asks
// (answered 取消, so the window stays for the next step).
class ChangedMarkTest;
struct MarkStep {
  const char* name;
  std::function<void(ChangedMarkTest&, TForm1&)> act;
  bool asks;  // whether closing asks afterwards
};
void PrintTo(const MarkStep& s, std::ostream* os) { *os << s.name; }

class ChangedMarkTest : public CloseUnsavedTest, public ::testing::WithParamInterface<MarkStep> {
 public:
  using AppFixture::TempPath;
  using AppFixture::WriteFileBytes;
  tessaline::testing::RecordingSeam& Seam() { return *seam; }
  // Clicks a context-menu item.
  static void Click(tessaline::TMenuItem* item) { tessaline::RunHandler([&] { item->Click(); }); }
};

TEST_P(ChangedMarkTest, ClosingAsksOnlyAfterAChange) {
  WriteFileBytes(TempPath("doc.sql"), "a b\r\nc\r\n");
  seam->AnswerFileDialog(TempPath("doc.sql"));
  form->Buttonopentxt->Click();
  GetParam().act(*this, *form);
  seam->messageBoxAnswers = {IDCANCEL};
  Close(Way::ExitButton);
  const bool asked = !seam->messageBoxes.empty() &&
                     seam->messageBoxes.front().text == Cp("文档已修改，是否保存？");
  EXPECT_EQ(asked, GetParam().asks);
  EXPECT_EQ(ShutdownRan(), !GetParam().asks);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ChangedMarkTest,
    ::testing::Values(
        MarkStep{"Nothing", [](ChangedMarkTest&, TForm1&) {}, false},
        MarkStep{"Typing", [](ChangedMarkTest&, TForm1& f) { f.mFile->TypeText("t"); }, true},
        MarkStep{"MenuCommand", [](ChangedMarkTest&, TForm1& f) { ChangedMarkTest::Click(f.N16); }, true},  // upper case
        MarkStep{"Paste",
                 [](ChangedMarkTest&, TForm1& f) {
                   tessaline::ClipboardSetText("pasted");
                   ChangedMarkTest::Click(f.N2);
                 },
                 true},
        MarkStep{"FindAndReplace",
                 [](ChangedMarkTest&, TForm1& f) {
                   f.Edit2->SetText("c");
                   f.Edit3->SetText("d");
                   f.Button1->Click();
                 },
                 true},
        MarkStep{"EditThenSave",
                 [](ChangedMarkTest&, TForm1& f) {
                   f.mFile->TypeText("t");
                   f.btnOK->Click();
                 },
                 false},
        MarkStep{"EditThenSaveAsText",
                 [](ChangedMarkTest& t, TForm1& f) {
                   f.mFile->TypeText("t");
                   t.Seam().AnswerFileDialog(t.TempPath("copy.txt"));
                   tessaline::RunHandler([&] { f.N12Click(f.N12); });
                 },
                 false},
        MarkStep{"EditThenHtmlExport",  // a page is not the document
                 [](ChangedMarkTest& t, TForm1& f) {
                   f.mFile->TypeText("t");
                   t.Seam().AnswerFileDialog(t.TempPath("page.htm"));
                   tessaline::RunHandler([&] { f.N12Click(f.N12); });
                 },
                 true},
        MarkStep{"EditThenFailedSave",
                 [](ChangedMarkTest& t, TForm1& f) {
                   f.mFile->TypeText("t");
                   std::filesystem::remove(t.TempPath("doc.sql"));
                   std::filesystem::create_directory(t.TempPath("doc.sql"));
                   f.btnOK->Click();
                 },
                 true},
        MarkStep{"EditThenLoad",
                 [](ChangedMarkTest& t, TForm1& f) {
                   f.mFile->TypeText("t");
                   f.fileDir->SetText(t.TempPath("doc.sql"));
                   tessaline::RunHandler([&] { f.btnOpenClick(f.btnOpen); });
                 },
                 false},
        MarkStep{"EditThenRefusedBinaryLoad",
                 [](ChangedMarkTest& t, TForm1& f) {
                   f.mFile->TypeText("t");
                   t.WriteFileBytes(t.TempPath("bin.txt"), std::string("\0\1", 2));
                   f.fileDir->SetText(t.TempPath("bin.txt"));
                   tessaline::RunHandler([&] { f.btnOpenClick(f.btnOpen); });
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
