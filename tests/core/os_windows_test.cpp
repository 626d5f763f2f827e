// The Windows file layer under the save: the long form every path takes,
// the private folder of the copies, and what a file another program holds
// open gives.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/os.h"
#include "support/environment.h"
#include "support/windows_access.h"

namespace tessaline {
namespace {

std::wstring CurrentFolder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

// ---- the long form of a path ----------------------------------------------------

struct WidePathCase {
  const char* name;
  std::string path;  // in the code page (GBK)
  std::wstring wide;
};

class WidePathTest : public testing::TestWithParam<WidePathCase> {};

TEST_P(WidePathTest, AbsoluteWithTheLongPrefix) {
  SetSystemCodePage(kCodePageGbk);
  EXPECT_EQ(os::WidePath(GetParam().path), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    All, WidePathTest,
    testing::Values(
        WidePathCase{"Drive", "C:\\data\\a.sql", L"\\\\?\\C:\\data\\a.sql"},
        WidePathCase{"DriveRoot", "D:\\", L"\\\\?\\D:\\"},
        // The long form takes names literally: what the system would read
        // differently is made the system's reading first.
        WidePathCase{"ForwardSlashes", "C:/data/a.sql", L"\\\\?\\C:\\data\\a.sql"},
        WidePathCase{"DotsResolved", "C:\\data\\old\\..\\.\\a.sql", L"\\\\?\\C:\\data\\a.sql"},
        WidePathCase{"TrailingDotAndBlankDropped", "C:\\data\\a.sql. ", L"\\\\?\\C:\\data\\a.sql"},
        WidePathCase{"FolderKeepsItsDelimiter", "C:\\data\\", L"\\\\?\\C:\\data\\"},
        WidePathCase{"NetworkShare", "\\\\server\\share\\data\\a.sql", L"\\\\?\\UNC\\server\\share\\data\\a.sql"},
        WidePathCase{"NetworkShareForwardSlashes", "//server/share/a.sql", L"\\\\?\\UNC\\server\\share\\a.sql"},
        WidePathCase{"ChineseNames", "C:\\\xD6\xD0\xCE\xC4\\\xB1\xED.sql", L"\\\\?\\C:\\\u4E2D\u6587\\\u8868.sql"},
        WidePathCase{"AlreadyLong", "\\\\?\\C:\\data\\..\\a.sql", L"\\\\?\\C:\\data\\..\\a.sql"},
        WidePathCase{"AlreadyLongNetwork", "\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        WidePathCase{"Device", "\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        WidePathCase{"Empty", "", L""}),
    [](const testing::TestParamInfo<WidePathCase>& info) { return std::string(info.param.name); });

TEST(WidePathTest, ARelativePathBecomesAbsolute) {
  SetSystemCodePage(kCodePageGbk);
  std::wstring folder = CurrentFolder();
  if (folder.back() != L'\\') folder += L'\\';
  EXPECT_EQ(os::WidePath("a.sql"), L"\\\\?\\" + folder + L"a.sql");
  EXPECT_EQ(os::WidePath("sub\\..\\a.sql"), L"\\\\?\\" + folder + L"a.sql");
}

// ---- the private folder ----------------------------------------------------------

// Wine's ntdll names its version; Windows' has no such function.
bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class PrivateFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSystemCodePage(kCodePageGbk);
    dir_ = test_support::MakeTempFolder("os_windows_test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    for (const char* name : {"\\private\\inside.txt", "\\private\\sub", "\\private", "\\plain"}) {
      const std::wstring path = os::WidePath(dir_ + name);
      DeleteFileW(path.c_str());
      RemoveDirectoryW(path.c_str());
    }
    RemoveDirectoryW(os::WidePath(dir_).c_str());
  }
  std::string dir_;
};

// Only the user may open the folder, and what is made inside inherits that;
// a folder made the ordinary way takes its parent's list, which grants others
// too.
TEST_F(PrivateFolderTest, OnlyTheUserIsGranted) {
  using test_support::OnlyTheUserIsGranted;
  ASSERT_EQ(os::MakePrivateFolder(dir_ + "\\private"), 0);
  EXPECT_TRUE(OnlyTheUserIsGranted(os::WidePath(dir_ + "\\private")));
  EXPECT_EQ(os::MakePrivateFolder(dir_ + "\\private"), EEXIST);
  ASSERT_TRUE(CreateDirectoryW(os::WidePath(dir_ + "\\private\\sub").c_str(), nullptr));
  HANDLE inside = CreateFileW(os::WidePath(dir_ + "\\private\\inside.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
  ASSERT_NE(inside, INVALID_HANDLE_VALUE);
  CloseHandle(inside);
  // Wine gives every new file and folder a list of its own, from the host's
  // permission bits, and inherits nothing: there only the folder's own list
  // shows.
  if (!RunsUnderWine()) {
    EXPECT_TRUE(OnlyTheUserIsGranted(os::WidePath(dir_ + "\\private\\sub")));
    EXPECT_TRUE(OnlyTheUserIsGranted(os::WidePath(dir_ + "\\private\\inside.txt")));
  }

  // What the test would see of a folder made without the list.
  ASSERT_TRUE(CreateDirectoryW(os::WidePath(dir_ + "\\plain").c_str(), nullptr));
  EXPECT_FALSE(OnlyTheUserIsGranted(os::WidePath(dir_ + "\\plain")))
      << "the parent grants no one else: the test shows nothing";
}

// The check the backup folder gets at every use reads the folder's list: the
// folders made for the user alone pass, a folder made the ordinary way
// (its parent's list, which grants others too) does not.
TEST_F(PrivateFolderTest, IsPrivateFolderReadsTheAccessList) {
  ASSERT_EQ(os::MakePrivateFolder(dir_ + "\\private"), 0);
  std::string unique = dir_ + "\\unique-XXXXXX";
  ASSERT_EQ(os::MakeUniquePrivateFolder(unique), 0);
  EXPECT_NE(unique, dir_ + "\\unique-XXXXXX");
  EXPECT_TRUE(test_support::OnlyTheUserIsGranted(os::WidePath(unique)));
  ASSERT_TRUE(CreateDirectoryW(os::WidePath(dir_ + "\\plain").c_str(), nullptr));
  struct Case {
    std::string path;
    bool isPrivate;
  };
  for (const Case& c : {Case{dir_ + "\\private", true}, Case{unique, true}, Case{dir_ + "\\plain", false}}) {
    SCOPED_TRACE(c.path);
    os::Folder folder;
    ASSERT_EQ(os::OpenFolder(c.path, folder), 0);
    EXPECT_EQ(os::IsPrivateFolder(folder), c.isPrivate);
    os::CloseFolder(folder);
  }
  EXPECT_EQ(os::RemoveEmptyFolder(unique), 0);
}

// ---- a file another program holds open --------------------------------------------

struct HeldCase {
  const char* name;
  DWORD access;  // the other program's handle
  DWORD share;
  bool writable;  // OpenForWriting succeeds
};

class HeldFileTest : public testing::TestWithParam<HeldCase> {
 protected:
  void SetUp() override {
    SetSystemCodePage(kCodePageGbk);
    dir_ = test_support::MakeTempFolder("os_windows_test");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "\\held.txt";
    HANDLE file = CreateFileW(os::WidePath(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  void TearDown() override {
    DeleteFileW(os::WidePath(path_).c_str());
    RemoveDirectoryW(os::WidePath(dir_).c_str());
  }
  std::string dir_;
  std::string path_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another program that keeps the file from being written or renamed, or
// writes it itself, makes the file busy (ETXTBSY): the save will not write
// under its hands. A reader that lets everything happen does not.
TEST_P(HeldFileTest, BusyWhileAnotherProgramHoldsIt) {
  HANDLE other = CreateFileW(os::WidePath(path_).c_str(), GetParam().access, GetParam().share, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  errno = 0;
  const int fd = os::OpenForWriting(path_);
  const int err = errno;
  if (fd >= 0) os::Close(fd);
  CloseHandle(other);
  if (GetParam().writable) {
    EXPECT_GE(fd, 0) << err;
  } else {
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(err, ETXTBSY);
  }
  // Once the other program has let go, the file may be written again.
  const int again = os::OpenForWriting(path_);
  EXPECT_GE(again, 0);
  if (again >= 0) os::Close(again);
}

INSTANTIATE_TEST_SUITE_P(
    All, HeldFileTest,
    testing::Values(HeldCase{"ReaderDenyingWriters", GENERIC_READ, FILE_SHARE_READ, false},
                    HeldCase{"ReaderDenyingRenames", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                    HeldCase{"ExclusiveReader", GENERIC_READ, 0, false},
                    HeldCase{"WriterSharingEverything", GENERIC_READ | GENERIC_WRITE, kShareAll, false},
                    HeldCase{"ReaderSharingEverything", GENERIC_READ, kShareAll, true}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaline
