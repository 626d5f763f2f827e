// A save in place cut short by a kill, and what the next start finds of it:
// the copy of the old content and its record, made before the file is
// touched, list the save (FindInterruptedSaves) exactly when the file may
// have lost something; RestoreInterruptedSave puts the old content back,
// DiscardInterruptedSave lets it go. The backup folder is checked at every
// use (the user's own, no one else's way in, not a link), and a fresh private
// folder takes the copy where it is not. Each kill happens in a child
// process: at a step of the write (the test's hook), or by the system itself
// when the write passes a file-size limit.
#ifndef _WIN32  // processes, signals, POSIX owners and modes
#include "core/save_recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "core/rtl.h"
#include "core/textfile.h"
#include "support/environment.h"
#include "support/scoped_env.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kStranger = 54321;  // an owner that no account of this machine has

// The step at which the child's hook ends the child as a kill would.
InPlaceStep killAt = InPlaceStep::kRecorded;
void KillAtTheStep(InPlaceStep step) {
  if (step == killAt) raise(SIGKILL);
}

const std::string kOld = "the old content of the file, longer than the new one\n";
const std::string kNew = "the new content\n";

class SaveRecoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("save_recovery_test");
    ASSERT_FALSE(dir_.empty());
    cache_ = dir_ + "/cache";
    tmp_ = dir_ + "/tmp";
    fs::create_directory(cache_);
    fs::create_directory(tmp_);
    cacheHome_.emplace("XDG_CACHE_HOME", cache_);
    tmpdir_.emplace("TMPDIR", tmp_);
  }
  void TearDown() override {
    SetInPlaceStepHookForTesting(nullptr);
    cacheHome_.reset();
    tmpdir_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Every entry below `folder`, as paths relative to it.
  static std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
  }
  // A file that a save writes in place (it has a second name), holding kOld.
  std::string FileWrittenInPlace(const std::string& name) {
    const std::string file = Path(name);
    fs::create_directories(fs::path(file).parent_path());
    Write(file, kOld);
    EXPECT_EQ(link(file.c_str(), (file + ".second-name").c_str()), 0);
    return file;
  }
  // Runs `act` in a child process; returns the signal that ended it (0: none).
  static int InChild(const std::function<void()>& act) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        act();
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // Saves kNew over `file` in a child killed at `step`.
  static void SaveKilledAt(const std::string& file, InPlaceStep step) {
    killAt = step;
    const int signal = InChild([&] {
      SetInPlaceStepHookForTesting(&KillAtTheStep);
      WriteFileSafely(file, kNew);
    });
    ASSERT_EQ(signal, SIGKILL) << "the save was not cut short";
  }

  std::string dir_;
  std::string cache_;
  std::string tmp_;
  std::optional<test_support::ScopedEnv> cacheHome_;
  std::optional<test_support::ScopedEnv> tmpdir_;
};

// ---- a kill at each step of the write ---------------------------------------------

struct KillCase {
  const char* name;
  InPlaceStep step;
  std::string left;  // what the file holds after the kill
  bool listed;       // whether the next start offers the old content
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }


class KilledSaveTest : public SaveRecoveryTest, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledSaveTest, TheNextStartFindsWhatMayBeLost) {
  const std::string file = FileWrittenInPlace("folder/doc.sql");
  const ino_t inode = Inode(file);
  SaveKilledAt(file, GetParam().step);
  EXPECT_EQ(Read(file), GetParam().left);

