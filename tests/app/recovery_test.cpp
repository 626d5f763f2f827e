// Hot exit: while the document has unsaved edits, a copy of it is written to
// the recovery folder of the cache a short idle time after each change (the
// tests run the idle timer's ticks themselves), and at once when the program
// is ended from outside; a save, a load, a blank document and an allowed
// close remove it; a program that ends any other way leaves it, and the next
// start offers it: 是 brings the edits back as an unsaved document of their
// path and format, 否 removes the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/file_encoding.h"
#include "core/recovery_schedule.h"
#include "core/recovery_store.h"
#include "platform/session_end.h"

namespace {

namespace fs = std::filesystem;
using tessaline::IDCANCEL;
using tessaline::IDNO;
using tessaline::IDYES;
using tessaline::RecoverySchedule;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

class RecoveryTest : public AppFixture {
 protected:
  std::string RecoveryFolder() const { return (fs::path(CacheHome()) / "tessaline" / "recovery").string(); }

  // The records of unsaved edits in the folder, by file name.
  std::vector<std::string> Records() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(RecoveryFolder(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 6 && name.substr(name.size() - 6) == ".edits") names.push_back(name);
    }
    return names;
  }
  // The one record's text and what it says of its document.
  bool ReadRecord(tessaline::RecoveryInfo& info, std::string& text) const {
    const std::vector<std::string> names = Records();
    if (names.size() != 1) return false;
    return tessaline::ParseRecord(ReadFileBytes(RecoveryFolder() + "/" + names[0]), info, text);
  }

  // The idle time has passed: the timer's ticks run until it stops, and the
  // writes are waited for. False when no copy was due (the timer was off).
  bool RunIdleTimer() {
    if (!form->RecoveryTimer->Enabled()) return false;
    EXPECT_EQ(form->RecoveryTimer->Interval(), RecoverySchedule::kIdleMilliseconds);
    for (int tick = 0; tick < 1000 && form->RecoveryTimer->Enabled(); ++tick) form->RecoveryTimerTimer(nullptr);
    EXPECT_FALSE(form->RecoveryTimer->Enabled());
    form->FinishRecoveryWrites();
    return true;
  }

  // The program ends without a save and without a question (a kill, a crash),
  // and starts again: a new window, which offers what it finds.
  void EndAndStartAgain(std::vector<int> answers) {
    delete Form1;
    Form1 = nullptr;
    seam->messageBoxes.clear();
    seam->messageBoxAnswers.assign(answers.begin(), answers.end());
    tessaline::Application->CreateForm(Form1);
    form = Form1;
    form->OfferRecovery();
  }

  std::string OpenAndType(const std::string& bytes, const std::string& typed) {
    const std::string path = TempPath("doc.sql");
    WriteFileBytes(path, bytes);
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
    form->mFile->SetSelStart(static_cast<int>(form->mFile->Text().size()));
    form->mFile->TypeText(typed);
    return path;
  }

  void ExpectOffer(const std::string& path) {
    ASSERT_EQ(seam->messageBoxes.size(), 1u);
    const tessaline::MessageBoxRequest& box = seam->messageBoxes[0];
    EXPECT_EQ(box.owner, form);
    EXPECT_EQ(box.text, Cp("发现未保存的内容，是否恢复？") + (path.empty() ? "" : "\n" + path));
    EXPECT_EQ(box.caption, "Tessalinev8.0");
    EXPECT_EQ(box.flags, tessaline::MB_YESNO | tessaline::MB_ICONQUESTION | tessaline::MB_DEFBUTTON1);
  }
  // Whether closing asks (the document has unsaved edits); answered 取消.
  bool ClosingAsks() {
    seam->messageBoxes.clear();
    seam->messageBoxAnswers = {IDCANCEL};
    form->btnClose->Click();
    return !seam->messageBoxes.empty();
  }
};

// ---- written after idle, offered at the next start ------------------------------

