// "保存内容" back to the opened file when another program changed it since
// the load: a line appended, the file replaced by another editor's save (a
// new file renamed over it), the file deleted. The window asks first
// ("文件已被其他程序修改，是否覆盖？", 否 the default; for a deleted file
// "文件已被删除，是否另存为新文件？"); 是 writes the document, 否 writes nothing
// and keeps the document as unsaved work. A file nobody touched is saved
// without a question, also through a symbolic link, and after a save the
// next one asks nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

namespace fs = std::filesystem;
using tessaline::IDNO;
using tessaline::IDYES;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

constexpr const char* kChangedQuestion = "文件已被其他程序修改，是否覆盖？";
constexpr const char* kDeletedQuestion = "文件已被删除，是否另存为新文件？";
constexpr unsigned kChangedFlags = tessaline::MB_YESNO | tessaline::MB_ICONWARNING | tessaline::MB_DEFBUTTON2;
constexpr unsigned kDeletedFlags = tessaline::MB_YESNO | tessaline::MB_ICONWARNING | tessaline::MB_DEFBUTTON1;

const std::string kLoaded = "select 1;\r\n";
const std::string kDocument = "select 1;\r\nselect 2;\r\n";  // the user's edit

struct ChangeCase {
  const char* name;
  std::function<void(const std::string& path)> change;  // what another program does to the file
  const char* question;                                  // nullptr: none asked
  unsigned flags;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"Untouched", [](const std::string&) {}, nullptr, 0},
    {"LineAppended",
     [](const std::string& path) {
       std::ofstream(path, std::ios::binary | std::ios::app) << "-- another program's line\r\n";
     },
     kChangedQuestion, kChangedFlags},
    {"ReplacedByAnotherEditor",
     [](const std::string& path) {
       std::ofstream(path + ".swp", std::ios::binary) << "select 1; -- saved elsewhere\r\n";
       fs::rename(path + ".swp", path);
     },
     kChangedQuestion, kChangedFlags},
    {"Deleted", [](const std::string& path) { fs::remove(path); }, kDeletedQuestion, kDeletedFlags},
};

enum class Answer { Yes, No };
const char* AnswerName(Answer a) { return a == Answer::Yes ? "Yes" : "No"; }
void PrintTo(Answer a, std::ostream* os) { *os << AnswerName(a); }

class SaveChangedOnDiskTest : public AppFixture, public ::testing::WithParamInterface<std::tuple<ChangeCase, Answer>> {
 protected:
  // Opens doc.sql, holding kLoaded, and edits it into kDocument.
  std::string OpenAndEdit(const std::string& name = "doc.sql") {
    const std::string path = TempPath(name);
    if (!FileExists(path)) WriteFileBytes(path, kLoaded);
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
    EXPECT_EQ(form->mFile->Text(), kLoaded);
    form->mFile->SetSelStart(static_cast<int>(kLoaded.size()));
    form->mFile->ReplaceSel("select 2;\r\n", true);
    EXPECT_EQ(form->mFile->Text(), kDocument);
    seam->messageBoxes.clear();
    return path;
  }
  // True when closing now would ask about unsaved work (answered 取消: the window stays).
  bool ClosingAsks() {
    const std::size_t boxes = seam->messageBoxes.size();
    seam->messageBoxAnswers.push_back(tessaline::IDCANCEL);
    form->btnClose->Click();
    return seam->messageBoxes.size() > boxes && seam->messageBoxes.back().text == Cp("文档已修改，是否保存？");
  }
};