  const std::vector<InterruptedSave> found = FindInterruptedSaves();
  if (!GetParam().listed) {
    // Nothing was lost: the file holds its old content or all of the new one.
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(Entries(cache_ + "/tessaline").empty()) << "the copy or its record was left";
    return;
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].target, fs::canonical(file).string());
  EXPECT_EQ(Read(found[0].copy), kOld);
  EXPECT_EQ(found[0].record, found[0].copy + ".saving");
  EXPECT_EQ(ExtractFilePath(found[0].copy), cache_ + "/tessaline/");
  EXPECT_EQ(FindInterruptedSaves(), found) << "finding is not repeatable";

  RestoreInterruptedSave(found[0]);
  EXPECT_EQ(Read(file), kOld);
  EXPECT_EQ(Read(file + ".second-name"), kOld);
  EXPECT_EQ(Inode(file), inode);
  EXPECT_TRUE(FindInterruptedSaves().empty());
  EXPECT_TRUE(Entries(cache_ + "/tessaline").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledSaveTest,
    testing::Values(KillCase{"BeforeTheWrite", InPlaceStep::kRecorded, kOld, false},
                    // The new start and the old end: only the copy has the old content.
                    KillCase{"BetweenTheWriteAndTheCut", InPlaceStep::kWritten, kNew + kOld.substr(kNew.size()), true},
                    KillCase{"BeforeTheFlush", InPlaceStep::kTruncated, kNew, false},
                    KillCase{"BeforeTheCopyWentAway", InPlaceStep::kSynced, kNew, false}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// The system itself ends the save part way: past a file-size limit it sends
// SIGXFSZ, whose default is to end the process, in the middle of the write.
TEST_F(SaveRecoveryTest, AKillInTheMiddleOfTheWriteIsFoundAndUndone) {
  const std::string file = FileWrittenInPlace("doc.sql");
  const std::string big(1 << 20, 'n');
  const int signal = InChild([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    WriteFileSafely(file, big);
  });
  ASSERT_EQ(signal, SIGXFSZ);
  EXPECT_EQ(Read(file), big.substr(0, 64 * 1024));
  const std::vector<InterruptedSave> found = FindInterruptedSaves();
  ASSERT_EQ(found.size(), 1u);
  RestoreInterruptedSave(found[0]);
  EXPECT_EQ(Read(file), kOld);
  EXPECT_TRUE(Entries(cache_ + "/tessaline").empty());
}

// Two files of one name in two folders, both cut short: two copies, each
// put back into its own file.
TEST_F(SaveRecoveryTest, CopiesOfTwoFilesOfOneNameNeverShareAName) {
  const std::string first = FileWrittenInPlace("a/doc.sql");
  const std::string second = FileWrittenInPlace("b/doc.sql");
  Write(second, "the other file's old content\n");
  SaveKilledAt(first, InPlaceStep::kWritten);
  SaveKilledAt(second, InPlaceStep::kWritten);
  std::vector<InterruptedSave> found = FindInterruptedSaves();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].copy, found[1].copy);
  for (const InterruptedSave& save : found) {
    EXPECT_EQ(ExtractFileName(save.copy).rfind("doc.sql.", 0), 0u) << save.copy;
    RestoreInterruptedSave(save);
  }
  EXPECT_EQ(Read(first), kOld);
  EXPECT_EQ(Read(second), "the other file's old content\n");
  // A name tells of its file: the same path gives the same start, another path another.
  EXPECT_EQ(BackupCopyPrefix(fs::canonical(first).string()), BackupCopyPrefix(fs::canonical(first).string()));
  EXPECT_NE(BackupCopyPrefix(fs::canonical(first).string()), BackupCopyPrefix(fs::canonical(second).string()));
}

TEST_F(SaveRecoveryTest, DiscardLetsTheOldContentGo) {
  const std::string file = FileWrittenInPlace("doc.sql");
  SaveKilledAt(file, InPlaceStep::kWritten);
  const std::vector<InterruptedSave> found = FindInterruptedSaves();
  ASSERT_EQ(found.size(), 1u);
  DiscardInterruptedSave(found[0]);
  EXPECT_FALSE(fs::exists(found[0].copy));
  EXPECT_FALSE(fs::exists(found[0].record));
  EXPECT_TRUE(FindInterruptedSaves().empty());
  EXPECT_EQ(Read(file), kNew + kOld.substr(kNew.size()));  // the file itself is left as it is
}

