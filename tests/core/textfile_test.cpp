#include "core/textfile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/file_encoding.h"
#include "core/rtl.h"
#include "support/environment.h"
#include "support/scoped_env.h"
#ifndef _WIN32
#include "support/file_facts.h"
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
        // A CR that no LF follows is a character of its line.
        MemoTextCase{"LoneCrInsideKept", "a\rb\r\nc", "a\rb\r\nc\r\n"},
        MemoTextCase{"LoneCrAtTheEndKept", "a\nb\r", "a\r\nb\r\r\n"},
        MemoTextCase{"CrCrLf", "a\r\r\nb", "a\r\r\nb\r\n"},
        MemoTextCase{"OnlyLoneCrs", "l1\rl2\rl3\r", "l1\rl2\rl3\r\r\n"},
        MemoTextCase{"LfCr", "a\n\rb", "a\r\n\rb\r\n"},
        MemoTextCase{"LoneCrBeforeTheEndMarker", "a\r\x1A", "a\r\r\n"},
        // A byte 26 that only bytes 26 and line breaks follow is the old end marker.
        MemoTextCase{"CtrlZAtTheEnd", "a\nb\x1A", "a\r\nb\r\n"},
        MemoTextCase{"CtrlZAfterTheLastBreak", "a\r\n\x1A", "a\r\n"},
        MemoTextCase{"CtrlZFollowedByBreaksAndCtrlZs", "a\r\nb\x1A\r\n\x1A\n\n\x1A\x1A", "a\r\nb\r\n"},
        MemoTextCase{"CtrlZOnly", "\x1A", ""},
        MemoTextCase{"CtrlZOnlyThenBreaks", "\x1A\r\n\r\n", ""},
        // Anywhere else a byte 26 is a character of its line and nothing is lost.
        MemoTextCase{"CtrlZInsideALine", "a\nb\x1A" "c\nd\n", "a\r\nb\x1A" "c\r\nd\r\n"},
        MemoTextCase{"CtrlZStartsALine", "a\n\x1A" "b", "a\r\n\x1A" "b\r\n"},
        MemoTextCase{"CtrlZFirst", "\x1A" "abc\n", "\x1A" "abc\r\n"},
        MemoTextCase{"CtrlZOnALineOfItsOwnInside", "a\r\n\x1A\r\nb\r\n\x1A", "a\r\n\x1A\r\nb\r\n"},
        MemoTextCase{"CtrlZBeforeABlankThenBreak", "a\x1A \r\n", "a\x1A \r\n"},
        MemoTextCase{"BomKeptAsBytes", "\xEF\xBB\xBF" "a\r\n", "\xEF\xBB\xBF" "a\r\n"},
        MemoTextCase{"ZeroBytesKept", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
        MemoTextCase{"ChineseUnchanged", "\xD6\xD0\xCE\xC4\n\xB0\xA1", "\xD6\xD0\xCE\xC4\r\n\xB0\xA1\r\n"}),
    [](const testing::TestParamInfo<MemoTextCase>& info) { return info.param.name; });

// ---- what is text -----------------------------------------------------------------

struct BinaryCase {
  std::string name;
  std::string head;
  bool binary;
};

class LooksBinaryTest : public testing::TestWithParam<BinaryCase> {};

TEST_P(LooksBinaryTest, ByteZeroInTheFirst64KB) { EXPECT_EQ(LooksBinary(GetParam().head), GetParam().binary); }

std::string WithZeroAt(std::size_t position, std::size_t size) {
  std::string bytes(size, 'x');
  bytes[position] = '\0';
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    All, LooksBinaryTest,
    testing::Values(BinaryCase{"Empty", "", false},
                    BinaryCase{"PlainText", "select 1;\r\n\xD6\xD0\x1A", false},
                    BinaryCase{"ZeroFirst", std::string("\0ELF", 4), true},
                    BinaryCase{"ZeroOnly", std::string(1, '\0'), true},
                    BinaryCase{"ZeroAtTheLastByteExamined", WithZeroAt(65535, 70000), true},
                    BinaryCase{"ZeroJustPastTheBytesExamined", WithZeroAt(65536, 70000), false},
                    BinaryCase{"Utf16LeMark", std::string("\xFF\xFE" "a\0b\0", 6), false},
                    BinaryCase{"Utf16BeMark", std::string("\xFE\xFF\0a\0b", 6), false},
                    BinaryCase{"Utf16MarkAloneIsText", "\xFF\xFE", false},
                    BinaryCase{"MarkNotAtTheStart", std::string("a\xFF\xFE\0", 4), true},
                    BinaryCase{"HalfAMark", std::string("\xFF\0", 2), true},
                    BinaryCase{"Utf8MarkDoesNotExempt", std::string("\xEF\xBB\xBF\0", 4), true}),
    [](const testing::TestParamInfo<BinaryCase>& info) { return info.param.name; });