TEST_P(SaveChangedOnDiskTest, AsksAndWritesOnlyWhenTheUserAgrees) {
  const auto& [change, answer] = GetParam();
  const std::string path = OpenAndEdit();
  change.change(path);
  const std::optional<std::string> theirs = FileExists(path) ? std::optional(ReadFileBytes(path)) : std::nullopt;
  seam->messageBoxAnswers = {answer == Answer::Yes ? IDYES : IDNO, tessaline::IDOK};

  form->btnOK->Click();

  EXPECT_TRUE(seam->errorReports.empty()) << seam->errorReports.front();
  std::vector<std::string> boxes;
  for (const auto& box : seam->messageBoxes) boxes.push_back(box.text);
  const bool written = change.question == nullptr || answer == Answer::Yes;
  std::vector<std::string> expected;
  if (change.question != nullptr) expected.push_back(Cp(change.question));
  if (written) expected.push_back(Cp("保存成功！"));
  EXPECT_EQ(boxes, expected);
  if (change.question != nullptr) {
    EXPECT_EQ(seam->messageBoxes[0].owner, form);
    EXPECT_EQ(seam->messageBoxes[0].caption, Cp("注意"));
    EXPECT_EQ(seam->messageBoxes[0].flags, change.flags);
  }
  if (written) {
    EXPECT_EQ(ReadFileBytes(path), kDocument);
    // The file as this save left it is the one the next save compares with.
    seam->messageBoxes.clear();
    seam->messageBoxAnswers.clear();
    form->btnOK->Click();
    ASSERT_EQ(seam->messageBoxes.size(), 1u);
    EXPECT_EQ(seam->messageBoxes[0].text, Cp("保存成功！"));
    EXPECT_FALSE(ClosingAsks());
  } else {
    EXPECT_EQ(FileExists(path) ? std::optional(ReadFileBytes(path)) : std::nullopt, theirs);
    EXPECT_EQ(form->mFile->Text(), kDocument);
    EXPECT_TRUE(ClosingAsks()) << "the edit no longer counts as unsaved work";
  }
  EXPECT_EQ(form->fileDir->Text(), path);
}

INSTANTIATE_TEST_SUITE_P(Changes, SaveChangedOnDiskTest,
                         ::testing::Combine(::testing::ValuesIn(kChanges),
                                            ::testing::Values(Answer::Yes, Answer::No)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  AnswerName(std::get<1>(info.param));
                         });

class SaveBackTest : public SaveChangedOnDiskTest {};

// Closing with 是 goes through the same question: 否 there keeps the window.
TEST_F(SaveBackTest, ClosingWithYesAsksAboutTheOtherProgramsChangeToo) {
  const std::string path = OpenAndEdit();
  std::ofstream(path, std::ios::binary | std::ios::app) << "-- another program's line\r\n";
  const std::string theirs = ReadFileBytes(path);
  seam->messageBoxAnswers = {IDYES, IDNO};
  form->btnClose->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 2u);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp("文档已修改，是否保存？"));
  EXPECT_EQ(seam->messageBoxes[1].text, Cp(kChangedQuestion));
  EXPECT_TRUE(seam->terminates.empty()) << "closed without saving";
  EXPECT_EQ(ReadFileBytes(path), theirs);
}

// A file opened through a symbolic link: saved without a question, into the
// file the link leads to, the link kept.
TEST_F(SaveBackTest, ASaveThroughALinkAsksNothingAndKeepsTheLink) {
  fs::create_directory(TempPath("real"));
  WriteFileBytes(TempPath("real/doc.sql"), kLoaded);
  std::error_code linked;
  fs::create_symlink(TempPath("real/doc.sql"), TempPath("link.sql"), linked);
  // Wine makes no symbolic links (the Windows saves through links are tested
  // in the core's Windows suite, on links the host made).
  if (linked) GTEST_SKIP() << "no symbolic link here: " << linked.message();
  OpenAndEdit("link.sql");
  form->btnOK->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp("保存成功！"));
  EXPECT_TRUE(fs::is_symlink(TempPath("link.sql")));
  EXPECT_EQ(ReadFileBytes(TempPath("real/doc.sql")), kDocument);
}

// Save as over the opened file is this program's own change: the next save
// back asks nothing.
TEST_F(SaveBackTest, SaveAsOverTheOpenedFileIsNoOtherProgramsChange) {
  const std::string path = OpenAndEdit();
  seam->AnswerFileDialog(path);
  seam->messageBoxAnswers.push_back(tessaline::IDYES);  // replace the file that is there
  tessaline::RunHandler([this] { form->N12Click(form->N12); });
  ASSERT_EQ(ReadFileBytes(path), kDocument);
  seam->messageBoxes.clear();
  form->mFile->SetSelStart(0);
  form->mFile->ReplaceSel("-- ", true);
  form->btnOK->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp("保存成功！"));
  EXPECT_EQ(ReadFileBytes(path), "-- " + kDocument);
}

}  // namespace
