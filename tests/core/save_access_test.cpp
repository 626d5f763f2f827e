// Who may read a file after a save: the file that replaces the old one by a
// rename takes exactly the old file's access list (none when it had none,
// whatever its folder's default list gives a new file), its user extended
// attributes and its set-user-id and set-group-id bits; a new file gets what
// the system gives any new file of its folder. Checked with the system's own
// tools and by another user's attempt to read (a child process as nobody).
#ifndef _WIN32  // POSIX access lists, attributes and modes
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/textfile.h"
#include "support/environment.h"
#include "support/file_facts.h"
#include "support/permission_override.h"
#include "support/scoped_env.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// True when the user `uid` (group `uid` too, no other groups) may open `path` for reading.
bool ReadableBy(uid_t uid, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    const int fd = open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not become user " << uid;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The output of a command, and whether it succeeded.
bool RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return status == 0;
}

bool HasAccessListAttribute(const std::string& path) {
  return getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class SaveAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("save_access_test");
    ASSERT_FALSE(dir_.empty());
    chmod(dir_.c_str(), 0755);  // others may look in: the access of the files decides
    cache_ = dir_ + "/cache";
    fs::create_directory(cache_);
    cacheHome_.emplace("XDG_CACHE_HOME", cache_);
  }
  void TearDown() override {
    cacheHome_.reset();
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
  // A folder whose default access list lets nobody read every new file in it.
  std::string FolderReadableByNobody() {
    const std::string folder = Path("shared");
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    if (!RunCommand("setfacl -d -m u:nobody:r '" + folder + "'")) return "";
    return folder;
  }

  std::string dir_;
  std::string cache_;
  std::optional<test_support::ScopedEnv> cacheHome_;
};

// A private file (0640, no access list) in a folder whose default list lets
// another user read new files stays private: the temporary file's inherited
// list is taken off before it is written and given the file's name.
TEST_F(SaveAccessTest, APrivateFileStaysPrivateInAFolderWithADefaultAccessList) {
  const std::string folder = Path("shared");
  fs::create_directory(folder);
  const std::string file = folder + "/private.txt";
  Write(file, "private\n");
  chmod(file.c_str(), 0640);
  if (!RunCommand("setfacl -d -m u:nobody:r '" + folder + "'")) GTEST_SKIP() << "no setfacl, or no access lists here";
  ASSERT_FALSE(HasAccessListAttribute(file));
  const auto before = test_support::FactsOf(file);

  WriteFileSafely(file, "private, saved\n");

  EXPECT_EQ(Read(file), "private, saved\n");
  EXPECT_NE(test_support::FactsOf(file).inode, before.inode) << "not replaced by the rename";
  EXPECT_FALSE(HasAccessListAttribute(file));
  EXPECT_EQ(ModeOf(file), 0640u);
  std::string acl;
  ASSERT_TRUE(RunCommand("getfacl -c '" + file + "'", &acl));
  EXPECT_EQ(acl.find("user:nobody"), std::string::npos) << acl;
  if (geteuid() == 0) {
    EXPECT_FALSE(ReadableBy(kNobody, file));
  }
}

// A new file gets what the folder asks of every new file: here its default
// list, as a file made by any other program would.
TEST_F(SaveAccessTest, ANewFileGetsWhatItsFolderGivesNewFiles) {
  const std::string folder = FolderReadableByNobody();
  if (folder.empty()) GTEST_SKIP() << "no setfacl, or no access lists here";
  const mode_t mask = umask(077);  // the default list, not the umask, decides in such a folder
  WriteFileSafely(folder + "/new.txt", "new\n");
  Write(folder + "/by-another-program.txt", "made otherwise\n");
  umask(mask);
  std::string ours, theirs;
  ASSERT_TRUE(RunCommand("getfacl -c '" + folder + "/new.txt'", &ours));
  ASSERT_TRUE(RunCommand("getfacl -c '" + folder + "/by-another-program.txt'", &theirs));
  EXPECT_NE(ours.find("user:nobody:r--"), std::string::npos) << ours;
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(ModeOf(folder + "/new.txt"), ModeOf(folder + "/by-another-program.txt"));
}

// A file with a list of its own keeps exactly that list (it is written in place).
TEST_F(SaveAccessTest, AFileWithItsOwnAccessListKeepsExactlyIt) {
  const std::string folder = FolderReadableByNobody();
  if (folder.empty()) GTEST_SKIP() << "no setfacl, or no access lists here";
  const std::string file = folder + "/listed.txt";
  Write(file, "old\n");
  ASSERT_TRUE(RunCommand("setfacl -b '" + file + "' && setfacl -m u:daemon:rw '" + file + "' && chmod 0640 '" + file +
                         "'"));
  std::string before, after;
  ASSERT_TRUE(RunCommand("getfacl -c '" + file + "'", &before));
  WriteFileSafely(file, "new\n");
  ASSERT_TRUE(RunCommand("getfacl -c '" + file + "'", &after));
  EXPECT_EQ(Read(file), "new\n");
  EXPECT_EQ(after, before);
  EXPECT_EQ(after.find("user:nobody"), std::string::npos) << after;
}

// The set-user-id and set-group-id bits survive a save by a user without
// the system's right to keep them through a write; by the rename and in place.
TEST_F(SaveAccessTest, SetIdBitsSurviveTheSave) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "by rename");
    const std::string file = Path(inPlace ? "linked-tool" : "tool");
    Write(file, "#!/bin/sh\necho old\n");
    chmod(file.c_str(), 06755);
    if (inPlace) {
      ASSERT_EQ(link(file.c_str(), Path("second-name").c_str()), 0);  // a hard link: written in place
    }
    ASSERT_EQ(ModeOf(file), 06755u);
    {
      const test_support::AsOrdinaryUser asAnyUser;
      WriteFileSafely(file, "#!/bin/sh\necho new\n");
    }
    EXPECT_EQ(Read(file), "#!/bin/sh\necho new\n");
    EXPECT_EQ(ModeOf(file), 06755u);
  }
}

// The user's own extended attributes come along with the rename.
TEST_F(SaveAccessTest, UserAttributesSurviveTheRename) {
  const std::string file = Path("tagged.txt");
  Write(file, "old\n");
  const std::string tag = "a tag of the user's";
  if (setxattr(file.c_str(), "user.origin", tag.data(), tag.size(), 0) != 0) {
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  }
  setxattr(file.c_str(), "user.empty", "", 0, 0);
  const auto before = test_support::FactsOf(file);
  WriteFileSafely(file, "new\n");
  EXPECT_NE(test_support::FactsOf(file).inode, before.inode) << "not replaced by the rename";
  char value[64] = {};
  EXPECT_EQ(getxattr(file.c_str(), "user.origin", value, sizeof value), static_cast<ssize_t>(tag.size()));
  EXPECT_EQ(std::string(value, tag.size()), tag);
  EXPECT_EQ(getxattr(file.c_str(), "user.empty", value, sizeof value), 0);
}

}  // namespace
}  // namespace tessaline
#endif
