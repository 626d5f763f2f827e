// The file a document was loaded from is the file its save writes: the
// identity the load keeps, what CheckLoadedFile finds at the file's place
// later (the same file, changed, replaced, gone), and WriteLoadedFile, which
// writes only what the user agreed to and never through a symbolic link or a
// folder that took the place of the loaded ones.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "core/file_encoding.h"
#include "core/rtl.h"
#include "core/textfile.h"
#include "support/environment.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

class LoadedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("loaded_file_test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

 public:
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
 protected:
  // Loads `path` as a document; returns the identity the load keeps.
  static FileIdentity Load(const std::string& path) { return LoadDocument(path).file; }

  std::string dir_;
};

TEST_F(LoadedFileTest, TheLoadKeepsTheFilesIdentity) {
  Write(Path("doc.sql"), "select 1;\r\n");
  const FileIdentity loaded = Load(Path("doc.sql"));
  ASSERT_TRUE(loaded.Known());
  EXPECT_EQ(loaded.path, Path("doc.sql"));
  EXPECT_EQ(ExtractFileName(loaded.resolvedPath), "doc.sql");
  EXPECT_EQ(loaded.size, 11u);
  EXPECT_NE(loaded.file, 0u);
  EXPECT_NE(loaded.folderFile, 0u);
  EXPECT_EQ(CheckLoadedFile(loaded), LoadedFileState::kUnchanged);
  // A load without asking keeps nothing.
  EXPECT_EQ(ReadWholeFile(Path("doc.sql")), "select 1;\r\n");
}

// What another program may have done to the file since the load, what the
// check finds, and what a save agreed to each degree writes.
struct ChangeCase {
  const char* name;
  std::function<void(LoadedFileTest&, const std::string&)> change;
  LoadedFileState state;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }


class LoadedFileChangeTest : public LoadedFileTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(LoadedFileChangeTest, TheCheckTellsAndOnlyAnAgreedSaveWrites) {
  const std::string path = Path("doc.sql");
  Write(path, "line 1\r\n");
  const FileIdentity loaded = Load(path);
  GetParam().change(*this, path);
  const std::string after = fs::exists(path) ? Read(path) : "(none)";
  ASSERT_EQ(CheckLoadedFile(loaded), GetParam().state);

  // Agreed to less than was found: nothing is written.
  for (const LoadedFileState agreed : {LoadedFileState::kUnchanged, LoadedFileState::kChanged,
                                       LoadedFileState::kReplaced, LoadedFileState::kMissing}) {
    const bool covers = agreed == GetParam().state ||
                        (agreed != LoadedFileState::kMissing && GetParam().state != LoadedFileState::kMissing &&
                         static_cast<int>(GetParam().state) < static_cast<int>(agreed));
    if (covers) continue;
    SCOPED_TRACE(static_cast<int>(agreed));
    EXPECT_THROW(WriteLoadedFile(loaded, agreed, "document\r\n"), EFCreateError);
    EXPECT_EQ(fs::exists(path) ? Read(path) : "(none)", after);
  }
  // Agreed to what was found: the document is written, and its identity
  // is the one a next save compares with.
  const FileIdentity written = WriteLoadedFile(loaded, GetParam().state, "document\r\n");
  EXPECT_EQ(Read(path), "document\r\n");
  EXPECT_EQ(written.path, loaded.path);
  EXPECT_EQ(written.resolvedPath, loaded.resolvedPath);
  EXPECT_EQ(written.size, 10u);
  EXPECT_EQ(CheckLoadedFile(written), LoadedFileState::kUnchanged);
}

INSTANTIATE_TEST_SUITE_P(
    All, LoadedFileChangeTest,
    testing::Values(ChangeCase{"Unchanged", [](LoadedFileTest&, const std::string&) {}, LoadedFileState::kUnchanged},
                    ChangeCase{"LineAppended",
                               [](LoadedFileTest& t, const std::string& path) { t.Append(path, "line 2\r\n"); },
                               LoadedFileState::kChanged},
                    // Another editor's save: a new file renamed over the old one.
                    ChangeCase{"ReplacedByRename",
                               [](LoadedFileTest& t, const std::string& path) {
                                 t.Write(path + ".new", "line 1\r\n");
                                 fs::rename(path + ".new", path);
                               },
                               LoadedFileState::kReplaced},
                    ChangeCase{"Deleted", [](LoadedFileTest&, const std::string& path) { fs::remove(path); },
                               LoadedFileState::kMissing}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// A folder in the file's place: refused, as a save over a folder always is.
TEST_F(LoadedFileTest, AFolderInTheFilesPlaceIsRefused) {
  const std::string path = Path("doc.sql");
  Write(path, "old\r\n");
  const FileIdentity loaded = Load(path);
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_THROW(CheckLoadedFile(loaded), EFCreateError);
  EXPECT_THROW(WriteLoadedFile(loaded, LoadedFileState::kReplaced, "new"), EFCreateError);
  EXPECT_TRUE(fs::is_directory(path));
}

#ifndef _WIN32  // symbolic links, folders renamed under an open file

// Every way the path can be made to lead elsewhere after the load: the check
// refuses with a reason, and no agreement makes the save write anything, in
// particular not the file the path leads to now.
struct RedirectCase {
  const char* name;
  // Turns `dir`/top/folder/doc.sql towards the file `dir`/elsewhere/folder/doc.sql.
  std::function<void(const std::string& dir)> redirect;
  const char* reason;
  const char* reached;  // where that file is afterwards, in `dir`
};
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }


class RedirectedPathTest : public LoadedFileTest, public testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectedPathTest, IsRefusedAndNothingIsWritten) {
  fs::create_directories(Path("top/folder"));
  fs::create_directories(Path("elsewhere/folder"));
  const std::string path = Path("top/folder/doc.sql");
  Write(path, "the user's file\r\n");
  const std::string protectedText = "a file the user may not write\r\n";
  Write(Path("elsewhere/folder/doc.sql"), protectedText);
  chmod(Path("elsewhere/folder/doc.sql").c_str(), 0600);
  const FileIdentity loaded = Load(path);
  GetParam().redirect(dir_);
  ASSERT_EQ(Read(path), protectedText) << "the path does not lead to the other file";

  std::string error;
  try {
    CheckLoadedFile(loaded);
  } catch (const EFCreateError& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "Cannot create file \"" + path + "\". " + GetParam().reason);
  for (const LoadedFileState agreed : {LoadedFileState::kUnchanged, LoadedFileState::kChanged,
                                       LoadedFileState::kReplaced, LoadedFileState::kMissing}) {
    EXPECT_THROW(WriteLoadedFile(loaded, agreed, "the document\r\n"), EFCreateError);
  }
  EXPECT_EQ(Read(Path(GetParam().reached)), protectedText);
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary file was left: " << entry.path();
  }
}

constexpr const char* kLinkReason = "A symbolic link stands in place of the file; nothing was written";
constexpr const char* kFolderReason =
    "Its folder is no longer the folder the file was opened from; nothing was written";

INSTANTIATE_TEST_SUITE_P(
    All, RedirectedPathTest,
    testing::Values(
        // The file's owner puts a link to a file they may not write in its place.
        RedirectCase{"LinkPlantedAtTheName",
                     [](const std::string& dir) {
                       fs::remove(dir + "/top/folder/doc.sql");
                       fs::create_symlink(dir + "/elsewhere/folder/doc.sql", dir + "/top/folder/doc.sql");
                     },
                     kLinkReason, "elsewhere/folder/doc.sql"},
        RedirectCase{"FolderSwappedForALink",
                     [](const std::string& dir) {
                       fs::rename(dir + "/top/folder", dir + "/top/moved");
                       fs::create_symlink(dir + "/elsewhere/folder", dir + "/top/folder");
                     },
                     kFolderReason, "elsewhere/folder/doc.sql"},
        RedirectCase{"FolderSwappedForAnotherFolder",
                     [](const std::string& dir) {
                       fs::rename(dir + "/top/folder", dir + "/top/moved");
                       fs::rename(dir + "/elsewhere/folder", dir + "/top/folder");
                     },
                     kFolderReason, "top/folder/doc.sql"},
        RedirectCase{"ParentSwappedForALink",
                     [](const std::string& dir) {
                       fs::rename(dir + "/top", dir + "/moved");
                       fs::create_symlink(dir + "/elsewhere", dir + "/top");
                     },
                     kFolderReason, "elsewhere/folder/doc.sql"}),
    [](const testing::TestParamInfo<RedirectCase>& info) { return info.param.name; });

// A document opened through a symbolic link is the file the link led to at
// the load: its save writes that file and keeps the link, also when the link
// was turned to another file since.
TEST_F(LoadedFileTest, ASaveThroughALinkWritesTheFileLoaded) {
  fs::create_directory(Path("links"));
  Write(Path("real.sql"), "real\r\n");
  Write(Path("other.sql"), "other\r\n");
  fs::create_symlink("../real.sql", Path("links/doc.sql"));
  const FileIdentity loaded = Load(Path("links/doc.sql"));
  EXPECT_EQ(loaded.resolvedPath, fs::canonical(Path("real.sql")).string());
  EXPECT_EQ(CheckLoadedFile(loaded), LoadedFileState::kUnchanged);
  const FileIdentity saved = WriteLoadedFile(loaded, LoadedFileState::kUnchanged, "saved once\r\n");
  EXPECT_EQ(Read(Path("real.sql")), "saved once\r\n");
  EXPECT_TRUE(fs::is_symlink(Path("links/doc.sql")));

  fs::remove(Path("links/doc.sql"));
  fs::create_symlink("../other.sql", Path("links/doc.sql"));
  EXPECT_EQ(CheckLoadedFile(saved), LoadedFileState::kUnchanged);
  WriteLoadedFile(saved, LoadedFileState::kUnchanged, "saved twice\r\n");
  EXPECT_EQ(Read(Path("real.sql")), "saved twice\r\n");
  EXPECT_EQ(Read(Path("other.sql")), "other\r\n");
}

// The root case of a sticky folder: root opens another user's file there,
// the user replaces it with a link to a file only root may write, and root's
// save refuses instead of writing that file.
TEST_F(LoadedFileTest, RootsSaveOfAnotherUsersFileRefusesAPlantedLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string shared = Path("shared");
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  const std::string notes = shared + "/notes.txt";
  Write(notes, "the user's notes\r\n");
  ASSERT_EQ(chown(notes.c_str(), 65534, 65534), 0);
  const std::string secret = Path("root-only");
  Write(secret, "root's own file\r\n");
  chmod(secret.c_str(), 0600);
  const FileIdentity loaded = Load(notes);
  // The user may remove their own file from the sticky folder and put a link there.
  fs::remove(notes);
  fs::create_symlink(secret, notes);
  ASSERT_EQ(lchown(notes.c_str(), 65534, 65534), 0);

  EXPECT_THROW(CheckLoadedFile(loaded), EFCreateError);
  EXPECT_THROW(WriteLoadedFile(loaded, LoadedFileState::kReplaced, "root's document\r\n"), EFCreateError);
  EXPECT_EQ(Read(secret), "root's own file\r\n");
  EXPECT_TRUE(fs::is_symlink(notes));
}

#endif

}  // namespace
}  // namespace tessaline