struct FileCase {
  const char* name;
  std::string bytes;      // the file as it is on disk
  std::string saved;      // the file after typing "x" at the end and saving the recovered document
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RecoveredFileTest : public RecoveryTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RecoveredFileTest, TheCopyAfterIdleComesBackWithItsPathAndFormat) {
  const FileCase& c = GetParam();
  const std::string path = OpenAndType(c.bytes, "x");
  const tessaline::FileFormat format = form->DocumentFormat();
  const std::string edited = form->mFile->Text();
  EXPECT_TRUE(Records().empty()) << "a copy before the idle time";
  ASSERT_TRUE(RunIdleTimer());
  tessaline::RecoveryInfo info;
  std::string text;
  ASSERT_TRUE(ReadRecord(info, text));
  EXPECT_EQ(text, edited);
  EXPECT_EQ(info.documentPath, path);
  EXPECT_EQ(info.format, format);

  EndAndStartAgain({IDYES});
  ExpectOffer(path);
  EXPECT_EQ(form->mFile->Text(), edited);
  EXPECT_EQ(form->fileDir->Text(), path);
  EXPECT_EQ(form->fileName->Text(), "doc");
  EXPECT_EQ(form->DocumentFormat(), format);
  EXPECT_EQ(ReadFileBytes(path), c.bytes) << "the file changed before a save";
  EXPECT_EQ(Records().size(), 1u) << "the copy went before the edits were saved";
  EXPECT_TRUE(ClosingAsks());

  seam->messageBoxes.clear();
  form->btnOK->Click();
  EXPECT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(ReadFileBytes(path), c.saved);
  form->FinishRecoveryWrites();
  EXPECT_TRUE(Records().empty()) << "the copy outlived the save";
  EXPECT_FALSE(ClosingAsks());
}