// Another file in the target's place since: the old content would replace a
// file that is not the one saved, so nothing is written and the copy stays.
// A deleted target is made anew with the old content.
TEST_F(SaveRecoveryTest, RestoreWritesOnlyTheFileThatWasSaved) {
  const std::string file = FileWrittenInPlace("doc.sql");
  SaveKilledAt(file, InPlaceStep::kWritten);
  Write(file + ".newer", "saved by another program since\n");
  fs::rename(file + ".newer", file);
  std::vector<InterruptedSave> found = FindInterruptedSaves();
  ASSERT_EQ(found.size(), 1u);
  try {
    RestoreInterruptedSave(found[0]);
    ADD_FAILURE() << "restored over another file";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("\"" + found[0].copy + "\""), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Read(file), "saved by another program since\n");
  EXPECT_EQ(FindInterruptedSaves(), found);

  fs::remove(file);
  RestoreInterruptedSave(found[0]);
  EXPECT_EQ(Read(file), kOld);
  EXPECT_TRUE(FindInterruptedSaves().empty());
}

// ---- the backup folder --------------------------------------------------------------

struct FolderCase {
  const char* name;
  // Makes cache/tessaline unfit for copies; `dir` holds a folder "elsewhere".
  std::function<void(const std::string& own, const std::string& dir)> spoil;
  bool needsRoot;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }


class BackupFolderTest : public SaveRecoveryTest, public testing::WithParamInterface<FolderCase> {};

