#include "core/textfile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/rtl.h"
#include "support/environment.h"
#include "support/scoped_env.h"
#ifndef _WIN32
#include "support/permission_override.h"
#endif

namespace tessaline {
namespace {

namespace fs = std::filesystem;

// ---- the lines of the document load ---------------------------------------------

struct MemoTextCase {
  std::string name;
  std::string file;
  std::string memo;
};

class MemoTextTest : public testing::TestWithParam<MemoTextCase> {};

TEST_P(MemoTextTest, Lines) {
  EXPECT_EQ(TextFileLinesToMemoText(GetParam().file), GetParam().memo);
}

INSTANTIATE_TEST_SUITE_P(
    All, MemoTextTest,
    testing::Values(
        MemoTextCase{"Empty", "", ""},
        MemoTextCase{"OneLineWithoutBreak", "a", "a\r\n"},
        MemoTextCase{"Lf", "a\nb\n", "a\r\nb\r\n"},
        MemoTextCase{"CrLf", "a\r\nb\r\n", "a\r\nb\r\n"},
        MemoTextCase{"LastLineWithoutBreak", "a\r\nb", "a\r\nb\r\n"},
        MemoTextCase{"EmptyLinesKept", "a\n\n\r\nb\n", "a\r\n\r\n\r\nb\r\n"},
        MemoTextCase{"OnlyABreak", "\n", "\r\n"},
        MemoTextCase{"LoneCrInsideDropped", "a\rb\r\nc", "ab\r\nc\r\n"},
        MemoTextCase{"LoneCrAtTheEndDropped", "a\nb\r", "a\r\nb\r\n"},
        MemoTextCase{"CrCrLf", "a\r\r\nb", "a\r\nb\r\n"},
        MemoTextCase{"CtrlZEndsTheFile", "a\nb\x1A" "c\nd\n", "a\r\nb\r\n"},
        MemoTextCase{"CtrlZAfterABreak", "a\n\x1A" "b", "a\r\n"},
        MemoTextCase{"CtrlZFirst", "\x1A" "abc\n", ""},
        MemoTextCase{"BomKeptAsBytes", "\xEF\xBB\xBF" "a\r\n", "\xEF\xBB\xBF" "a\r\n"},
        MemoTextCase{"ZeroBytesKept", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
        MemoTextCase{"ChineseUnchanged", "\xD6\xD0\xCE\xC4\n\xB0\xA1", "\xD6\xD0\xCE\xC4\r\n\xB0\xA1\r\n"}),
    [](const testing::TestParamInfo<MemoTextCase>& info) { return info.param.name; });

TEST(MemoTextLongTest, AVeryLongLineIsReadWhole) {
  std::string longLine(10 * 1024 * 1024, 'x');
  longLine[12345] = '\r';  // a lone CR far into the line
  std::string expected = longLine.substr(0, 12345) + longLine.substr(12346) + "\r\n" + "y\r\n";
  EXPECT_TRUE(TextFileLinesToMemoText(longLine + "\ny") == expected);
}

// ---- a folder of files for one test ----------------------------------------------

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("textfile_test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
#ifndef _WIN32
    for (auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
    }
    chmod(dir_.c_str(), 0700);
#endif
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }
  static std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
#ifndef _WIN32
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
#endif
  // The names in a folder, so that a test sees any temporary file left behind.
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  std::string dir_;
};

// ---- reading --------------------------------------------------------------------

using ReadWholeFileTest = TempDirTest;

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string(100000, '\xA1');
  WriteRaw(Path("all.bin"), bytes);
  EXPECT_TRUE(ReadWholeFile(Path("all.bin")) == bytes);
  WriteRaw(Path("empty.txt"), "");
  EXPECT_EQ(ReadWholeFile(Path("empty.txt")), "");
}

#ifndef _WIN32  // /proc: a file of unknown size
TEST_F(ReadWholeFileTest, ReadsAFileWhoseSizeTheSystemDoesNotKnow) {
  std::string status = ReadWholeFile("/proc/self/status");  // reported as 0 bytes
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

#endif

TEST_F(ReadWholeFileTest, ErrorsCarryTheRuntimesNumbers) {
  WriteRaw(Path("file.txt"), "x");
  fs::create_directory(Path("folder"));
  struct Case {
    std::string path;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {Path("missing.txt"), 2, "File not found"},
      {Path("no-folder/missing.txt"), 3, "Invalid filename"},
      {Path("file.txt/x.txt"), 3, "Invalid filename"},
      {Path("folder"), 5, "File access denied"},
  };
  for (const Case& c : cases) {
    try {
      ReadWholeFile(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.path;
      EXPECT_EQ(e.Message(), c.text) << c.path;
    }
  }
}

#ifndef _WIN32  // POSIX permissions
TEST_F(ReadWholeFileTest, RefusedAccessIsFileAccessDenied) {
  WriteRaw(Path("secret.txt"), "x");
  chmod(Path("secret.txt").c_str(), 0);
  const test_support::WithoutPermissionOverride asAnyUser;  // root too is refused now
  try {
    ReadWholeFile(Path("secret.txt"));
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
  }
}

#endif

TEST_F(ReadWholeFileTest, AFileTooLargeToHoldIsRefusedWithoutReadingIt) {
  // A sparse file just over what a 32-bit position can address.
  {
    WriteRaw(Path("huge.txt"), "");
    std::error_code error;
    fs::resize_file(Path("huge.txt"), std::uintmax_t{1} << 31, error);
    if (error) GTEST_SKIP() << "no sparse files here";
  }
  try {
    ReadWholeFile(Path("huge.txt"));
    ADD_FAILURE() << "no error";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "The file is too large to open (2147483648 bytes; the limit is 536870912)");
  }
  EXPECT_THROW(LoadTextFileAsMemoText(Path("huge.txt")), EOutOfMemory);
}

#ifndef _WIN32  // /proc: a file of unknown size
// A file whose size the system does not report is refused once the bytes read
// pass the limit; the limit itself never exceeds what 32-bit positions address.
TEST_F(ReadWholeFileTest, TheLoadLimitHoldsAlsoWhenTheSizeIsUnknown) {
  const std::size_t previous = LoadSizeLimit();
  const std::string status = ReadWholeFile("/proc/self/status");  // reported as 0 bytes
  ASSERT_GT(status.size(), 200u);
  SetLoadSizeLimitForTesting(100);
  try {
    ReadWholeFile("/proc/self/status");
    ADD_FAILURE() << "no error";
  } catch (const EOutOfMemory& e) {
    EXPECT_NE(e.Message().find("bytes; the limit is 100)"), std::string::npos) << e.Message();
  }
  SetLoadSizeLimitForTesting(std::size_t{1} << 40);
  EXPECT_EQ(LoadSizeLimit(), std::size_t{2147483647});
  SetLoadSizeLimitForTesting(previous);
}

#endif

TEST_F(ReadWholeFileTest, LoadGivesTheMemoText) {
  WriteRaw(Path("doc.txt"), "a\nb\r\n\r\nc");
  EXPECT_EQ(LoadTextFileAsMemoText(Path("doc.txt")), "a\r\nb\r\n\r\nc\r\n");
  EXPECT_THROW(LoadTextFileAsMemoText(Path("missing.txt")), EInOutError);
}

// ---- the atomic write -------------------------------------------------------------

using WriteFileAtomicallyTest = TempDirTest;

#ifndef _WIN32  // POSIX permissions
TEST_F(WriteFileAtomicallyTest, CreatesANewFileWithTheUmasksPermissions) {
  mode_t old = umask(027);
  WriteFileAtomically(Path("new.txt"), "a\r\nb");
  umask(old);
  EXPECT_EQ(ReadRaw(Path("new.txt")), "a\r\nb");
  EXPECT_EQ(Mode(Path("new.txt")), 0640u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"new.txt"});
}

TEST_F(WriteFileAtomicallyTest, ReplacesAFileKeepingItsPermissions) {
  for (mode_t mode : {0640u, 0755u, 0600u}) {
    WriteRaw(Path("doc.txt"), "old content that is longer");
    chmod(Path("doc.txt").c_str(), mode);
    WriteFileAtomically(Path("doc.txt"), "new");
    EXPECT_EQ(ReadRaw(Path("doc.txt")), "new");
    EXPECT_EQ(Mode(Path("doc.txt")), mode);
  }
  WriteFileAtomically(Path("doc.txt"), "");
  EXPECT_EQ(ReadRaw(Path("doc.txt")), "");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"doc.txt"});
}

