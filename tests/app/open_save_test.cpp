// Opening a document (the open dialog, a double click on the file-name box, a
// drop) and saving it (back to its path, or under a chosen name as text or
// HTML): the lines as loaded, the files as written, the messages and the
// focus, the failure reports and what stays after them, and the quiet
// refusals while the document is held.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/permission_override.h"
#include "support/scoped_env.h"
#include "app_fixture.h"

namespace {

using tessaline::MB_ICONINFORMATION;
using tessaline::MB_ICONWARNING;
using tessaline::MB_OK;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

constexpr const char* kOpenFilter = "文本文件(*.txt)|*.txt|SQL文件(*.sql)|*.sql|全部文件(*.*)|*.*";
constexpr const char* kGbkChinese = "\xD6\xD0\xCE\xC4";  // "中文" in GBK

// The regular files below `dir`, as paths relative to it with "/" between
// folders, sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), dir).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// How a command is started.
enum class Way { Dialog, FileNameDblClick, Drop, CommandLine };
const char* WayName(Way way) {
  switch (way) {
    case Way::Dialog: return "Dialog";
    case Way::FileNameDblClick: return "FileNameDblClick";
    case Way::Drop: return "Drop";
    case Way::CommandLine: return "CommandLine";
  }
  return "";
}

void PrintTo(Way way, std::ostream* os) { *os << WayName(way); }

class OpenSaveTest : public AppFixture {
 public:
  using AppFixture::TempPath;
  using AppFixture::WriteFileBytes;

 protected:
  // Loads `path` the way the user does; true when a drop was released.
  bool Open(Way way, const std::string& path) {
    switch (way) {
      case Way::Dialog:
        seam->AnswerFileDialog(path);
        form->Buttonopentxt->Click();
        return true;
      case Way::FileNameDblClick:
        seam->AnswerFileDialog(path);
        tessaline::RunHandler([this] { form->fileName->OnDblClick(form->fileName); });
        return true;
      case Way::Drop:
        return Drop({path});
      case Way::CommandLine:
        // As main() hands it over; the file opens once the loop runs.
        form->OpenCommandLineFile({path});
        tessaline::Application->ProcessAllMessages();
        return true;
    }
    return false;
  }
  bool Drop(std::vector<std::string> names) {
    tessaline::TDropFiles drop(std::move(names));
    tessaline::RunHandler([&] { form->WMDropFiles(drop); });
    return drop.Finished();
  }
  void SaveAs() { tessaline::RunHandler([this] { form->N12Click(form->N12); }); }

