// Saving a file that a rename would change: a writable file in a folder the
// user may not write, a file with a second hard link, a file of another owner
// (root only: made by root, saved without root's overrides), and a symbolic
// link in a read-only folder. The save writes the file in place: the success
// box, the new bytes in the same inode, owner, group, mode and links as
// before, the link still a link, no copy of the old content left behind, and
// the window's document and path boxes as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/rtl.h"
#include "support/file_facts.h"
#include "support/permission_override.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

enum class Situation { ReadOnlyFolder, HardLink, OtherOwner, SymlinkInReadOnlyFolder };
enum class Command { SaveToPath, SaveAsTxt };

const char* SituationName(Situation s) {
  switch (s) {
    case Situation::ReadOnlyFolder: return "ReadOnlyFolder";
    case Situation::HardLink: return "HardLink";
    case Situation::OtherOwner: return "OtherOwner";
    case Situation::SymlinkInReadOnlyFolder: return "SymlinkInReadOnlyFolder";
  }
  return "";
}
const char* CommandName(Command c) { return c == Command::SaveToPath ? "SaveToPath" : "SaveAsTxt"; }
void PrintTo(Situation s, std::ostream* os) { *os << SituationName(s); }
void PrintTo(Command c, std::ostream* os) { *os << CommandName(c); }

using test_support::FactsOf;
using test_support::FileFacts;

constexpr uid_t kStranger = 54321;  // an owner that no account of this machine has

class SaveInPlaceTest : public AppFixture,
                        public ::testing::WithParamInterface<std::tuple<Command, Situation>> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    cache_ = TempPath("cache");
    fs::create_directory(cache_);
    cacheHome_.emplace("XDG_CACHE_HOME", cache_);
  }
  void TearDown() override {
    cacheHome_.reset();
    AppFixture::TearDown();
  }

  std::string cache_;
  std::optional<test_support::ScopedEnv> cacheHome_;
};

TEST_P(SaveInPlaceTest, WritesTheFileInPlaceKeepingEverythingButItsContent) {
  const auto& [command, situation] = GetParam();
  if (situation == Situation::OtherOwner && ::geteuid() != 0) GTEST_SKIP() << "needs root to make another's file";
  const std::string folder = TempPath("folder");
  fs::create_directory(folder);
  const std::string file = folder + "/doc.sql";
  WriteFileBytes(file, "select 1;\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0640
  std::string path = file;  // what the user opens, or chooses in the dialog
  std::string partner;
  switch (situation) {
    case Situation::ReadOnlyFolder: break;
    case Situation::HardLink:
      partner = TempPath("twin.sql");
      ASSERT_EQ(::link(file.c_str(), partner.c_str()), 0);
      break;
    case Situation::OtherOwner:
      ASSERT_EQ(::chown(file.c_str(), kStranger, kStranger), 0);
      fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
      break;
    case Situation::SymlinkInReadOnlyFolder:
      path = TempPath("link.sql");
      fs::create_symlink(file, path);
      break;
  }
  const bool readOnlyFolder =
      situation == Situation::ReadOnlyFolder || situation == Situation::SymlinkInReadOnlyFolder;
  if (command == Command::SaveToPath) {
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
    ASSERT_EQ(form->mFile->Text(), "select 1;\r\n");
  }
  const std::string document = "select '" + Cp("中文") + "' from t;\r\nselect 2;";
  form->mFile->SetText(document);
  const std::string fileDir = form->fileDir->Text();
  const FileFacts before = FactsOf(file);
  seam->messageBoxes.clear();

  if (readOnlyFolder) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);  // 0500
  {
    const test_support::AsOrdinaryUser asAnyUser;
    if (command == Command::SaveToPath) {
      form->btnOK->Click();
    } else {
      seam->AnswerFileDialog(path);
      seam->messageBoxAnswers = {tessaline::IDYES};  // replace the file that is there
      tessaline::RunHandler([this] { form->N12Click(form->N12); });
    }
  }
  if (readOnlyFolder) fs::permissions(folder, fs::perms::owner_all);

  EXPECT_TRUE(seam->errorReports.empty()) << seam->errorReports.front();
  ASSERT_EQ(seam->messageBoxes.size(), command == Command::SaveToPath ? 1u : 2u);
  if (command == Command::SaveAsTxt) {
    EXPECT_EQ(seam->messageBoxes[0].text, tessaline::ExtractFileName(path) + Cp(" 已存在。要替换它吗？"));
  }
  EXPECT_EQ(seam->messageBoxes.back().text, Cp(command == Command::SaveToPath ? "保存成功！" : "另存为成功！"));
  EXPECT_EQ(ReadFileBytes(file), document);
  if (!partner.empty()) {
    EXPECT_EQ(ReadFileBytes(partner), document);
  }
  EXPECT_EQ(FactsOf(file), before);
  if (situation == Situation::SymlinkInReadOnlyFolder) {
    EXPECT_TRUE(fs::is_symlink(path));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"doc.sql"}) << "a temporary file was left beside the file";
  EXPECT_TRUE(fs::is_empty(cache_ + "/tessaline")) << "the copy of the old content was left";
  EXPECT_EQ(form->mFile->Text(), document);
  EXPECT_EQ(form->fileDir->Text(), fileDir);
}

INSTANTIATE_TEST_SUITE_P(Situations, SaveInPlaceTest,
                         ::testing::Combine(::testing::Values(Command::SaveToPath, Command::SaveAsTxt),
                                            ::testing::Values(Situation::ReadOnlyFolder, Situation::HardLink,
                                                              Situation::OtherOwner,
                                                              Situation::SymlinkInReadOnlyFolder)),
                         [](const auto& info) {
                           return std::string(CommandName(std::get<0>(info.param))) + "_" +
                                  SituationName(std::get<1>(info.param));
                         });

}  // namespace