#endif

TEST_F(WriteFileAtomicallyTest, AFileInTheCurrentFolder) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  WriteFileAtomically("plain.txt", "x");
  fs::current_path(cwd);
  EXPECT_EQ(ReadRaw(Path("plain.txt")), "x");
}

#ifndef _WIN32  // the 255-byte name limit, symbolic links
TEST_F(WriteFileAtomicallyTest, ALongNameOfTheTarget) {
  const std::string name = std::string(246, 'n') + ".txt";  // 250 bytes: ".<name>.XXXXXX" would be too long
  WriteFileAtomically(Path(name), "x");
  EXPECT_EQ(ReadRaw(Path(name)), "x");
  EXPECT_EQ(Names(dir_), std::set<std::string>{name});
}

TEST_F(WriteFileAtomicallyTest, WritesThroughSymbolicLinks) {
  WriteRaw(Path("real.txt"), "old");
  chmod(Path("real.txt").c_str(), 0640);
  fs::create_directory(Path("links"));
  fs::create_symlink("../real.txt", Path("links/relative.txt"));
  fs::create_symlink(Path("links/relative.txt"), Path("chain.txt"));

  WriteFileAtomically(Path("chain.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(Path("chain.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("links/relative.txt")));
  EXPECT_EQ(ReadRaw(Path("real.txt")), "new");
  EXPECT_EQ(Mode(Path("real.txt")), 0640u);

  fs::create_symlink("target.txt", Path("dangling.txt"));
  WriteFileAtomically(Path("dangling.txt"), "made");
  EXPECT_TRUE(fs::is_symlink(Path("dangling.txt")));
  EXPECT_EQ(ReadRaw(Path("target.txt")), "made");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"chain.txt", "dangling.txt", "links", "real.txt", "target.txt"}));
}

