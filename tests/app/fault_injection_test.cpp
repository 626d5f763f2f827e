// Saving and the HTML export when the system refuses the write, for every way
// of saving: back to the opened path, through the dialog, save as text, save
// as a page. Faults: a full disk (a file-size limit below the document's
// size), a target the user may not write (mode 444), a new file in a read-only
// folder, a folder standing at the target's name, a target in a folder that
// does not exist, a full disk while a file in a read-only folder is written in
// place, a loop of symbolic links and a pipe at the target's name; and for the
// save back to the opened path, the path turned elsewhere after the load: a
// symbolic link to a file the user may not write put in the file's place, the
// folder swapped for a link to another folder. In every case the error report names the file that could
// not be written and the system's reason, no success message appears, every
// file that was there stays byte for byte (the old target included, with its
// inode, mode, owner and links), and no temporary file is left beside the
// target, in the folder for temporary files or in the backup folder.
//
// And the load of a file larger than the load limit: refused before anything
// of it is read, with the limit in the text; the previous document stays.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/rtl.h"
#include "core/textfile.h"
#include "support/file_facts.h"
#include "support/permission_override.h"
#include "support/scoped_env.h"

namespace {

using tessaline::testing::AppFixture;
using tessaline::testing::Cp;

enum class Command { SaveToPath, SaveThroughDialog, SaveAsTxt, SaveAsHtm };
enum class Fault {
  DiskFull,
  ReadOnlyFile,
  ReadOnlyFolder,
  TargetIsFolder,
  MissingFolder,
  DiskFullInPlace,
  LinkLoop,
  Pipe,
  PlantedLink,
  FolderSwappedForLink,
};

const char* CommandName(Command c) {
  switch (c) {
    case Command::SaveToPath: return "SaveToPath";
    case Command::SaveThroughDialog: return "SaveThroughDialog";
    case Command::SaveAsTxt: return "SaveAsTxt";
    case Command::SaveAsHtm: return "SaveAsHtm";
  }
  return "";
}
const char* FaultName(Fault f) {
  switch (f) {
    case Fault::DiskFull: return "DiskFull";
    case Fault::ReadOnlyFile: return "ReadOnlyFile";
    case Fault::ReadOnlyFolder: return "ReadOnlyFolder";
    case Fault::DiskFullInPlace: return "DiskFullInPlace";
    case Fault::TargetIsFolder: return "TargetIsFolder";
    case Fault::MissingFolder: return "MissingFolder";
    case Fault::LinkLoop: return "LinkLoop";
    case Fault::Pipe: return "Pipe";
    case Fault::PlantedLink: return "PlantedLink";
    case Fault::FolderSwappedForLink: return "FolderSwappedForLink";
  }
  return "";
}
void PrintTo(Command c, std::ostream* os) { *os << CommandName(c); }
void PrintTo(Fault f, std::ostream* os) { *os << FaultName(f); }

// The name the dialog answers (none for a save to the opened path) and the file
// the command writes, inside the target folder.
struct Target {
  const char* chosen;
  const char* written;
};
Target TargetOf(Command c) {
  switch (c) {
    case Command::SaveToPath: return {"", "doc.sql"};
    case Command::SaveThroughDialog: return {"doc.SQL", "doc.sql"};
    case Command::SaveAsTxt: return {"doc", "doc.txt"};
    case Command::SaveAsHtm: return {"doc.htm", "doc.htm"};
  }
  return {"", ""};
}

// A soft file-size limit for the scope, with SIGXFSZ ignored so that a write
// past it fails with EFBIG, as on a full disk, instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    rlimit small = previous_;
    small.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (ok_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool ok_ = false;
};

// True when a new file can be made in `folder` by this thread now.
bool CanCreateIn(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// A document of 64 KB in GBK: larger than the file-size limit of the full disk.
std::string Document() {
  std::string text;
  const std::string line = "insert into t values(1,'" + Cp("中文") + "');  -- " + std::string(30, 'x') + "\r\n";
  while (text.size() < 64 * 1024) text += line;
  return text;
}

class FaultInjectionTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    out_ = TempPath("out");
    std::filesystem::create_directory(out_);
    // The export's temporary file goes to a folder of the test's own, to be seen going.
    tmp_ = TempPath("tmp");
    std::filesystem::create_directory(tmp_);
    tmpdir_.emplace("TMPDIR", tmp_);
    // Copies of old content go to a cache folder of the test's own.
    cache_ = TempPath("cache");
    std::filesystem::create_directory(cache_);
    cacheHome_.emplace("XDG_CACHE_HOME", cache_);
  }
  void TearDown() override {
    cacheHome_.reset();
    tmpdir_.reset();
    AppFixture::TearDown();
  }