INSTANTIATE_TEST_SUITE_P(Files, RecoveredFileTest,
                         ::testing::Values(FileCase{"GbkCrLf", "select '\xD6\xD0';\r\n", "select '\xD6\xD0';\r\nx"},
                                           FileCase{"Utf8BomLf", "\xEF\xBB\xBF\xE4\xB8\xAD\n",
                                                    "\xEF\xBB\xBF\xE4\xB8\xAD\nx"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A document that never had a file comes back without a path.
TEST_F(RecoveryTest, AnUntitledDocumentComesBackUntitled) {
  form->mFile->TypeText("typed");
  ASSERT_TRUE(RunIdleTimer());
  EndAndStartAgain({IDYES});
  ExpectOffer("");
  EXPECT_EQ(form->mFile->Text(), "typed");
  EXPECT_EQ(form->fileDir->Text(), "");
  EXPECT_TRUE(ClosingAsks());
}

TEST_F(RecoveryTest, NoAtTheOfferRemovesTheCopy) {
  OpenAndType("a\r\n", "b");
  ASSERT_TRUE(RunIdleTimer());
  EndAndStartAgain({IDNO});
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(form->mFile->Text(), "");
  EXPECT_TRUE(Records().empty());
  EndAndStartAgain({});
  EXPECT_TRUE(seam->messageBoxes.empty());
}

// ---- what removes the copy and what keeps it -------------------------------------

// Each step follows typing "x" into a loaded document and the idle time;
// whether the copy is still there afterwards, and whether the next start offers it.
struct CopyStep {
  const char* name;
  std::function<void(RecoveryTest&, TForm1&, tessaline::testing::RecordingSeam&)> act;
  bool kept;
};
void PrintTo(const CopyStep& s, std::ostream* os) { *os << s.name; }

class CopyStepTest : public RecoveryTest, public ::testing::WithParamInterface<CopyStep> {
 public:
  using AppFixture::TempPath;
  using AppFixture::WriteFileBytes;
};

TEST_P(CopyStepTest, TheCopyStaysUntilTheEditsAreSavedOrLetGo) {
  OpenAndType("select 1;\r\n", "x");
  ASSERT_TRUE(RunIdleTimer());
  ASSERT_EQ(Records().size(), 1u);
  GetParam().act(*this, *form, *seam);
  RunIdleTimer();
  form->FinishRecoveryWrites();
  EXPECT_EQ(Records().size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CopyStepTest,
    ::testing::Values(
        CopyStep{"Save", [](RecoveryTest&, TForm1& f, auto&) { f.btnOK->Click(); }, false},
        CopyStep{"SaveAsText",
                 [](RecoveryTest& t, TForm1& f, auto& seam) {
                   seam.AnswerFileDialog(static_cast<CopyStepTest&>(t).TempPath("copy.txt"));
                   tessaline::RunHandler([&] { f.N12Click(f.N12); });
                 },
                 false},
        CopyStep{"HtmlExport",  // a page is not the document
                 [](RecoveryTest& t, TForm1& f, auto& seam) {
                   seam.AnswerFileDialog(static_cast<CopyStepTest&>(t).TempPath("page.htm"));
                   tessaline::RunHandler([&] { f.N12Click(f.N12); });
                 },
                 true},
        CopyStep{"FailedSave",
                 [](RecoveryTest& t, TForm1& f, auto&) {
                   const std::string path = static_cast<CopyStepTest&>(t).TempPath("doc.sql");
                   fs::remove(path);
                   fs::create_directory(path);
                   f.btnOK->Click();
                 },
                 true},
        CopyStep{"OpenAnotherAnsweringNo",
                 [](RecoveryTest& t, TForm1& f, auto& seam) {
                   const std::string next = static_cast<CopyStepTest&>(t).TempPath("next.txt");
                   static_cast<CopyStepTest&>(t).WriteFileBytes(next, "next\r\n");
                   seam.messageBoxAnswers = {IDNO};
                   seam.AnswerFileDialog(next);
                   f.Buttonopentxt->Click();
                 },
                 false},
        CopyStep{"OpenAMissingFileAnsweringNo",  // the edits stay in the window: so does their copy
                 [](RecoveryTest& t, TForm1& f, auto& seam) {
                   seam.messageBoxAnswers = {IDNO};
                   seam.AnswerFileDialog(static_cast<CopyStepTest&>(t).TempPath("missing.txt"));
                   f.Buttonopentxt->Click();
                 },
                 true},
        CopyStep{"Clear", [](RecoveryTest&, TForm1& f, auto&) { tessaline::RunHandler([&] { f.N8Click(f.N8); }); },
                 false},
        CopyStep{"CloseAnsweringCancel",
                 [](RecoveryTest&, TForm1& f, auto& seam) {
                   seam.messageBoxAnswers = {IDCANCEL};
                   f.btnClose->Click();
                 },
                 true},
        CopyStep{"CloseAnsweringNo",
                 [](RecoveryTest&, TForm1& f, auto& seam) {
                   seam.messageBoxAnswers = {IDNO};
                   f.btnClose->Click();
                 },
                 false},
        CopyStep{"UndoToTheSavedText",  // the memo cannot tell: the edits are still unsaved
                 [](RecoveryTest&, TForm1& f, auto&) { f.mFile->Undo(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A document as it was loaded, or as it was saved, has no copy.
TEST_F(RecoveryTest, AnUnchangedDocumentHasNoCopy) {
  WriteFileBytes(TempPath("doc.sql"), "select 1;\r\n");
  seam->AnswerFileDialog(TempPath("doc.sql"));
  form->Buttonopentxt->Click();
  RunIdleTimer();
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(form->RecoveryTimer->Enabled());
}

// ---- the copy follows the document --------------------------------------------

// Each change restarts the idle time; a change while a large document is
// being copied drops that copy, and the copy written is of the document as
// it stands after the last change.
TEST_F(RecoveryTest, AChangeDuringTheCopyStartsOverAndTheLastTextIsWritten) {
  SetMemoText(std::string(5 * RecoverySchedule::kSliceBytes / 2, 'a') + "\r\n");
  ASSERT_TRUE(form->RecoveryTimer->Enabled());
  form->RecoveryTimerTimer(nullptr);  // the first slice
  ASSERT_TRUE(form->RecoveryTimer->Enabled());
  EXPECT_EQ(form->RecoveryTimer->Interval(), RecoverySchedule::kSliceMilliseconds);
  form->mFile->SetSelStart(0);
  form->mFile->TypeText("b");
  EXPECT_EQ(form->RecoveryTimer->Interval(), RecoverySchedule::kIdleMilliseconds);
  ASSERT_TRUE(RunIdleTimer());
  tessaline::RecoveryInfo info;
  std::string text;
  ASSERT_TRUE(ReadRecord(info, text));
  EXPECT_TRUE(text == form->mFile->Text());
  EXPECT_EQ(text.front(), 'b');
}

// A signal or the session's end writes the copy at once, without the idle time.
TEST_F(RecoveryTest, AnEndFromOutsideWritesTheCopyAtOnce) {
  for (const tessaline::EndRequest request : {tessaline::EndRequest::kSignal, tessaline::EndRequest::kSessionEnd}) {
    form->mFile->TypeText("k");
    const std::string edited = form->mFile->Text();
    tessaline::RunEndRequestHandler(request);
    tessaline::RecoveryInfo info;
    std::string text;
    ASSERT_TRUE(ReadRecord(info, text));
    EXPECT_EQ(text, edited);
    EXPECT_FALSE(form->RecoveryTimer->Enabled());
  }
  EXPECT_TRUE(seam->messageBoxes.empty()) << "an end from outside asks nothing";
  EndAndStartAgain({IDYES});
  EXPECT_EQ(form->mFile->Text(), "kk");
}

// ---- what is offered ----------------------------------------------------------

// The copy of a program that is still running is never offered; once that
// program has ended, it is.
TEST_F(RecoveryTest, ARunningProgramsCopyIsNotOffered) {
  auto other = std::make_unique<tessaline::RecoveryStore>(tessaline::DefaultRecoveryFolder());
  ASSERT_TRUE(other->Open());
  const std::string_view text = "the other window's edits\r\n";
  tessaline::RecoveryInfo info;
  info.codePage = tessaline::SystemCodePage();
  info.format = tessaline::NewDocumentFormat();
  ASSERT_EQ(other->WriteEdits(info, std::span<const std::string_view>(&text, 1)), 0);
  form->OfferRecovery();
  EXPECT_TRUE(seam->messageBoxes.empty());
  other.reset();
  seam->messageBoxAnswers = {IDYES};
  form->OfferRecovery();
  ExpectOffer("");
  EXPECT_EQ(form->mFile->Text(), text);
}

// The offer never replaces edits of the window's own; several copies are
// offered one after the other until one is taken.
TEST_F(RecoveryTest, SeveralCopiesAreOfferedInTurnAndNeverOverEdits) {
  for (const char* typed : {"first", "second"}) {
    form->mFile->TypeText(typed);
    ASSERT_TRUE(RunIdleTimer());
    EndAndStartAgain({});
    seam->messageBoxes.clear();
  }
  form->mFile->TypeText("mine");
  form->OfferRecovery();
  EXPECT_TRUE(seam->messageBoxes.empty());
  form->mFile->SetText("");
  seam->messageBoxAnswers = {IDNO, IDYES};
  form->OfferRecovery();
  EXPECT_EQ(seam->messageBoxes.size(), 2u);
  EXPECT_TRUE(form->mFile->Text() == "first" || form->mFile->Text() == "second") << form->mFile->Text();
  form->FinishRecoveryWrites();
  EXPECT_EQ(Records().size(), 1u);  // the one taken, now this window's
}

}  // namespace