TEST(MemoTextLongTest, AVeryLongLineIsReadWhole) {
  std::string longLine(10 * 1024 * 1024, 'x');
  longLine[12345] = '\r';  // a lone CR far into the line, which stays
  std::string expected = longLine + "\r\n" + "y\r\n";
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

#ifndef _WIN32  // pipes, sockets, devices, loops of symbolic links
// What is not a plain file is refused at once, without waiting for a writer
// to come (an alarm ends the test should the load wait after all), and a
// loop of links is an error with the system's text.
class NotAFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    alarm(20);
  }
  void TearDown() override {
    alarm(0);
    TempDirTest::TearDown();
  }
  // A pipe, a socket and a device, by name.
  std::vector<std::string> NotFiles() {
    EXPECT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket");
    if (socketPath.size() < sizeof address.sun_path) {
      std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
      EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    close(sock);
    return {Path("pipe"), socketPath, "/dev/null", "/dev/zero"};
  }
};

TEST_F(NotAFileTest, PipesSocketsAndDevicesAreRefusedWithoutWaiting) {
  for (const std::string& path : NotFiles()) {
    SCOPED_TRACE(path);
    try {
      LoadDocument(path);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode(), 5);
      EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". Not a regular file");
    }
    EXPECT_THROW(LoadStringList(path), EFOpenError);
  }
  // A link to a pipe is refused the same.
  fs::create_symlink(Path("pipe"), Path("link-to-pipe"));
  EXPECT_THROW(ReadWholeFile(Path("link-to-pipe")), EInOutError);
}

TEST_F(NotAFileTest, NoSaveReplacesAPipeASocketOrADevice) {
  for (const std::string& path : NotFiles()) {
    SCOPED_TRACE(path);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    try {
      WriteFileSafely(path, "text\r\n");
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + path + "\". Not a regular file");
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"pipe", "socket"}));
}

TEST_F(NotAFileTest, ALoopOfLinksIsAnErrorAndStaysALoop) {
  fs::create_symlink("b.txt", Path("a.txt"));
  fs::create_symlink("a.txt", Path("b.txt"));
  fs::create_symlink("self.txt", Path("self.txt"));
  for (const char* name : {"a.txt", "self.txt"}) {
    SCOPED_TRACE(name);
    try {
      LoadDocument(Path(name));
      ADD_FAILURE() << "no error at the load";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + Path(name) + "\". " + SystemErrorText(ELOOP));
    }
    try {
      WriteFileSafely(Path(name), "text\r\n");
      ADD_FAILURE() << "no error at the save";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + Path(name) + "\". " + SystemErrorText(ELOOP));
    }
  }
  EXPECT_TRUE(fs::is_symlink(Path("a.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("b.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("self.txt")));
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.txt", "b.txt", "self.txt"}));
}

#endif

// Sets the memory a load may take for the scope.
class AvailableMemory {
 public:
  explicit AvailableMemory(std::uint64_t bytes) { SetAvailableMemoryForTesting(bytes); }
  ~AvailableMemory() { SetAvailableMemoryForTesting(std::nullopt); }
  AvailableMemory(const AvailableMemory&) = delete;
  AvailableMemory& operator=(const AvailableMemory&) = delete;
};