  void SaveAs() { tessaline::RunHandler([this] { form->N12Click(form->N12); }); }

  // Every regular file below `dir` (hidden ones too) with its bytes.
  static std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code notAFile;  // a loop of links is none
      if (it->is_regular_file(notAFile)) {
        files[std::filesystem::relative(it->path(), dir).string()] = ReadFileBytes(it->path().string());
      }
    }
    return files;
  }

  std::string out_;
  std::string tmp_;
  std::optional<test_support::ScopedEnv> tmpdir_;
  std::string cache_;
  std::optional<test_support::ScopedEnv> cacheHome_;
};

using test_support::FactsIfFile;
using test_support::FileFacts;

class SaveFaultTest : public FaultInjectionTest,
                      public ::testing::WithParamInterface<std::tuple<Command, Fault>> {};

TEST_P(SaveFaultTest, ReportsKeepsEveryFileAndLeavesNoTemporaryFile) {
  const auto& [command, fault] = GetParam();
  const Target target = TargetOf(command);
  const std::string folder = fault == Fault::MissingFolder ? out_ + "/missing" : out_;
  const std::string written = folder + "/" + target.written;
  const std::string old = "the old file, shorter than the document\r\n";

  // The files that were there: the old target and, beside a page, a text file
  // of its name, which the export never touches.
  std::filesystem::create_directories(folder);
  if (fault != Fault::TargetIsFolder || command == Command::SaveToPath) WriteFileBytes(written, old);
  if (command == Command::SaveAsHtm) WriteFileBytes(folder + "/doc.txt", "a text file of the page's name\r\n");
  if (command == Command::SaveToPath) {
    seam->AnswerFileDialog(written);
    form->Buttonopentxt->Click();
    ASSERT_EQ(form->mFile->Text(), old);
    ASSERT_EQ(form->fileDir->Text(), written);
  }
  if (fault == Fault::TargetIsFolder) {
    std::filesystem::remove(written);
    std::filesystem::create_directory(written);
    WriteFileBytes(written + "/inside.txt", "inside the folder\r\n");
  }
  if (fault == Fault::MissingFolder) std::filesystem::remove_all(folder);
  if (fault == Fault::LinkLoop) {
    std::filesystem::remove(written);
    std::filesystem::create_symlink(target.written + std::string(".loop"), written);
    std::filesystem::create_symlink(target.written, written + ".loop");
  }
  if (fault == Fault::Pipe) {
    std::filesystem::remove(written);
    ASSERT_EQ(::mkfifo(written.c_str(), 0600), 0);
  }
  // A file the user may not write, outside the folder, and the ways of
  // turning the opened path towards it.
  const std::string secret = TempPath("secret/doc.sql");
  std::filesystem::create_directories(TempPath("secret"));
  WriteFileBytes(secret, "a file only its owner may write\r\n");
  std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (fault == Fault::PlantedLink) {
    std::filesystem::remove(written);
    std::filesystem::create_symlink(secret, written);
  }
  if (fault == Fault::FolderSwappedForLink) {
    std::filesystem::rename(folder, folder + ".moved");
    std::filesystem::create_symlink(TempPath("secret"), folder);
  }
  if (fault == Fault::ReadOnlyFolder) std::filesystem::remove(written);  // a new file, then
  if (fault == Fault::ReadOnlyFile) {
    std::filesystem::permissions(written, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  }
  const bool readOnlyFolder = fault == Fault::ReadOnlyFolder || fault == Fault::DiskFullInPlace;
  const bool asksAboutTheDeletion =
      command == Command::SaveToPath && (fault == Fault::ReadOnlyFolder || fault == Fault::MissingFolder);
  const std::string fileDir = form->fileDir->Text();
  const std::string fileName = form->fileName->Text();
  SetMemoText(Document());
  seam->log.clear();
  seam->fileDialogs.clear();
  seam->messageBoxes.clear();
  const std::map<std::string, std::string> before = Snapshot(out_);
  const std::optional<FileFacts> factsBefore = FactsIfFile(written);

  {
    std::optional<FileSizeLimit> limit;
    std::optional<test_support::AsOrdinaryUser> noOverride;
    if (fault == Fault::DiskFull) {
      limit.emplace(4096);
      ASSERT_TRUE(limit->Ok()) << "cannot set a file-size limit";
    }
    if (fault == Fault::DiskFullInPlace) {
      limit.emplace(4096);
      ASSERT_TRUE(limit->Ok()) << "cannot set a file-size limit";
    }
    if (fault == Fault::ReadOnlyFile) noOverride.emplace();
    if (readOnlyFolder) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
      noOverride.emplace();
      ASSERT_FALSE(CanCreateIn(folder)) << "the read-only folder still takes new files";
    }
    if (command != Command::SaveToPath) {
      seam->AnswerFileDialog(folder + "/" + target.chosen);
      seam->messageBoxAnswer = tessaline::IDYES;  // replace a file that is there
    }
    // The opened file itself is gone: the save asks before making it anew, and is told to.
    if (asksAboutTheDeletion) seam->messageBoxAnswers.push_back(tessaline::IDYES);
    if (command == Command::SaveToPath || command == Command::SaveThroughDialog) {
      form->btnOK->Click();
    } else {
      SaveAs();
    }
  }
  if (readOnlyFolder) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  }

  EXPECT_EQ(seam->fileDialogs.size(), command == Command::SaveToPath ? 0u : 1u);
  if (asksAboutTheDeletion) {
    ASSERT_EQ(seam->messageBoxes.size(), 1u) << "a success message after a failed write";
    EXPECT_EQ(seam->messageBoxes[0].text, Cp("文件已被删除，是否另存为新文件？"));
  } else {
    // The only box: the question whether to replace the file that is there.
    for (const tessaline::MessageBoxRequest& box : seam->messageBoxes) {
      EXPECT_EQ(box.text, tessaline::ExtractFileName(written) + Cp(" 已存在。要替换它吗？"))
          << "a success message after a failed write";
    }
  }
  ASSERT_EQ(seam->errorReports.size(), 1u);
  const std::string& report = seam->errorReports[0];
  // A page is made from the memo's text itself: the report names the file
  // that could not be written, the page included.
  EXPECT_NE(report.find("\"" + written + "\""), std::string::npos) << report;
  const bool linkInPlace =
      fault == Fault::PlantedLink || (fault == Fault::LinkLoop && command == Command::SaveToPath);
  const char* reason = fault == Fault::DiskFull || fault == Fault::DiskFullInPlace ? "File too large"
                       : fault == Fault::ReadOnlyFolder || fault == Fault::ReadOnlyFile ? "Permission denied"
                       : fault == Fault::TargetIsFolder ? "Is a directory"
                       : linkInPlace ? "A symbolic link stands in place of the file; nothing was written"
                       : fault == Fault::LinkLoop ? "Too many levels of symbolic links"
                       : fault == Fault::Pipe ? "Not a regular file"
                       : fault == Fault::FolderSwappedForLink
                           ? "Its folder is no longer the folder the file was opened from; nothing was written"
                           : "No such file or directory";
  EXPECT_NE(report.find(reason), std::string::npos) << report;

  EXPECT_EQ(Snapshot(out_), before) << "a file changed, went or was left behind beside the target";
  EXPECT_EQ(FactsIfFile(written), factsBefore) << "the old target changed its inode, owner, group, mode or links";
  if (fault == Fault::ReadOnlyFile) {
    EXPECT_EQ(factsBefore->mode, 0444u);
  }
  EXPECT_TRUE(Snapshot(cache_).empty()) << "a copy of old content was left in the backup folder";
  if (fault == Fault::TargetIsFolder) {
    EXPECT_TRUE(std::filesystem::is_directory(written));
  }
  if (fault == Fault::MissingFolder) {
    EXPECT_FALSE(FileExists(folder));
  }
  EXPECT_EQ(ReadFileBytes(secret), "a file only its owner may write\r\n");
  if (fault == Fault::LinkLoop || fault == Fault::PlantedLink) {
    EXPECT_TRUE(std::filesystem::is_symlink(written));
  }
  if (fault == Fault::Pipe) {
    EXPECT_TRUE(std::filesystem::is_fifo(written));
  }
  EXPECT_TRUE(Snapshot(tmp_).empty()) << "a temporary file was left in the folder for temporary files";
  EXPECT_EQ(form->fileDir->Text(), fileDir);
  EXPECT_EQ(form->fileName->Text(), fileName);
  EXPECT_EQ(form->mFile->Text(), Document());
}