  // Fills the three insertion inputs so that a load can be seen emptying them.
  void FillInputs() {
    form->ComboBox1->SetItems({"", "1", "2", "3"});
    form->ComboBox1->SetText("2");
    form->ComboBox2->SetItemIndex(2);
    form->Edit1->SetText("q");
  }
  void ExpectInputsFilled() {
    EXPECT_EQ(form->ComboBox1->ItemCount(), 4);
    EXPECT_EQ(form->ComboBox1->Text(), "2");
    EXPECT_EQ(form->ComboBox2->ItemIndex(), 2);
    EXPECT_EQ(form->Edit1->Text(), "q");
  }
  void ExpectInputsEmpty() {
    EXPECT_EQ(form->ComboBox1->ItemCount(), 0);
    EXPECT_EQ(form->ComboBox1->Text(), "");
    EXPECT_EQ(form->ComboBox2->ItemIndex(), -1);
    EXPECT_EQ(form->ComboBox2->Text(), "");
    EXPECT_EQ(form->ComboBox2->ItemCount(), 6);
    EXPECT_EQ(form->Edit1->Text(), "");
  }
  // Opens a first document and fills the inputs: the state a failed load must keep.
  void OpenPrevious() {
    WriteFileBytes(TempPath("old.sql"), "select 1;\r\n");
    Open(Way::Dialog, TempPath("old.sql"));
    ASSERT_EQ(form->mFile->Text(), "select 1;\r\n");
    FillInputs();
    seam->fileDialogs.clear();
    seam->log.clear();
  }
  void ExpectPreviousKept() {
    EXPECT_EQ(form->mFile->Text(), "select 1;\r\n");
    EXPECT_EQ(form->fileDir->Text(), TempPath("old.sql"));
    EXPECT_EQ(form->fileName->Text(), "old");
    ExpectInputsFilled();
  }
  tessaline::MessageBoxRequest Box(const char* text, const char* caption, unsigned flags) {
    return tessaline::MessageBoxRequest{form, Cp(text), Cp(caption), flags};
  }
  void ExpectBoxes(const std::vector<tessaline::MessageBoxRequest>& expected) {
    ASSERT_EQ(seam->messageBoxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(seam->messageBoxes[i].owner, expected[i].owner) << i;
      EXPECT_EQ(seam->messageBoxes[i].text, expected[i].text) << i;
      EXPECT_EQ(seam->messageBoxes[i].caption, expected[i].caption) << i;
      EXPECT_EQ(seam->messageBoxes[i].flags, expected[i].flags) << i;
    }
  }
};

// ---- the lines as the load reads them ------------------------------------------

struct LoadCase {
  const char* name;
  std::string file;
  std::string memo;
  int lines;
};

const std::vector<LoadCase> kLoadCases = {
    {"LfEnds", "a\nb\n", "a\r\nb\r\n", 2},
    {"CrLfEnds", "a\r\nb\r\n", "a\r\nb\r\n", 2},
    {"NoFinalBreak", "a\r\nb", "a\r\nb\r\n", 2},
    {"EmptyLinesInside", "a\n\n\r\nb\n", "a\r\n\r\n\r\nb\r\n", 4},
    {"LoneCrIsKept", "a\rb\r\nc\r", "a\rb\r\nc\r\r\n", 2},
    {"CtrlZInsideIsText", std::string("ab\r\ncd\x1A" "ef\r\ngh\r\n"), "ab\r\ncd\x1A" "ef\r\ngh\r\n", 3},
    {"CtrlZEndMarker", std::string("ab\r\ncd\x1A\r\n\x1A"), "ab\r\ncd\r\n", 2},
    {"EmptyFile", "", "", 0},
    {"GbkUnchanged", std::string(kGbkChinese) + "x\r\n", std::string(kGbkChinese) + "x\r\n", 1},
    {"ByteOrderMarkIsNotText", "\xEF\xBB\xBF" "abc\n", "abc\r\n", 1},
    {"LongLineWhole", std::string(300000, 'x') + "\n", std::string(300000, 'x') + "\r\n", 1},
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadLinesTest : public OpenSaveTest,
                      public ::testing::WithParamInterface<std::tuple<Way, LoadCase>> {};

TEST_P(LoadLinesTest, DocumentHoldsTheFilesLines) {
  const auto& [way, c] = GetParam();
  const std::string path = TempPath("a.b.txt");
  WriteFileBytes(path, c.file);
  SetMemoText("previous document\r\n");
  form->MarkDocumentUnchanged();  // nothing unsaved: the open asks nothing
  FillInputs();
  EXPECT_TRUE(Open(way, path));
  EXPECT_EQ(form->mFile->Text(), c.memo);
  EXPECT_EQ(form->mFile->LineCount(), c.lines);
  EXPECT_EQ(form->fileDir->Text(), path);
  EXPECT_EQ(form->fileName->Text(), "a.b");
  ExpectInputsEmpty();
  EXPECT_TRUE(seam->errorReports.empty());
  EXPECT_TRUE(seam->messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(AllWays, LoadLinesTest,
                         ::testing::Combine(::testing::Values(Way::Dialog, Way::FileNameDblClick, Way::Drop,
                                                              Way::CommandLine),
                                            ::testing::ValuesIn(kLoadCases)),
                         [](const auto& info) {
                           return std::string(WayName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

// ---- the open dialog ------------------------------------------------------------

TEST_F(OpenSaveTest, OpenDialogOffersTextSqlAndAllFiles) {
  form->Buttonopentxt->Click();  // cancelled
  ASSERT_EQ(seam->fileDialogs.size(), 1u);
  const tessaline::FileDialogRequest& r = seam->fileDialogs[0];
  EXPECT_EQ(r.kind, tessaline::FileDialogRequest::Kind::Open);
  EXPECT_EQ(r.owner, form);
  EXPECT_EQ(r.filter, Cp(kOpenFilter));
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.defaultExt, "txt");
  EXPECT_EQ(r.fileName, "");
}

TEST_F(OpenSaveTest, CancelledOrBlankChoiceChangesNothing) {
  OpenPrevious();
  form->Timer1->SetEnabled(false);
  seam->CancelFileDialog();
  form->Buttonopentxt->Click();
  seam->AnswerFileDialog("  \t ");
  form->Buttonopentxt->Click();
  EXPECT_EQ(seam->fileDialogs.size(), 2u);
  ExpectPreviousKept();
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_TRUE(seam->errorReports.empty());
}

// The chosen name is trimmed; choosing a file switches the refresh back on,
// even when the load changes nothing in the memo (an empty file into an empty memo).
TEST_F(OpenSaveTest, ChosenNameIsTrimmedAndSwitchesTheRefreshOn) {
  const std::string path = TempPath("empty.sql");
  WriteFileBytes(path, "");
  form->Timer1->SetEnabled(false);
  seam->AnswerFileDialog("  " + path + " \r\n");
  form->Buttonopentxt->Click();
  EXPECT_EQ(form->fileDir->Text(), path);
  EXPECT_EQ(form->fileName->Text(), "empty");
  EXPECT_TRUE(form->Timer1->Enabled());
}

// ---- the drop -------------------------------------------------------------------

// Of several files dropped at once the first is loaded and named.
TEST_F(OpenSaveTest, DropOfSeveralFilesLoadsTheFirst) {
  WriteFileBytes(TempPath("first.sql"), "first\n");
  WriteFileBytes(TempPath("second.txt"), "second\n");
  EXPECT_TRUE(Drop({TempPath("first.sql"), TempPath("second.txt")}));
  EXPECT_EQ(form->mFile->Text(), "first\r\n");
  EXPECT_EQ(form->fileDir->Text(), TempPath("first.sql"));
  EXPECT_EQ(form->fileName->Text(), "first");
  EXPECT_TRUE(seam->errorReports.empty());
}

// A dropped name arrives whole, however long.
TEST_F(OpenSaveTest, LongDroppedPathArrivesWhole) {
  std::string dir = TempDir();
  while (dir.size() < 600) {
    dir += "/" + std::string(60, 'd');
    std::filesystem::create_directory(dir);
  }
  const std::string path = dir + "/" + std::string(100, 'n') + ".txt";
  WriteFileBytes(path, "deep\n");
  EXPECT_TRUE(Drop({path}));
  EXPECT_EQ(form->fileDir->Text(), path);
  EXPECT_EQ(form->fileName->Text(), std::string(100, 'n'));
  EXPECT_EQ(form->mFile->Text(), "deep\r\n");
}

TEST_F(OpenSaveTest, DropWithoutNamesIsReleased) {
  OpenPrevious();
  EXPECT_TRUE(Drop({}));
  ExpectPreviousKept();
}

// The dialogs start in the folder of the open document; without one the
// request names no folder (the dialog then starts at home).
TEST_F(OpenSaveTest, DialogsStartInTheDocumentsFolder) {
  SetMemoText("text\r\n");
  form->btnOK->Click();  // no document: the save dialog, cancelled
  form->Buttonopentxt->Click();
  ASSERT_EQ(seam->fileDialogs.size(), 2u);
  EXPECT_EQ(seam->fileDialogs[0].initialDir, "");
  EXPECT_EQ(seam->fileDialogs[1].initialDir, "");

  WriteFileBytes(TempPath("doc.sql"), "select 1;\n");
  seam->messageBoxAnswers = {tessaline::IDNO};  // the typed text is not kept
  Open(Way::CommandLine, TempPath("doc.sql"));
  form->Buttonopentxt->Click();
  SaveAs();
  ASSERT_EQ(seam->fileDialogs.size(), 4u);
  EXPECT_EQ(seam->fileDialogs[2].initialDir, TempDir() + "/");
  EXPECT_EQ(seam->fileDialogs[3].initialDir, TempDir() + "/");
}

// "tessaline FILE": the file opens once the message loop runs (after
// start-up), as a file chosen in the open dialog: the refresh is switched on.
// Of several names the first opens; without one nothing happens.
TEST_F(OpenSaveTest, CommandLineFileOpensOnceTheLoopRuns) {
  WriteFileBytes(TempPath("first.txt"), "one\n");
  WriteFileBytes(TempPath("second.txt"), "two\n");
  form->Timer1->SetEnabled(false);
  form->OpenCommandLineFile({TempPath("first.txt"), TempPath("second.txt")});
  EXPECT_EQ(form->mFile->Text(), "");
  tessaline::Application->ProcessAllMessages();
  EXPECT_EQ(form->mFile->Text(), "one\r\n");
  EXPECT_EQ(form->fileDir->Text(), TempPath("first.txt"));
  EXPECT_EQ(form->fileName->Text(), "first");
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_TRUE(seam->log.empty());

  form->OpenCommandLineFile({});
  tessaline::Application->ProcessAllMessages();
  EXPECT_EQ(form->fileDir->Text(), TempPath("first.txt"));
  EXPECT_TRUE(seam->log.empty());
}

// A missing file on the command line is reported as the open dialog's is.
TEST_F(OpenSaveTest, MissingCommandLineFileIsReportedAsFromTheDialog) {
  Open(Way::Dialog, TempPath("missing.txt"));
  Open(Way::CommandLine, TempPath("missing.txt"));
  ASSERT_EQ(seam->errorReports.size(), 2u);
  EXPECT_EQ(seam->errorReports[0], "File not found");
  EXPECT_EQ(seam->errorReports[1], seam->errorReports[0]);
  EXPECT_EQ(form->mFile->Text(), "");
}

// ---- a load that fails ------------------------------------------------------------

struct FailedLoad {
  const char* name;
  std::function<std::string(OpenSaveTest&)> path;  // makes the situation, gives the path
  const char* report;
};

void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }

class FailedLoadTest : public OpenSaveTest,
                       public ::testing::WithParamInterface<std::tuple<Way, FailedLoad>> {};

// The error goes to the default error report with the runtime's text, and the
// previous document, its path and name and the inputs stay exactly as they were.
TEST_P(FailedLoadTest, ReportsAndKeepsThePreviousDocument) {
  const auto& [way, c] = GetParam();
#ifdef _WIN32
  if (std::string(c.name) == "AccessRefused") {
    GTEST_SKIP() << "Windows: file permissions set only the read-only attribute; no file is made unreadable";
  }
#endif
  OpenPrevious();
  const std::string path = c.path(*this);
  const test_support::WithoutPermissionOverride asAnyUser;  // root too is refused a file it may not read
  EXPECT_TRUE(Open(way, path));
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{c.report}));
  EXPECT_TRUE(seam->messageBoxes.empty());
  ExpectPreviousKept();
}

INSTANTIATE_TEST_SUITE_P(
    AllWays, FailedLoadTest,
    ::testing::Combine(
        ::testing::Values(Way::Dialog, Way::FileNameDblClick, Way::Drop, Way::CommandLine),
        ::testing::Values(
            FailedLoad{"Missing", [](OpenSaveTest& t) { return t.TempPath("nothing.txt"); }, "File not found"},
            FailedLoad{"MissingFolder", [](OpenSaveTest& t) { return t.TempPath("no/such.txt"); },
                       "Invalid filename"},
            FailedLoad{"Folder",
                       [](OpenSaveTest& t) {
                         std::filesystem::create_directory(t.TempPath("folder.txt"));
                         return t.TempPath("folder.txt");
                       },
                       "File access denied"},
            FailedLoad{"AccessRefused",
                       [](OpenSaveTest& t) -> std::string {
                         t.WriteFileBytes(t.TempPath("secret.txt"), "x\n");
                         std::filesystem::permissions(t.TempPath("secret.txt"), std::filesystem::perms::none);
                         return t.TempPath("secret.txt");
                       },
                       "File access denied"})),
    [](const auto& info) {
      return std::string(WayName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// ---- a binary file ---------------------------------------------------------------

struct BinaryLoad {
  const char* name;
  std::string bytes;
};
void PrintTo(const BinaryLoad& c, std::ostream* os) { *os << c.name; }

class BinaryLoadTest : public OpenSaveTest,
                       public ::testing::WithParamInterface<std::tuple<Way, BinaryLoad>> {};

// A file with a byte 0 in its first 64 KB is refused with an error box that
// names it; the document, both path boxes and the inputs stay, and a save
// afterwards still writes the previous document to its own file.
TEST_P(BinaryLoadTest, RefusedAndThePreviousDocumentStays) {
  const auto& [way, c] = GetParam();
  OpenPrevious();
  const std::string path = TempPath(std::string(c.name) + ".txt");
  WriteFileBytes(path, c.bytes);
  EXPECT_TRUE(Open(way, path));
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{Cp("无法打开二进制文件：") + path}));
  EXPECT_TRUE(seam->messageBoxes.empty());
  ExpectPreviousKept();
  EXPECT_EQ(ReadFileBytes(path), c.bytes);
  form->fileDir->SetText(path);
  tessaline::RunHandler([this] { form->btnOpenClick(form->btnOpen); });
  EXPECT_EQ(seam->errorReports.size(), 2u);
  EXPECT_EQ(form->mFile->Text(), "select 1;\r\n");
  ExpectInputsFilled();
}

INSTANTIATE_TEST_SUITE_P(
    AllWays, BinaryLoadTest,
    ::testing::Combine(::testing::Values(Way::Dialog, Way::FileNameDblClick, Way::Drop, Way::CommandLine),
                       ::testing::Values(
                           // A program: its header has byte 0s, and later a byte 26.
                           BinaryLoad{"Program", std::string("\x7F" "ELF\x02\x01\x01\0", 8) +
                                                     std::string(2000, 'p') + "\x1A" + std::string(96000, 'q')},
                           BinaryLoad{"ZeroAtTheLastByteOf64KB",
                                      std::string(65535, 'a') + std::string(1, '\0') + "tail\r\n"})),
    [](const auto& info) {
      return std::string(WayName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// What is text loads: a byte 0 past the first 64 KB, and UTF-16 with its
// byte-order mark (bytes as they are, until the encodings are known).
TEST_F(OpenSaveTest, ZeroBytesPast64KBOrInUtf16WithItsMarkLoad) {
  const std::string late = std::string(65536, 'a') + std::string(1, '\0') + "b\r\n";
  const std::string utf16(std::string("\xFF\xFE" "a\0\r\0\n\0", 8));
  WriteFileBytes(TempPath("late.txt"), late);
  WriteFileBytes(TempPath("utf16.txt"), utf16);
  Open(Way::Dialog, TempPath("late.txt"));
  EXPECT_EQ(form->mFile->Text(), late);
  Open(Way::Dialog, TempPath("utf16.txt"));
  EXPECT_EQ(form->fileDir->Text(), TempPath("utf16.txt"));
  EXPECT_EQ(form->mFile->Text(), "a\r\n");  // converted from UTF-16
  EXPECT_TRUE(seam->errorReports.empty());
}

// The hidden load button loads the path that fileDir names.
TEST_F(OpenSaveTest, LoadFromThePathBox) {
  WriteFileBytes(TempPath("box.txt"), "from the box\n");
  form->fileDir->SetText(TempPath("box.txt"));
  FillInputs();
  tessaline::RunHandler([this] { form->btnOpenClick(form->btnOpen); });
  EXPECT_EQ(form->mFile->Text(), "from the box\r\n");
  ExpectInputsEmpty();

  form->fileDir->SetText(TempPath("gone.txt"));
  FillInputs();
  tessaline::RunHandler([this] { form->btnOpenClick(form->btnOpen); });
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{"File not found"}));
  EXPECT_EQ(form->mFile->Text(), "from the box\r\n");
  ExpectInputsFilled();
}

// ---- quiet refusals while the document is walked ------------------------------------

enum class Busy { Held, InsertionRunning };
void PrintTo(Busy busy, std::ostream* os) { *os << (busy == Busy::Held ? "Held" : "InsertionRunning"); }

class RefusedOpenTest : public OpenSaveTest, public ::testing::WithParamInterface<std::tuple<Way, Busy>> {};

// An insertion runs: its refusal of a column above MaxColumn shows its box
// while the command still runs, and the open comes while the box shows.
TEST_P(RefusedOpenTest, OpenAndDropRefuseQuietly) {
  const auto& [way, busy] = GetParam();
  OpenPrevious();
  WriteFileBytes(TempPath("new.txt"), "new\n");
  std::vector<std::string> logOfTheOpen;
  const auto open = [&, way = way] {
    const std::size_t before = seam->log.size();
    seam->AnswerFileDialog(TempPath("new.txt"));
    if (way == Way::Dialog) form->Buttonopentxt->Click();
    if (way == Way::FileNameDblClick) tessaline::RunHandler([this] { form->fileNameDblClick(form->fileName); });
    if (way == Way::Drop) {
      EXPECT_TRUE(Drop({TempPath("new.txt")}));
    }
    if (way == Way::CommandLine) Open(way, TempPath("new.txt"));
    logOfTheOpen.assign(seam->log.begin() + static_cast<std::ptrdiff_t>(before), seam->log.end());
  };
  if (busy == Busy::Held) {
    const TForm1::DocumentHold hold(*form);
    open();
  }
  if (busy == Busy::InsertionRunning) {
    const std::int32_t maxColumn = MaxColumn;
    MaxColumn = 1;  // below the column "2" of the filled inputs
    seam->onMessageBox = [&](const tessaline::MessageBoxRequest&) { open(); };
    form->bt_add->Click();
    seam->onMessageBox = nullptr;
    MaxColumn = maxColumn;
    ASSERT_EQ(seam->messageBoxes.size(), 1u) << "the insertion's refusal box";
  }
  EXPECT_TRUE(seam->fileDialogs.empty());
  EXPECT_TRUE(logOfTheOpen.empty());
  ExpectPreviousKept();
}

INSTANTIATE_TEST_SUITE_P(AllWays, RefusedOpenTest,
                         ::testing::Combine(::testing::Values(Way::Dialog, Way::FileNameDblClick, Way::Drop,
                                                              Way::CommandLine),
                                            ::testing::Values(Busy::Held, Busy::InsertionRunning)),
                         [](const auto& info) {
                           return std::string(WayName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) == Busy::Held ? "_Held" : "_InsertionRunning");
                         });

TEST_F(OpenSaveTest, SaveAndSaveAsRefuseQuietlyWhileHeld) {
  OpenPrevious();
  SetMemoText("changed\r\n");
  form->fileDir->SetText(TempPath("old.sql"));
  {
    TForm1::DocumentHold hold(*form);
    tessaline::RunHandler([this] { form->btnOKClick(form->btnOK); });
    SaveAs();
  }
  EXPECT_TRUE(seam->log.empty());
  EXPECT_EQ(ReadFileBytes(TempPath("old.sql")), "select 1;\r\n");
}

// ---- saving back ---------------------------------------------------------------

TEST_F(OpenSaveTest, SaveWritesTheOpenedFileByteForByte) {
  OpenPrevious();
  const std::string text = "update t set a = '" + std::string(kGbkChinese) + "';\r\nlast line without break";
  SetMemoText(text);
  form->btnOK->Click();
  EXPECT_EQ(ReadFileBytes(TempPath("old.sql")), text);
  EXPECT_TRUE(seam->fileDialogs.empty());
  ExpectBoxes({Box("保存成功！", "提示", MB_OK | MB_ICONINFORMATION)});
  EXPECT_EQ(FilesIn(TempDir()), (std::vector<std::string>{"old.sql"}));
}

// A stray byte 26 inside the text is loaded as a character and saved back as
// it was: a 737-line file keeps its 737 lines (the end marker alone goes).
TEST_F(OpenSaveTest, AStrayCtrlZInsideTheTextIsSavedBackAsItWas) {
  std::string file;
  for (int i = 1; i <= 737; ++i) {
    file += "insert into t values(" + std::to_string(i) + (i == 272 ? ",'\x1A');\r\n" : ");\r\n");
  }
  const std::string path = TempPath("stray.sql");
  WriteFileBytes(path, file + "\x1A");
  Open(Way::Dialog, path);
  EXPECT_EQ(form->mFile->LineCount(), 737);
  EXPECT_EQ(form->mFile->Line(271), "insert into t values(272,'\x1A');");
  form->btnOK->Click();
  EXPECT_EQ(ReadFileBytes(path), file);
  ExpectBoxes({Box("保存成功！", "提示", MB_OK | MB_ICONINFORMATION)});
}

TEST_F(OpenSaveTest, SaveWithoutPathAsksForTxtOrSql) {
  SetMemoText("typed\r\n");
  form->btnOK->Click();  // cancelled
  ASSERT_EQ(seam->fileDialogs.size(), 1u);
  const tessaline::FileDialogRequest& r = seam->fileDialogs[0];
  EXPECT_EQ(r.kind, tessaline::FileDialogRequest::Kind::Save);
  EXPECT_EQ(r.owner, form);
  EXPECT_EQ(r.filter, "*.txt|*.txt|*.sql|*.sql");
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.defaultExt, "txt");
  EXPECT_EQ(r.fileName, "");
  EXPECT_TRUE(seam->messageBoxes.empty());
}

TEST_F(OpenSaveTest, SaveAsAsksForTxtSqlOrHtm) {
  SetMemoText("typed\r\n");
  SaveAs();  // cancelled
  ASSERT_EQ(seam->fileDialogs.size(), 1u);
  const tessaline::FileDialogRequest& r = seam->fileDialogs[0];
  EXPECT_EQ(r.kind, tessaline::FileDialogRequest::Kind::Save);
  EXPECT_EQ(r.filter, "*.txt|*.txt|*.sql|*.sql|*.htm|*.htm");
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.defaultExt, "txt");
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(FilesIn(TempDir()).empty());
}

// ---- chosen names and the file each command writes -------------------------------------

struct NameCase {
  const char* chosen;
  const char* saveWrites;    // btnOK: always a text file
  const char* saveAsWrites;  // N12
  bool saveAsHtml;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.chosen; }

const std::vector<NameCase> kNameCases = {
    {"a.txt", "a.txt", "a.txt", false},     {"a.TXT", "a.txt", "a.txt", false},
    {"a.Sql", "a.sql", "a.sql", false},     {"a.log", "a.txt", "a.txt", false},
    {"a", "a.txt", "a.txt", false},         {"a.htm", "a.txt", "a.htm", true},
    {"a.HTM", "a.txt", "a.htm", true},      {"a.html", "a.txt", "a.txt", false},
    {"b.c/a", "b.c/a.txt", "b.c/a.txt", false},  // a dot in a folder name only
};

// Markup characters stay out: how the page treats them is the export's own matter.
const std::string kDocument = "select " + std::string(kGbkChinese) + "\r\n\r\nend";
const std::string kDocumentHtml = "<html>\r\n<head><meta charset=\"gbk\"></head>\r\n<body>\r\nselect " + std::string(kGbkChinese) +
                                  "<br>\r\n<br>\r\nend<br>\r\n</body>\r\n</html>\r\n";

// The chosen names go to the folder out/; the export's temporary files to tmp/.
class ChosenNameFixture : public OpenSaveTest {
 protected:
  void SetUp() override {
    OpenSaveTest::SetUp();
    out_ = TempPath("out");
    std::filesystem::create_directories(out_ + "/b.c");
    // The export's temporary file goes to a folder of the test's own, to be seen going.
    std::filesystem::create_directory(TempPath("tmp"));
    tmpdir_.emplace("TMPDIR", TempPath("tmp"));
    SetMemoText(kDocument);
  }
  void TearDown() override {
    tmpdir_.reset();
    OpenSaveTest::TearDown();
  }
  std::string out_;
  std::optional<test_support::ScopedEnv> tmpdir_;
};

class ChosenNameTest : public ChosenNameFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ChosenNameTest, SaveWritesATextFile) {
  const NameCase& c = GetParam();
  seam->AnswerFileDialog(out_ + "/" + c.chosen);
  form->btnOK->Click();
  EXPECT_EQ(FilesIn(out_), (std::vector<std::string>{c.saveWrites}));
  EXPECT_EQ(ReadFileBytes(out_ + "/" + c.saveWrites), kDocument);
  ExpectBoxes({Box("保存成功！", "提示", MB_OK | MB_ICONINFORMATION)});
  EXPECT_EQ(form->fileDir->Text(), "");
}

TEST_P(ChosenNameTest, SaveAsWritesTextOrHtml) {
  const NameCase& c = GetParam();
  seam->AnswerFileDialog(out_ + "/" + c.chosen);
  SaveAs();
  EXPECT_EQ(FilesIn(out_), (std::vector<std::string>{c.saveAsWrites}));
  EXPECT_EQ(ReadFileBytes(out_ + "/" + c.saveAsWrites), c.saveAsHtml ? kDocumentHtml : kDocument);
  EXPECT_TRUE(FilesIn(TempPath("tmp")).empty());
  ExpectBoxes({Box("另存为成功！", "提示", MB_OK | MB_ICONINFORMATION)});
}

// The dialog keeps the text name of the last confirmed save as its name.
TEST_P(ChosenNameTest, NextDialogOffersTheTextName) {
  const NameCase& c = GetParam();
  seam->AnswerFileDialog(out_ + "/" + c.chosen);
  SaveAs();
  form->btnOK->Click();  // no path: the dialog again, cancelled
  ASSERT_EQ(seam->fileDialogs.size(), 2u);
  EXPECT_EQ(seam->fileDialogs[1].fileName, out_ + "/" + c.saveWrites);
}

INSTANTIATE_TEST_SUITE_P(Names, ChosenNameTest, ::testing::ValuesIn(kNameCases), [](const auto& info) {
  std::string name = info.param.chosen;
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

TEST_F(ChosenNameTest, HtmlExportLeavesAnExistingTextFileAlone) {
  WriteFileBytes(out_ + "/a.txt", "older text file");
  WriteFileBytes(out_ + "/a.htm", "an older page that is much longer than the new one will be ........");
  seam->AnswerFileDialog(out_ + "/a.htm");
  seam->messageBoxAnswers = {tessaline::IDYES};  // replace a.htm
  SaveAs();
  EXPECT_EQ(ReadFileBytes(out_ + "/a.txt"), "older text file");
  EXPECT_EQ(ReadFileBytes(out_ + "/a.htm"), kDocumentHtml);
}

// ---- a save under a chosen name over an existing file ---------------------------------

// The question comes once the extension rule has made the final name: the
// file asked about is the file written ("data.csv" writes data.txt), and a
// chosen name that is there while the final name is not asks nothing.
// 是 replaces the file whole; 否 writes nothing, reports nothing and leaves
// the document as it was (still unsaved: closing asks).
struct ReplaceCase {
  const char* name;
  enum { Save, SaveAs } command;
  const char* chosen;
  const char* existing;  // the file that is there before the save
  const char* written;   // the file the save writes (the question names it when it is `existing`)
  bool html;
};
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ReplaceCase> kReplaceCases = {
    {"SaveSameName", ReplaceCase::Save, "a.sql", "a.sql", "a.sql", false},
    {"SaveRewrittenExtension", ReplaceCase::Save, "data.csv", "data.txt", "data.txt", false},
    {"SaveAsRewrittenExtension", ReplaceCase::SaveAs, "data.csv", "data.txt", "data.txt", false},
    {"SaveAsUpperCase", ReplaceCase::SaveAs, "a.SQL", "a.sql", "a.sql", false},
    {"SaveAsPage", ReplaceCase::SaveAs, "a.HTM", "a.htm", "a.htm", true},
    {"ChosenNameThereFinalNameNot", ReplaceCase::SaveAs, "a.log", "a.log", "a.txt", false},
    {"PageBesideATextFile", ReplaceCase::SaveAs, "a.htm", "a.txt", "a.htm", true},
};

class ReplaceExistingTest : public ChosenNameFixture,
                            public ::testing::WithParamInterface<std::tuple<ReplaceCase, int>> {
 protected:
  void Run(const ReplaceCase& c, int answer) {
    seam->AnswerFileDialog(out_ + "/" + c.chosen);
    seam->messageBoxAnswers = {answer, tessaline::IDOK};
    if (c.command == ReplaceCase::Save) {
      form->btnOK->Click();
    } else {
      SaveAs();
    }
  }
};

TEST_P(ReplaceExistingTest, AsksAboutTheFinalNameAndWritesOnlyOnYes) {
  const auto& [c, answer] = GetParam();
  const std::string old(10000, 'o');  // longer than the document: a replacement is whole
  WriteFileBytes(out_ + "/" + c.existing, old);
  Run(c, answer);

  const bool asked = std::string(c.existing) == c.written;
  const bool writes = !asked || answer == tessaline::IDYES;
  const char* success = c.command == ReplaceCase::Save ? "保存成功！" : "另存为成功！";
  std::vector<tessaline::MessageBoxRequest> boxes;
  if (asked) {
    boxes.push_back(Box("", "确认另存为", tessaline::MB_YESNO | MB_ICONWARNING | tessaline::MB_DEFBUTTON2));
    boxes.back().text = std::string(c.written) + Cp(" 已存在。要替换它吗？");
  }
  if (writes) boxes.push_back(Box(success, "提示", MB_OK | MB_ICONINFORMATION));
  ExpectBoxes(boxes);
  EXPECT_TRUE(seam->errorReports.empty());

  const std::string written = out_ + "/" + c.written;
  if (writes) {
    EXPECT_EQ(ReadFileBytes(written), c.html ? kDocumentHtml : kDocument);
  } else {
    EXPECT_EQ(ReadFileBytes(written), old);
    EXPECT_EQ(FilesIn(out_), (std::vector<std::string>{c.existing}));
  }
  if (!asked) {
    EXPECT_EQ(ReadFileBytes(out_ + "/" + c.existing), old);
  }
  EXPECT_TRUE(FilesIn(TempPath("tmp")).empty());
  EXPECT_EQ(form->mFile->Text(), kDocument);
  EXPECT_EQ(form->fileDir->Text(), "");
  // Only a text file written under the name clears the changed mark.
  seam->messageBoxes.clear();
  seam->messageBoxAnswers = {tessaline::IDCANCEL};
  form->btnClose->Click();
  EXPECT_EQ(seam->messageBoxes.size(), writes && !c.html ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceExistingTest,
                         ::testing::Combine(::testing::ValuesIn(kReplaceCases),
                                            ::testing::Values(tessaline::IDYES, tessaline::IDNO)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == tessaline::IDYES ? "_Yes" : "_No");
                         });

// Save as names another file; the opened document stays the one that "保存内容" writes.
TEST_F(OpenSaveTest, SaveAsKeepsTheOpenedDocument) {
  OpenPrevious();
  SetMemoText("edited\r\n");
  seam->AnswerFileDialog(TempPath("copy.txt"));
  SaveAs();
  EXPECT_EQ(form->fileDir->Text(), TempPath("old.sql"));
  EXPECT_EQ(form->fileName->Text(), "old");
  form->btnOK->Click();
  EXPECT_EQ(ReadFileBytes(TempPath("old.sql")), "edited\r\n");
  EXPECT_EQ(ReadFileBytes(TempPath("copy.txt")), "edited\r\n");
}

// ---- a blank document is refused ----------------------------------------------------------

enum class SaveCommand { Save, SaveAs };
void PrintTo(SaveCommand c, std::ostream* os) { *os << (c == SaveCommand::Save ? "Save" : "SaveAs"); }

class BlankSaveTest : public OpenSaveTest,
                      public ::testing::WithParamInterface<std::tuple<SaveCommand, const char*>> {};

TEST_P(BlankSaveTest, RefusedWithWarningAndFocusOnTheMemo) {
  const auto& [command, text] = GetParam();
  ShowForm();
  form->fileDir->SetText(TempPath("target.txt"));
  SetMemoText(text);
  form->Edit2->SetFocus();
  const bool focusWorks = form->Edit2->Focused();
  seam->AnswerFileDialog(TempPath("chosen.txt"));
  if (command == SaveCommand::Save) {
    form->btnOK->Click();
  } else {
    SaveAs();
  }
  ExpectBoxes({Box("内容不能为空！", "注意", MB_OK | MB_ICONWARNING)});
  EXPECT_TRUE(seam->fileDialogs.empty());
  EXPECT_TRUE(FilesIn(TempDir()).empty());
  if (focusWorks) {
    EXPECT_TRUE(form->mFile->Focused());
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, BlankSaveTest,
                         ::testing::Combine(::testing::Values(SaveCommand::Save, SaveCommand::SaveAs),
                                            ::testing::Values("", " \r\n\t\r\n ")));

// ---- a save that fails --------------------------------------------------------------------

// The file cannot be replaced (a folder stands at the path): the error is
// reported, no success.
TEST_F(OpenSaveTest, FailedSaveReportsAndNeverSaysSuccess) {
  std::filesystem::create_directory(TempPath("folder.sql"));
  form->fileDir->SetText(TempPath("folder.sql"));
  SetMemoText("text\r\n");
  form->btnOK->Click();
  EXPECT_EQ(seam->errorReports.size(), 1u);
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(std::filesystem::is_directory(TempPath("folder.sql")));
  EXPECT_EQ(FilesIn(TempDir()), std::vector<std::string>{});
}

// A write that fails part way (here: the file-size limit) leaves the old file whole.
TEST_F(OpenSaveTest, FailedSaveLeavesTheOldFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file-size limit of a process to make a write fail part way";
#else
  OpenPrevious();
  SetMemoText(std::string(200000, 'n') + "\r\n");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  form->btnOK->Click();
  seam->AnswerFileDialog(TempPath("other.txt"));
  SaveAs();
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(seam->errorReports.size(), 2u);
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_EQ(ReadFileBytes(TempPath("old.sql")), "select 1;\r\n");
  EXPECT_EQ(FilesIn(TempDir()), (std::vector<std::string>{"old.sql"}));
#endif
}

TEST_F(ChosenNameTest, FailedHtmlExportRemovesItsTemporaryFile) {
  seam->AnswerFileDialog(out_ + "/missing/a.htm");
  SaveAs();
  EXPECT_EQ(seam->errorReports.size(), 1u);
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_TRUE(FilesIn(TempPath("tmp")).empty());
  EXPECT_TRUE(FilesIn(out_).empty());
}

}  // namespace