// A file larger than the memory at hand is refused from its size, before a
// byte of it is read: a sparse file of 5 GiB of zeros, which read would be a
// binary file, against 1 GiB of memory.
TEST_F(ReadWholeFileTest, AFileTooLargeForTheMemoryIsRefusedWithoutReadingIt) {
  {
    WriteRaw(Path("huge.txt"), "");
    std::error_code error;
    fs::resize_file(Path("huge.txt"), std::uintmax_t{5} << 30, error);
    if (error) GTEST_SKIP() << "no sparse files here";
  }
  const AvailableMemory memory(std::uint64_t{1} << 30);
  const std::string refusal = FromUtf8("文件太大（5.0 GB），本机可用内存不足，无法打开。");
  for (const auto& load : std::vector<std::function<void()>>{[&] { ReadWholeFile(Path("huge.txt")); },
                                                             [&] { LoadDocument(Path("huge.txt")); }}) {
    try {
      load();
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message(), refusal);
    }
  }
}

// The size in the refusal, as a person reads it.
TEST(TooLargeForMemoryTextTest, SizesInGigabytesMegabytesAndKilobytes) {
  EXPECT_EQ(TooLargeForMemoryText(std::uint64_t{4831838208}), FromUtf8("文件太大（4.5 GB），本机可用内存不足，无法打开。"));
  EXPECT_EQ(TooLargeForMemoryText(std::uint64_t{660602880}), FromUtf8("文件太大（630 MB），本机可用内存不足，无法打开。"));
  EXPECT_EQ(TooLargeForMemoryText(1001), FromUtf8("文件太大（1 KB），本机可用内存不足，无法打开。"));
}

// What the system answers is real memory, more than a small program needs.
TEST(AvailableMemoryTest, TheSystemSaysHowMuchMemoryIsAvailable) {
  SetAvailableMemoryForTesting(std::nullopt);
  EXPECT_GT(AvailableMemoryForLoad(), std::uint64_t{16} << 20);
}

#ifndef _WIN32  // /proc: a file of unknown size
// A file whose size the system does not report is refused once the bytes
// read pass the memory at hand.
TEST_F(ReadWholeFileTest, TheMemoryLimitHoldsAlsoWhenTheSizeIsUnknown) {
  const std::string status = ReadWholeFile("/proc/self/status");  // reported as 0 bytes
  ASSERT_GT(status.size(), 200u);
  const AvailableMemory memory(100);
  for (const auto& load : std::vector<std::function<void()>>{[] { ReadWholeFile("/proc/self/status"); },
                                                             [] { LoadDocument("/proc/self/status"); }}) {
    try {
      load();
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_NE(e.Message().find(FromUtf8("本机可用内存不足")), std::string::npos) << e.Message();
    }
  }
}

#endif

TEST_F(ReadWholeFileTest, LoadGivesTheMemoText) {
  WriteRaw(Path("doc.txt"), "a\nb\r\n\r\nc");
  EXPECT_EQ(LoadDocument(Path("doc.txt")).memoText, "a\r\nb\r\n\r\nc\r\n");
  EXPECT_THROW(LoadDocument(Path("missing.txt")), EInOutError);
}

// The load refuses a file with a byte 0 in its first 64 KB, naming it; a
// UTF-16 file with its mark is not refused.
TEST_F(ReadWholeFileTest, LoadRefusesABinaryFile) {
  struct Case {
    std::string name;
    std::string bytes;
    bool refused;
    std::string memo;  // the memo's text where it is not refused
  };
  const Case cases[] = {
      {"program.exe", std::string("MZ\x90\0\x03\0\0\0", 8) + std::string(100000, '\x1A'), true, ""},
      {"late-zero.txt", WithZeroAt(65535, 65536), true, ""},
      {"zero-after-64k.txt", WithZeroAt(65536, 65537), false, TextFileLinesToMemoText(WithZeroAt(65536, 65537))},
      {"utf16.txt", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), false, "a\r\n"},
  };
  SetSystemCodePage(kCodePageGbk);
  for (const Case& c : cases) {
    WriteRaw(Path(c.name), c.bytes);
    if (c.refused) {
      try {
        LoadDocument(Path(c.name));
        ADD_FAILURE() << "no error for " << c.name;
      } catch (const EBinaryFile& e) {
        EXPECT_EQ(e.Message(), FromUtf8("无法打开二进制文件：") + Path(c.name));
        EXPECT_EQ(ToUtf8(e.Message()), "无法打开二进制文件：" + Path(c.name));
      }
    } else {
      EXPECT_TRUE(LoadDocument(Path(c.name)).memoText == c.memo) << c.name;
    }
  }
}