INSTANTIATE_TEST_SUITE_P(
    AllCommands, SaveFaultTest,
    ::testing::Combine(::testing::Values(Command::SaveToPath, Command::SaveThroughDialog, Command::SaveAsTxt,
                                         Command::SaveAsHtm),
                       ::testing::Values(Fault::DiskFull, Fault::ReadOnlyFile, Fault::ReadOnlyFolder,
                                         Fault::TargetIsFolder, Fault::MissingFolder, Fault::DiskFullInPlace,
                                         Fault::LinkLoop, Fault::Pipe)),
    [](const auto& info) {
      return std::string(CommandName(std::get<0>(info.param))) + "_" + FaultName(std::get<1>(info.param));
    });

// A path that leads elsewhere since the load concerns the save back to it;
// a name chosen in the dialog is followed through its links, as it should be.
INSTANTIATE_TEST_SUITE_P(
    OpenedPath, SaveFaultTest,
    ::testing::Combine(::testing::Values(Command::SaveToPath),
                       ::testing::Values(Fault::PlantedLink, Fault::FolderSwappedForLink)),
    [](const auto& info) {
      return std::string(CommandName(std::get<0>(info.param))) + "_" + FaultName(std::get<1>(info.param));
    });

// ---- a file larger than the memory at hand -----------------------------------------