#endif

TEST_F(WriteFileAtomicallyTest, CannotCreateInAMissingFolderOrOverAFolder) {
  const std::string missing = Path("no-folder/a.txt");
  try {
    WriteFileAtomically(missing, "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + missing + "\". " + SystemErrorText(ENOENT));
  }
  fs::create_directory(Path("folder"));
  WriteRaw(Path("folder/inside.txt"), "kept");
  try {
    WriteFileAtomically(Path("folder"), "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + Path("folder") + "\". " + SystemErrorText(EISDIR));
  }
  EXPECT_EQ(ReadRaw(Path("folder/inside.txt")), "kept");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"folder"});
  EXPECT_THROW(WriteFileAtomically("", "x"), EFCreateError);
}

#ifndef _WIN32  // POSIX permissions, file size limits
TEST_F(WriteFileAtomicallyTest, ReadOnlyFolderLeavesTheOldFile) {
  fs::create_directory(Path("ro"));
  WriteRaw(Path("ro/doc.txt"), "old");
  chmod(Path("ro").c_str(), 0555);
  {
    const test_support::WithoutPermissionOverride asAnyUser;  // root too is refused now
    EXPECT_THROW(WriteFileAtomically(Path("ro/doc.txt"), "new"), EFCreateError);
  }
  EXPECT_EQ(ReadRaw(Path("ro/doc.txt")), "old");
  EXPECT_EQ(Names(Path("ro")), std::set<std::string>{"doc.txt"});
}

// Limits the size of the files this process writes, as a full disk would,
// with SIGXFSZ ignored so that the write fails instead of the process; both
// restored afterwards.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    getrlimit(RLIMIT_FSIZE, &oldLimit_);
    struct rlimit limit = oldLimit_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &oldLimit_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  bool ok() const { return ok_; }

 private:
  struct sigaction oldAction_ {};
  struct rlimit oldLimit_ {};
  bool ok_ = false;
};

TEST_F(WriteFileAtomicallyTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  const std::string old = "the old document\r\n";
  WriteRaw(Path("doc.txt"), old);
  chmod(Path("doc.txt").c_str(), 0640);
  std::string error;
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    try {
      WriteFileAtomically(Path("doc.txt"), std::string(100000, 'n'));
    } catch (const EWriteError& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Cannot write file \"" + Path("doc.txt") + "\". " + SystemErrorText(EFBIG));
  EXPECT_EQ(ReadRaw(Path("doc.txt")), old);
  EXPECT_EQ(Mode(Path("doc.txt")), 0640u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"doc.txt"});
}

#endif

#ifdef _WIN32
// Names in the code page reach Windows' wide-character API, so a Chinese name
// is the same file for the program and for everyone else; the bytes are
// written and read in binary mode; a save replaces the old file in one move.
TEST_F(WriteFileAtomicallyTest, ChineseNamesOnWindows) {
  SetSystemCodePage(kCodePageGbk);
  const std::string folder = dir_ + "\\\xD6\xD0\xCE\xC4";  // 中文
  ASSERT_TRUE(fs::create_directory(fs::path(dir_) / fs::path(L"\u4E2D\u6587")));
  const std::string path = folder + "\\\xB1\xED.sql";  // 表.sql
  const fs::path wide = fs::path(dir_) / fs::path(L"\u4E2D\u6587") / fs::path(L"\u8868.sql");
  const std::string bytes = std::string("a\nb\r\n\x1A", 6) + std::string(1, '\0') + "\xD6\xD0\n";

  WriteFileAtomically(path, bytes);
  ASSERT_TRUE(fs::exists(wide));
  std::ifstream in(wide, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
  in.close();
  EXPECT_EQ(ReadWholeFile(path), bytes);

  WriteFileAtomically(path, "new");
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_EQ(fs::file_size(wide), 3u);
  std::size_t names = 0;
  for (const auto& entry : fs::directory_iterator(wide.parent_path())) {
    EXPECT_EQ(entry.path().filename().wstring(), L"\u8868.sql");
    ++names;
  }
  EXPECT_EQ(names, 1u);  // no temporary file left
  EXPECT_EQ(ExtractFileName(path), "\xB1\xED.sql");
  EXPECT_TRUE(RemoveFile(path));
  EXPECT_FALSE(fs::exists(wide));
}
#endif

// ---- string lists --------------------------------------------------------------

struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};

class SplitStringListTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringListTest, Lines) { EXPECT_EQ(SplitStringListText(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    All, SplitStringListTest,
    testing::Values(SplitCase{"", {}},
                    SplitCase{"a", {"a"}},
                    SplitCase{"a\r\n", {"a"}},
                    SplitCase{"\r\n", {""}},
                    SplitCase{"\n\n", {"", ""}},
                    SplitCase{"a\r\nb", {"a", "b"}},
                    SplitCase{"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                    SplitCase{"a\n\rb", {"a", "", "b"}},
                    SplitCase{"a\r\r\nb\r", {"a", "", "b"}},
                    SplitCase{"<p>\r\n\r\n", {"<p>", ""}},
                    SplitCase{std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
                    SplitCase{std::string("\0a", 2), {}},
                    SplitCase{"\xD6\xD0\r\n\xB0\xA1", {"\xD6\xD0", "\xB0\xA1"}}));

TEST(JoinStringListTest, EveryLineEndsWithCrLf) {
  EXPECT_EQ(JoinStringList({}), "");
  EXPECT_EQ(JoinStringList({""}), "\r\n");
  EXPECT_EQ(JoinStringList({"<html>", "", "a\xD6\xD0"}), "<html>\r\n\r\na\xD6\xD0\r\n");
}

using StringListFileTest = TempDirTest;

TEST_F(StringListFileTest, SavesAndLoads) {
  SaveStringList(Path("list.txt"), {"a", "", "\xD6\xD0"});
  EXPECT_EQ(ReadRaw(Path("list.txt")), "a\r\n\r\n\xD6\xD0\r\n");
  EXPECT_EQ(LoadStringList(Path("list.txt")), (std::vector<std::string>{"a", "", "\xD6\xD0"}));
}

TEST_F(StringListFileTest, OpenErrorsNameThePathAndTheReason) {
  fs::create_directory(Path("folder"));
  const std::pair<std::string, int> cases[] = {{Path("missing.txt"), ENOENT}, {Path("folder"), EISDIR}};
  for (const auto& [path, err] : cases) {
    try {
      LoadStringList(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + SystemErrorText(err));
    }
  }
  EXPECT_THROW(SaveStringList(Path("no-folder/x.htm"), {"a"}), EFCreateError);
}

// ---- temporary files -------------------------------------------------------------

// The variable that names the folder for temporary files, and the delimiter
// the system puts after it.
#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
constexpr const char* kDelimiter = "\\";
#else
constexpr const char* kTempVariable = "TMPDIR";
constexpr const char* kDelimiter = "/";
#endif

class TempFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    tmpdir_.emplace(kTempVariable, dir_ + kDelimiter);
  }
  void TearDown() override {
    tmpdir_.reset();
    TempDirTest::TearDown();
  }
  std::optional<test_support::ScopedEnv> tmpdir_;
};

TEST_F(TempFileTest, TempFolderComesFromTmpdir) {
  EXPECT_EQ(TempFolder(), dir_);
#ifndef _WIN32
  test_support::UnsetEnv("TMPDIR");
  EXPECT_EQ(TempFolder(), "/tmp");
  test_support::SetEnv("TMPDIR", "");
  EXPECT_EQ(TempFolder(), "/tmp");
#endif
}

TEST_F(TempFileTest, CreatesNewEmptyFilesAndDeletesThem) {
  std::string first = CreateTempFile("tsl");
  std::string second = CreateTempFile();
  EXPECT_NE(first, second);
  EXPECT_EQ(ExtractFilePath(first), dir_ + kDelimiter);
  EXPECT_EQ(ExtractFileName(first).rfind("tsl", 0), 0u);
  EXPECT_TRUE(fs::is_regular_file(first));
  EXPECT_EQ(fs::file_size(first), 0u);
  EXPECT_TRUE(RemoveFile(first));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(RemoveFile(first));
  EXPECT_TRUE(RemoveFile(second));
  EXPECT_TRUE(Names(dir_).empty());
}

TEST_F(TempFileTest, AMissingTempFolderIsACreateError) {
  test_support::SetEnv(kTempVariable, Path("gone"));
  EXPECT_THROW(CreateTempFile(), EFCreateError);
}

}  // namespace
}  // namespace tessaline