// ---- the atomic write -------------------------------------------------------------

using WriteFileSafelyTest = TempDirTest;

#ifndef _WIN32  // POSIX permissions
TEST_F(WriteFileSafelyTest, CreatesANewFileWithTheUmasksPermissions) {
  mode_t old = umask(027);
  WriteFileSafely(Path("new.txt"), "a\r\nb");
  umask(old);
  EXPECT_EQ(ReadRaw(Path("new.txt")), "a\r\nb");
  EXPECT_EQ(Mode(Path("new.txt")), 0640u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"new.txt"});
}

TEST_F(WriteFileSafelyTest, ReplacesAFileKeepingItsPermissions) {
  for (mode_t mode : {0640u, 0755u, 0600u}) {
    WriteRaw(Path("doc.txt"), "old content that is longer");
    chmod(Path("doc.txt").c_str(), mode);
    WriteFileSafely(Path("doc.txt"), "new");
    EXPECT_EQ(ReadRaw(Path("doc.txt")), "new");
    EXPECT_EQ(Mode(Path("doc.txt")), mode);
  }
  WriteFileSafely(Path("doc.txt"), "");
  EXPECT_EQ(ReadRaw(Path("doc.txt")), "");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"doc.txt"});
}

#endif

TEST_F(WriteFileSafelyTest, WritesPiecesInOrderByTheRename) {
  WriteRaw(Path("doc.txt"), "old content that is longer");
  const std::array<std::string_view, 3> pieces{"a\r\n", "", "b"};
  WriteFileSafely(Path("doc.txt"), pieces);
  EXPECT_EQ(ReadRaw(Path("doc.txt")), "a\r\nb");
  WriteFileSafely(Path("new.txt"), std::span<const std::string_view>());
  EXPECT_EQ(ReadRaw(Path("new.txt")), "");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"doc.txt", "new.txt"}));
}

TEST_F(WriteFileSafelyTest, AFileInTheCurrentFolder) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  WriteFileSafely("plain.txt", "x");
  fs::current_path(cwd);
  EXPECT_EQ(ReadRaw(Path("plain.txt")), "x");
}

#ifndef _WIN32  // the 255-byte name limit, symbolic links
TEST_F(WriteFileSafelyTest, ALongNameOfTheTarget) {
  const std::string name = std::string(246, 'n') + ".txt";  // 250 bytes: ".<name>.XXXXXX" would be too long
  WriteFileSafely(Path(name), "x");
  EXPECT_EQ(ReadRaw(Path(name)), "x");
  EXPECT_EQ(Names(dir_), std::set<std::string>{name});
}

TEST_F(WriteFileSafelyTest, WritesThroughSymbolicLinks) {
  WriteRaw(Path("real.txt"), "old");
  chmod(Path("real.txt").c_str(), 0640);
  fs::create_directory(Path("links"));
  fs::create_symlink("../real.txt", Path("links/relative.txt"));
  fs::create_symlink(Path("links/relative.txt"), Path("chain.txt"));

  WriteFileSafely(Path("chain.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(Path("chain.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("links/relative.txt")));
  EXPECT_EQ(ReadRaw(Path("real.txt")), "new");
  EXPECT_EQ(Mode(Path("real.txt")), 0640u);

  fs::create_symlink("target.txt", Path("dangling.txt"));
  WriteFileSafely(Path("dangling.txt"), "made");
  EXPECT_TRUE(fs::is_symlink(Path("dangling.txt")));
  EXPECT_EQ(ReadRaw(Path("target.txt")), "made");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"chain.txt", "dangling.txt", "links", "real.txt", "target.txt"}));
}

#endif

TEST_F(WriteFileSafelyTest, CannotCreateInAMissingFolderOrOverAFolder) {
  const std::string missing = Path("no-folder/a.txt");
  try {
    WriteFileSafely(missing, "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + missing + "\". " + SystemErrorText(ENOENT));
  }
  fs::create_directory(Path("folder"));
  WriteRaw(Path("folder/inside.txt"), "kept");
  try {
    WriteFileSafely(Path("folder"), "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + Path("folder") + "\". " + SystemErrorText(EISDIR));
  }
  EXPECT_EQ(ReadRaw(Path("folder/inside.txt")), "kept");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"folder"});
  EXPECT_THROW(WriteFileSafely("", "x"), EFCreateError);
}