// Sets the memory a load may take for the scope.
class AvailableMemory {
 public:
  explicit AvailableMemory(std::uint64_t bytes) { tessaline::SetAvailableMemoryForTesting(bytes); }
  ~AvailableMemory() { tessaline::SetAvailableMemoryForTesting(std::nullopt); }
  AvailableMemory(const AvailableMemory&) = delete;
  AvailableMemory& operator=(const AvailableMemory&) = delete;
};

// The limit is the memory at hand, not a size: a sparse file of 600 MiB of
// zeros, larger than any fixed limit of old, is read (and refused for what
// it holds) when the memory can hold it, and refused for its size when not.
TEST_F(FaultInjectionTest, TheLimitIsTheMemoryAtHand) {
  const std::string path = TempPath("zeros.txt");
  WriteFileBytes(path, "");
  std::error_code error;
  std::filesystem::resize_file(path, std::uintmax_t{600} << 20, error);
  if (error) GTEST_SKIP() << "no sparse files here";
  {
    const AvailableMemory memory(std::uint64_t{1} << 30);
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
  }
  {
    const AvailableMemory memory(std::uint64_t{100} << 20);
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
  }
  EXPECT_EQ(seam->errorReports,
            (std::vector<std::string>{Cp("无法打开二进制文件：") + path,
                                      Cp("文件太大（600 MB），本机可用内存不足，无法打开。")}));
}

// Too large for the memory: refused with the size in the text; the previous
// document, its path and name and the insertion inputs stay. A file that
// fits: loaded.
TEST_F(FaultInjectionTest, AFileTooLargeForTheMemoryIsRefusedAndThePreviousDocumentStays) {
  WriteFileBytes(TempPath("old.sql"), "select 1;\r\n");
  seam->AnswerFileDialog(TempPath("old.sql"));
  form->Buttonopentxt->Click();
  ASSERT_EQ(form->mFile->Text(), "select 1;\r\n");
  form->ComboBox1->SetItems({"", "1", "2"});
  form->ComboBox1->SetText("2");
  form->ComboBox2->SetItemIndex(1);
  form->Edit1->SetText("q");

  const AvailableMemory memory(std::uint64_t{2} << 20);
  WriteFileBytes(TempPath("big.txt"), std::string(std::size_t{3} << 20, 'b') + "\n");
  WriteFileBytes(TempPath("fits.txt"), std::string(999, 'f') + "\n");

  // The hidden load button, from the path box: the box keeps the path it was given.
  form->fileDir->SetText(TempPath("big.txt"));
  tessaline::RunHandler([this] { form->btnOpenClick(form->btnOpen); });
  // The open dialog: the path and name boxes stay as well.
  form->fileDir->SetText(TempPath("old.sql"));
  seam->AnswerFileDialog(TempPath("big.txt"));
  form->Buttonopentxt->Click();

  const std::string refusal = Cp("文件太大（3 MB），本机可用内存不足，无法打开。");
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{refusal, refusal}));
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_EQ(form->mFile->Text(), "select 1;\r\n");
  EXPECT_EQ(form->fileDir->Text(), TempPath("old.sql"));
  EXPECT_EQ(form->fileName->Text(), "old");
  EXPECT_EQ(form->ComboBox1->Text(), "2");
  EXPECT_EQ(form->ComboBox2->ItemIndex(), 1);
  EXPECT_EQ(form->Edit1->Text(), "q");

  form->fileDir->SetText(TempPath("fits.txt"));
  tessaline::RunHandler([this] { form->btnOpenClick(form->btnOpen); });
  EXPECT_EQ(seam->errorReports.size(), 2u);
  EXPECT_EQ(form->mFile->Text(), std::string(999, 'f') + "\r\n");
}

}  // namespace