// The copy goes to a fresh private folder instead; the unfit folder gets
// nothing, the fresh one goes after the save, and a save cut short there is
// found at the next start all the same.
TEST_P(BackupFolderTest, AnUnfitFolderIsNeverUsed) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const std::string own = cache_ + "/tessaline";
  fs::create_directory(Path("elsewhere"));
  chmod(Path("elsewhere").c_str(), 0700);
  GetParam().spoil(own, dir_);
  const std::set<std::string> before = Entries(cache_);

  static std::vector<std::string> seen;  // what the folder for temporary files held during the write
  seen.clear();
  SetInPlaceStepHookForTesting([](InPlaceStep step) {
    if (step != InPlaceStep::kRecorded) return;
    for (const auto& entry : fs::recursive_directory_iterator(test_support::GetEnv("TMPDIR").value())) {
      struct stat st {};
      stat(entry.path().c_str(), &st);
      const std::string mode = S_ISDIR(st.st_mode) ? " " + std::to_string(st.st_mode & 0777) : "";
      seen.push_back(entry.path().filename().string() + mode);
    }
  });
  const std::string file = FileWrittenInPlace("doc.sql");
  WriteFileSafely(file, kNew);
  SetInPlaceStepHookForTesting(nullptr);
  EXPECT_EQ(Read(file), kNew);
  ASSERT_EQ(seen.size(), 3u) << "the fresh folder, the copy and its record";
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen[0].rfind("doc.sql.", 0), 0u);
  EXPECT_EQ(seen[2].rfind("tessaline-", 0), 0u);
  EXPECT_EQ(seen[2].substr(seen[2].size() - 4), " 448");  // 0700
  EXPECT_TRUE(Entries(tmp_).empty()) << "the fresh folder was left";
  EXPECT_EQ(Entries(cache_), before) << "the unfit folder was used";
  EXPECT_TRUE(Entries(Path("elsewhere")).empty()) << "a link was followed";

  Write(file, kOld);
  SaveKilledAt(file, InPlaceStep::kWritten);
  const std::vector<InterruptedSave> found = FindInterruptedSaves();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].copy.rfind(tmp_ + "/tessaline-", 0), 0u) << found[0].copy;
  RestoreInterruptedSave(found[0]);
  EXPECT_EQ(Read(file), kOld);
  EXPECT_TRUE(Entries(tmp_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Unfit, BackupFolderTest,
    testing::Values(
        FolderCase{"AnotherUsers",
                   [](const std::string& own, const std::string&) {
                     fs::create_directory(own);
                     chmod(own.c_str(), 0700);
                     ASSERT_EQ(chown(own.c_str(), kStranger, kStranger), 0);
                   },
                   true},
        FolderCase{"OpenToOthers",
                   [](const std::string& own, const std::string&) {
                     fs::create_directory(own);
                     chmod(own.c_str(), 0755);
                   },
                   false},
        FolderCase{"ALinkToAnotherFolder",
                   [](const std::string& own, const std::string& dir) { fs::create_symlink(dir + "/elsewhere", own); },
                   false},
        FolderCase{"AFile", [](const std::string& own, const std::string&) { std::ofstream(own) << "x"; }, false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// Records in a folder that others may enter are not to be trusted: not offered.
TEST_F(SaveRecoveryTest, RecordsInAFolderOthersMayEnterAreNotOffered) {
  const std::string file = FileWrittenInPlace("doc.sql");
  SaveKilledAt(file, InPlaceStep::kWritten);
  ASSERT_EQ(FindInterruptedSaves().size(), 1u);
  chmod((cache_ + "/tessaline").c_str(), 0777);
  EXPECT_TRUE(FindInterruptedSaves().empty());
  EXPECT_EQ(Entries(cache_ + "/tessaline").size(), 2u) << "the copy and the record stay";
}

// ---- records ---------------------------------------------------------------------------

TEST(SaveRecordTest, ARecordReadsBackAsItWasWritten) {
  SaveRecord record;
  record.target.resolvedPath = "/home/u/a folder/doc\nwith a break.sql";
  record.target.device = 2049;
  record.target.file = 1234567890123ull;
  record.target.folderDevice = 2049;
  record.target.folderFile = 42;
  record.target.size = 54;
  record.target.modified = 1700000000123456789;
  record.newSize = 16;
  record.newChecksum = 0xFFFFFFFFFFFFFFFFull;
  const std::string text = FormatSaveRecord(record);
  SaveRecord read;
  ASSERT_TRUE(ParseSaveRecord(text, read));
  EXPECT_EQ(read, record);
  // Anything short of a whole record is no record.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_FALSE(ParseSaveRecord(text.substr(0, cut), read)) << cut;
  }
  EXPECT_FALSE(ParseSaveRecord(text + "x", read));
  std::string wrongLength = text;
  wrongLength.replace(wrongLength.find("target ") + 7, 2, "99");
  EXPECT_FALSE(ParseSaveRecord(wrongLength, read));
}

TEST(SaveRecordTest, TheChecksumCoversEveryByteInOrder) {
  const std::array<std::string_view, 3> pieces{"ab", "", "c"};
  EXPECT_EQ(ChecksumOf(pieces), ChecksumOf(std::array<std::string_view, 1>{"abc"}));
  // However a content is cut into pieces, eight bytes a step or not.
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 50);
  const std::string_view whole(text);
  const std::uint64_t expected = ChecksumOf(std::array<std::string_view, 1>{whole});
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    for (std::size_t second = cut; second <= std::min(text.size(), cut + 9); ++second) {
      const std::array<std::string_view, 3> three{whole.substr(0, cut), whole.substr(cut, second - cut),
                                                  whole.substr(second)};
      ASSERT_EQ(ChecksumOf(three), expected) << cut << " " << second;
    }
  }
  // Each byte counts, the last ones and the length too.
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] ^= 1;
    EXPECT_NE(ChecksumOf(std::array<std::string_view, 1>{changed}), expected) << at;
  }
  EXPECT_NE(ChecksumOf(std::array<std::string_view, 1>{std::string_view("\0", 1)}),
            ChecksumOf(std::array<std::string_view, 1>{std::string_view("\0\0", 2)}));
  EXPECT_NE(ChecksumOf(std::array<std::string_view, 1>{"abc"}), ChecksumOf(std::array<std::string_view, 1>{"acb"}));
  EXPECT_NE(ChecksumOf(std::array<std::string_view, 1>{"abc"}),
            ChecksumOf(std::array<std::string_view, 1>{std::string_view("abc\0", 4)}));
}

}  // namespace
}  // namespace tessaline
#endif