#ifndef _WIN32  // file size limits, POSIX owners, groups, modes, links and access lists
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

TEST_F(WriteFileSafelyTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  const std::string old = "the old document\r\n";
  WriteRaw(Path("doc.txt"), old);
  chmod(Path("doc.txt").c_str(), 0640);
  std::string error;
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    try {
      WriteFileSafely(Path("doc.txt"), std::string(100000, 'n'));
    } catch (const EWriteError& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Cannot write file \"" + Path("doc.txt") + "\". " + SystemErrorText(EFBIG));
  EXPECT_EQ(ReadRaw(Path("doc.txt")), old);
  EXPECT_EQ(Mode(Path("doc.txt")), 0640u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"doc.txt"});
}

// ---- saving over files the rename cannot or may not replace ------------------------

using test_support::FactsOf;
using test_support::FileFacts;

// A file owned by nobody on this machine, for the owner and group cases.
constexpr uid_t kStranger = 54321;

// The fixture points the backup folder at a cache folder of its own.
class SaveOverFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "textfile_cache.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    cache_ = pattern;
    cacheHome_.emplace("XDG_CACHE_HOME", cache_);
  }
  void TearDown() override {
    cacheHome_.reset();
    std::error_code ignored;
    fs::remove_all(cache_, ignored);
    TempDirTest::TearDown();
  }
  // The copies of old content left in the backup folder.
  std::set<std::string> Backups() const {
    if (!fs::exists(cache_ + "/tessaline")) return {};
    return Names(cache_ + "/tessaline");
  }

  std::string cache_;
  std::optional<test_support::ScopedEnv> cacheHome_;
};

// Where an ordinary write to the file is refused, so is the save: the error
// names the file, the file keeps its bytes, inode and mode, and nothing is
// left beside it.
TEST_F(SaveOverFileTest, AFileTheUserMayNotWriteIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    bool stranger;  // owned by another user (root only)
  };
  const Case cases[] = {{"r--r--r--.txt", 0444, false},
                        {"r--------.txt", 0400, false},
                        {"r-xr-xr-x.sql", 0555, false},
                        {"others-may-read.txt", 0644, true},
                        {"group-may-write.txt", 0664, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    WriteRaw(path, "the old content\r\n");
    chmod(path.c_str(), c.mode);
    if (c.stranger && (geteuid() != 0 || chown(path.c_str(), kStranger, kStranger) != 0)) continue;
    const FileFacts before = FactsOf(path);
    std::string error;
    {
      const test_support::AsOrdinaryUser asAnyUser;
      try {
        WriteFileSafely(path, "new");
      } catch (const EFCreateError& e) {
        error = e.Message();
      }
    }
    EXPECT_EQ(error, "Cannot create file \"" + path + "\". " + SystemErrorText(EACCES));
    EXPECT_EQ(ReadRaw(path), "the old content\r\n");
    EXPECT_EQ(FactsOf(path).inode, before.inode);
    EXPECT_EQ(Mode(path), c.mode);
  }
  EXPECT_EQ(Names(dir_).size(), std::size(cases));
  EXPECT_TRUE(Backups().empty());
}

// Root writes what root may write, as `echo >> file` does: the file's mode stays.
TEST_F(SaveOverFileTest, RootKeepsRootsRights) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  WriteRaw(Path("ro.txt"), "old");
  chmod(Path("ro.txt").c_str(), 0444);
  WriteFileSafely(Path("ro.txt"), "new");
  EXPECT_EQ(ReadRaw(Path("ro.txt")), "new");
  EXPECT_EQ(Mode(Path("ro.txt")), 0444u);
}

// A file that would not survive a rename unchanged is written in place.
enum class InPlace { ReadOnlyFolder, HardLink, OtherGroup, OtherOwner, SymlinkInReadOnlyFolder };

struct InPlaceCase {
  const char* name;
  InPlace kind;
};

class InPlaceSaveTest : public SaveOverFileTest, public testing::WithParamInterface<InPlaceCase> {
 protected:
  // Makes the situation; returns the path the save is given and sets the file
  // it must write (`file`) and its other name, if any (`partner`).
  std::string Prepare(std::string& file, std::string& partner) {
    fs::create_directory(Path("folder"));
    file = Path("folder/doc.sql");
    WriteRaw(file, old_);
    chmod(file.c_str(), 0640);
    switch (GetParam().kind) {
      case InPlace::ReadOnlyFolder:
        chmod(Path("folder").c_str(), 0555);
        return file;
      case InPlace::HardLink:
        partner = Path("other-name.sql");
        EXPECT_EQ(link(file.c_str(), partner.c_str()), 0);
        return file;
      case InPlace::OtherGroup:
        EXPECT_EQ(chown(file.c_str(), geteuid(), kStranger), 0);
        chmod(file.c_str(), 0664);
        return file;
      case InPlace::OtherOwner:
        EXPECT_EQ(chown(file.c_str(), kStranger, kStranger), 0);
        chmod(file.c_str(), 0666);
        return file;
      case InPlace::SymlinkInReadOnlyFolder:
        fs::create_symlink("folder/doc.sql", Path("link.sql"));
        chmod(Path("folder").c_str(), 0555);
        return Path("link.sql");
    }
    return file;
  }
  bool NeedsRoot() const { return GetParam().kind == InPlace::OtherGroup || GetParam().kind == InPlace::OtherOwner; }

  const std::string old_ = "the old content, longer than the new one\r\n";
};

TEST_P(InPlaceSaveTest, WritesInPlaceKeepingOwnerGroupModeAndLinks) {
  if (NeedsRoot() && geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner or group";
  std::string file, partner;
  const std::string path = Prepare(file, partner);
  const FileFacts before = FactsOf(file);
  {
    const test_support::AsOrdinaryUser asAnyUser;
    WriteFileSafely(path, "new\r\n");
  }
  EXPECT_EQ(ReadRaw(file), "new\r\n");
  if (!partner.empty()) {
    EXPECT_EQ(ReadRaw(partner), "new\r\n");
  }
  const FileFacts after = FactsOf(file);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(after.links, before.links);
  EXPECT_TRUE(fs::is_symlink(Path("link.sql")) || GetParam().kind != InPlace::SymlinkInReadOnlyFolder);
  EXPECT_EQ(Names(Path("folder")), std::set<std::string>{"doc.sql"});
  EXPECT_TRUE(Backups().empty()) << "the copy of the old content was left";
  EXPECT_EQ(Mode(cache_ + "/tessaline"), 0700u);
}

// A full disk (the file-size limit) part way through: the old content is put
// back, the error names the file, the copy goes.
TEST_P(InPlaceSaveTest, AFullDiskPutsTheOldContentBack) {
  if (NeedsRoot() && geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner or group";
  std::string file, partner;
  const std::string path = Prepare(file, partner);
  const FileFacts before = FactsOf(file);
  std::string error;
  {
    const test_support::AsOrdinaryUser asAnyUser;
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    try {
      WriteFileSafely(path, std::string(100000, 'n'));
    } catch (const EWriteError& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Cannot write file \"" + path + "\". " + SystemErrorText(EFBIG));
  EXPECT_EQ(ReadRaw(file), old_);
  if (!partner.empty()) {
    EXPECT_EQ(ReadRaw(partner), old_);
  }
  const FileFacts after = FactsOf(file);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(Names(Path("folder")), std::set<std::string>{"doc.sql"});
  EXPECT_TRUE(Backups().empty());
}

// A content given in pieces is written in order, in place as by the rename,
// and the file ends where the last piece ends; a full disk in a later piece
// puts the old content back.
TEST_P(InPlaceSaveTest, WritesPiecesInOrder) {
  if (NeedsRoot() && geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner or group";
  std::string file, partner;
  const std::string path = Prepare(file, partner);
  const std::array<std::string_view, 3> pieces{"new", "", " text\r\n"};
  const std::string big(100000, 'n');
  const std::array<std::string_view, 2> overflowing{"first ", big};
  std::string error;
  {
    const test_support::AsOrdinaryUser asAnyUser;
    WriteFileSafely(path, pieces);
    EXPECT_EQ(ReadRaw(file), "new text\r\n");
    WriteFileSafely(path, old_);
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    try {
      WriteFileSafely(path, overflowing);
    } catch (const EWriteError& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Cannot write file \"" + path + "\". " + SystemErrorText(EFBIG));
  EXPECT_EQ(ReadRaw(file), old_);
  EXPECT_EQ(Names(Path("folder")), std::set<std::string>{"doc.sql"});
  EXPECT_TRUE(Backups().empty());
}

INSTANTIATE_TEST_SUITE_P(All, InPlaceSaveTest,
                         testing::Values(InPlaceCase{"ReadOnlyFolder", InPlace::ReadOnlyFolder},
                                         InPlaceCase{"HardLink", InPlace::HardLink},
                                         InPlaceCase{"OtherGroup", InPlace::OtherGroup},
                                         InPlaceCase{"OtherOwner", InPlace::OtherOwner},
                                         InPlaceCase{"SymlinkInReadOnlyFolder", InPlace::SymlinkInReadOnlyFolder}),
                         [](const testing::TestParamInfo<InPlaceCase>& info) { return info.param.name; });

// A file with an access list (here: one more user may write it) is written in
// place, so that the list, which a new file would not have, stays.
TEST_F(SaveOverFileTest, AFileWithAnAccessListKeepsIt) {
  const std::string path = Path("shared.txt");
  WriteRaw(path, "old");
  // The list as the system stores it: a version, then (tag, permissions, id) entries.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, kStranger}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  std::string acl("\x02\0\0\0", 4);
  for (const Entry& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no access lists here: " << SystemErrorText(errno);
  }
  const FileFacts before = FactsOf(path);
  WriteFileSafely(path, "new");
  EXPECT_EQ(ReadRaw(path), "new");
  EXPECT_EQ(FactsOf(path).inode, before.inode);
  std::string kept(acl.size(), '\0');
  EXPECT_EQ(getxattr(path.c_str(), "system.posix_acl_access", kept.data(), kept.size()),
            static_cast<ssize_t>(acl.size()));
  EXPECT_EQ(kept, acl);
  EXPECT_TRUE(Backups().empty());
}

// No copy of the old content, no write: the file stays, the error names the
// backup folder. (Neither the cache folder nor one for temporary files can
// hold a folder here.)
TEST_F(SaveOverFileTest, NoWriteInPlaceWithoutACopy) {
  fs::create_directory(Path("folder"));
  WriteRaw(Path("folder/doc.txt"), "old");
  chmod(Path("folder").c_str(), 0555);
  WriteRaw(Path("not-a-folder"), "x");
  const test_support::ScopedEnv cacheIsAFile("XDG_CACHE_HOME", Path("not-a-folder"));
  const test_support::ScopedEnv tempIsAFile("TMPDIR", Path("not-a-folder"));
  std::string error;
  {
    const test_support::AsOrdinaryUser asAnyUser;
    try {
      WriteFileSafely(Path("folder/doc.txt"), "new");
    } catch (const EFCreateError& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Cannot create file \"" + Path("not-a-folder/tessaline") + "\". " + SystemErrorText(ENOTDIR));
  EXPECT_EQ(ReadRaw(Path("folder/doc.txt")), "old");
}

// A full disk while the copy is made: the file is not written at all, the
// error names the copy, and no part of the copy stays.
TEST_F(SaveOverFileTest, AFullDiskWhileCopyingLeavesTheFileUntouched) {
  fs::create_directory(Path("folder"));
  const std::string old(10000, 'o');
  WriteRaw(Path("folder/doc.sql"), old);
  chmod(Path("folder").c_str(), 0555);
  std::string error;
  {
    const test_support::AsOrdinaryUser asAnyUser;
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    try {
      WriteFileSafely(Path("folder/doc.sql"), "new");
    } catch (const EWriteError& e) {
      error = e.Message();
    }
  }
  const std::string copy = "Cannot write file \"" + cache_ + "/tessaline/doc.sql.";
  EXPECT_EQ(error.substr(0, copy.size()), copy) << error;
  EXPECT_NE(error.find(SystemErrorText(EFBIG)), std::string::npos) << error;
  EXPECT_EQ(ReadRaw(Path("folder/doc.sql")), old);
  EXPECT_TRUE(Backups().empty());
}

// Without XDG_CACHE_HOME (or with a relative one) the copy goes to ~/.cache/tessaline.
TEST_F(SaveOverFileTest, TheCopyGoesToTheHomeCacheWithoutXdgCacheHome) {
  {
    const test_support::ScopedEnv home("HOME", cache_);
    const test_support::ScopedEnv relative("XDG_CACHE_HOME", "relative/cache");
    WriteRaw(Path("doc.txt"), "old");
    ASSERT_EQ(link(Path("doc.txt").c_str(), Path("twin.txt").c_str()), 0);
    WriteFileSafely(Path("doc.txt"), "new");
  }
  EXPECT_EQ(ReadRaw(Path("twin.txt")), "new");
  EXPECT_EQ(Mode(cache_ + "/.cache"), 0700u);
  EXPECT_EQ(Mode(cache_ + "/.cache/tessaline"), 0700u);
  EXPECT_TRUE(Names(cache_ + "/.cache/tessaline").empty());
  EXPECT_FALSE(fs::exists("relative"));
}

// A new file cannot be made in a folder the user may not write.
TEST_F(SaveOverFileTest, NoNewFileInAReadOnlyFolder) {
  fs::create_directory(Path("ro"));
  chmod(Path("ro").c_str(), 0555);
  std::string error;
  {
    const test_support::AsOrdinaryUser asAnyUser;
    try {
      WriteFileSafely(Path("ro/new.txt"), "new");
    } catch (const EFCreateError& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Cannot create file \"" + Path("ro/new.txt") + "\". " + SystemErrorText(EACCES));
  EXPECT_TRUE(Names(Path("ro")).empty());
}

#endif

#ifdef _WIN32
// Names in the code page reach Windows' wide-character API, so a Chinese name
// is the same file for the program and for everyone else; the bytes are
// written and read in binary mode; a save replaces the old file in one move.
TEST_F(WriteFileSafelyTest, ChineseNamesOnWindows) {
  SetSystemCodePage(kCodePageGbk);
  const std::string folder = dir_ + "\\\xD6\xD0\xCE\xC4";  // 中文
  ASSERT_TRUE(fs::create_directory(fs::path(dir_) / fs::path(L"\u4E2D\u6587")));
  const std::string path = folder + "\\\xB1\xED.sql";  // 表.sql
  const fs::path wide = fs::path(dir_) / fs::path(L"\u4E2D\u6587") / fs::path(L"\u8868.sql");
  const std::string bytes = std::string("a\nb\r\n\x1A", 6) + std::string(1, '\0') + "\xD6\xD0\n";

  WriteFileSafely(path, bytes);
  ASSERT_TRUE(fs::exists(wide));
  std::ifstream in(wide, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
  in.close();
  EXPECT_EQ(ReadWholeFile(path), bytes);

  WriteFileSafely(path, "new");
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

// A file with a second hard link is written in place (a rename would cut the
// link off), behind a copy in %LOCALAPPDATA%\tessaline that goes afterwards.
TEST_F(WriteFileSafelyTest, AFileWithTwoNamesKeepsBothOnWindows) {
  WriteRaw(Path("a.txt"), "old content");
  std::error_code error;
  fs::create_hard_link(Path("a.txt"), Path("b.txt"), error);
  if (error) GTEST_SKIP() << "no hard links here";
  const test_support::ScopedEnv cache("LOCALAPPDATA", dir_ + "\\cache");
  fs::create_directory(Path("cache"));
  WriteFileSafely(Path("a.txt"), "new");
  EXPECT_EQ(ReadRaw(Path("b.txt")), "new");
  WriteRaw(Path("b.txt"), "through b");  // still one file under two names
  EXPECT_EQ(ReadRaw(Path("a.txt")), "through b");
  EXPECT_EQ(Names(Path("cache/tessaline")), std::set<std::string>{});
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.txt", "b.txt", "cache"}));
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
