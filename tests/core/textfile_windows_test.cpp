// The save on Windows (WriteFileSafely), seen through the Win32 API: a file
// another program holds is not written, a read-only file is refused, what
// ReplaceFileW keeps stays, paths longer than 260 characters save, a link is
// written through, and the copy of an in-place write lies in a private folder.
//
// Where the system under the test cannot hold what a case looks at (Wine:
// no alternate streams, no creation time that can be set, a ReplaceFileW that
// keeps nothing of the old file), the case says so and is skipped.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/os.h"
#include "core/rtl.h"
#include "core/textfile.h"
#include "support/environment.h"
#include "support/scoped_env.h"
#include "support/windows_access.h"

namespace tessaline {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The program's words for a file that another program holds, as the save's
// error report ends with them.
std::string InUse() { return FromUtf8("文件正被其他程序使用，未保存。"); }

std::wstring Utf16(const std::string& gbk) {
  std::wstring wide(gbk.size(), L'\0');
  const int size = static_cast<int>(gbk.size());
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(936, 0, gbk.data(), size, wide.data(), size)));
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  std::string gbk(wide.size() * 2, '\0');
  const int size = static_cast<int>(wide.size());
  gbk.resize(static_cast<std::size_t>(
      WideCharToMultiByte(936, 0, wide.data(), size, gbk.data(), static_cast<int>(gbk.size()), nullptr, nullptr)));
  return gbk;
}

// Every file and folder under `folder` (its long form) and the folder itself
// removed, read-only ones too; links are removed, not followed.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (isFolder && !isLink) {
        RemoveTree(path);
      } else if (isFolder) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// All that an open handle reads from the file's start.
std::string ReadFrom(HANDLE file) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// All that the file (or stream) of that long name holds.
std::string ReadAt(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot open: " + std::to_string(GetLastError()) + ">";
  std::string bytes = ReadFrom(file);
  CloseHandle(file);
  return bytes;
}

class WindowsSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSystemCodePage(kCodePageGbk);
    dir_ = test_support::MakeTempFolder("textfile_windows_test");
    ASSERT_FALSE(dir_.empty());
    // A copy of old content, should a save make one, goes inside the test's folder.
    cache_ = std::make_unique<test_support::ScopedEnv>("LOCALAPPDATA", dir_ + "\\cache");
  }
  void TearDown() override {
    cache_.reset();
    RemoveTree(Long(dir_));
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  static std::wstring Long(const std::string& path) { return os::WidePath(path); }

  static void Write(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
  }
  static std::string Read(const std::string& path) { return ReadAt(Long(path)); }
  // The names in a folder, so that a test sees any temporary file or copy
  // folder left behind.
  static std::set<std::wstring> Names(const std::string& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW((Long(folder) + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      if (std::wstring(entry.cFileName) != L"." && std::wstring(entry.cFileName) != L"..") {
        names.insert(entry.cFileName);
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
  }
  // The message of the save's error, "" when it succeeded.
  static std::string SaveError(const std::string& path, const std::string& bytes) {
    try {
      WriteFileSafely(path, bytes);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  std::string dir_;
  std::unique_ptr<test_support::ScopedEnv> cache_;
};

// ---- a file another program holds ------------------------------------------------

struct HeldCase {
  const char* name;
  DWORD access;  // of the other program's handle
  DWORD share;
  bool saved;
};

class HeldFileSaveTest : public WindowsSaveTest, public testing::WithParamInterface<HeldCase> {};

// A program that keeps the file from being written or renamed, or writes it
// itself, gets nothing written under its hands: the save says why and the
// file stays as it was. A reader that lets everything happen does not stop
// the save, and still reads the old file: the file was replaced, not written
// over in place (no copy of its old content was made either).
TEST_P(HeldFileSaveTest, NothingIsWrittenUnderAnotherProgramsHands) {
  Write(Path("doc.txt"), "old content");
  HANDLE other = CreateFileW(Long(Path("doc.txt")).c_str(), GetParam().access, GetParam().share, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const std::string error = SaveError(Path("doc.txt"), "new");
  if (GetParam().saved) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFrom(other), "old content");
  } else {
    EXPECT_EQ(error, "Cannot create file \"" + Path("doc.txt") + "\". " + InUse());
  }
  CloseHandle(other);
  EXPECT_EQ(Read(Path("doc.txt")), GetParam().saved ? "new" : "old content");
  EXPECT_EQ(Names(dir_), std::set<std::wstring>{L"doc.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    All, HeldFileSaveTest,
    testing::Values(HeldCase{"ReaderDenyingWriters", GENERIC_READ, FILE_SHARE_READ, false},
                    HeldCase{"ReaderDenyingRenames", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                    HeldCase{"ExclusiveReader", GENERIC_READ, 0, false},
                    HeldCase{"WriterSharingEverything", GENERIC_READ | GENERIC_WRITE, kShareAll, false},
                    HeldCase{"ReaderSharingEverything", GENERIC_READ, kShareAll, true}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// The words reach the user through the runtime's error: the load of a file
// another program holds exclusively stays "File access denied".
TEST_F(WindowsSaveTest, AHeldFileLoadsAsAccessDenied) {
  Write(Path("doc.txt"), "old content");
  HANDLE other = CreateFileW(Long(Path("doc.txt")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  try {
    ReadWholeFile(Path("doc.txt"));
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
  }
  CloseHandle(other);
}

// ---- read-only files --------------------------------------------------------------

// Windows lets no one write a file with the read-only attribute: the save is
// refused with the system's reason, and the file keeps its bytes and its
// attribute (also where the system would let the user through: Wine as root).
TEST_F(WindowsSaveTest, AReadOnlyFileIsRefused) {
  Write(Path("doc.txt"), "old content");
  ASSERT_TRUE(SetFileAttributesW(Long(Path("doc.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(SaveError(Path("doc.txt"), "new"),
            "Cannot create file \"" + Path("doc.txt") + "\". " + SystemErrorText(EACCES));
  EXPECT_EQ(Read(Path("doc.txt")), "old content");
  EXPECT_NE(GetFileAttributesW(Long(Path("doc.txt")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Names(dir_), std::set<std::wstring>{L"doc.txt"});
}

// ---- what the replacement keeps ---------------------------------------------------

// The creation time the cases give a file: 3 February 2001.
constexpr ULONGLONG kCreated = 126256320000000000ull;

struct KeptCase {
  const char* name;
  // Gives the file (its long form) the property; false where it cannot.
  bool (*give)(const std::wstring& file);
  // True when the file has the property.
  bool (*has)(const std::wstring& file);
};

bool GiveHidden(const std::wstring& file) { return SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0; }
bool IsHidden(const std::wstring& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool GiveCreationTime(const std::wstring& file) {
  HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME created{static_cast<DWORD>(kCreated), static_cast<DWORD>(kCreated >> 32)};
  const bool ok = SetFileTime(handle, &created, nullptr, nullptr) != 0;
  CloseHandle(handle);
  return ok;
}
bool HasCreationTime(const std::wstring& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return false;
  return (static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32 | data.ftCreationTime.dwLowDateTime) ==
         kCreated;
}

// A list of its own, not inherited from the folder: the user and the
// built-in Users group, who may read.
bool GiveAccessList(const std::wstring& file) {
  const std::wstring sddl = L"D:P(A;;FA;;;" + test_support::UserSid() + L")(A;;FR;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const bool ok = SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return ok;
}
bool HasAccessList(const std::wstring& file) {
  std::vector<std::wstring> grantees;
  if (!test_support::Grantees(file, grantees)) return false;
  return std::find(grantees.begin(), grantees.end(), L"S-1-5-32-545") != grantees.end();
}

// An alternate data stream, as Windows' own programs attach to a file (the
// download zone of a file from the Internet, say).
bool GiveStream(const std::wstring& file) {
  HANDLE stream = CreateFileW((file + L":tessaline.note").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
  if (stream == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(stream, "note", 4, &written, nullptr);
  CloseHandle(stream);
  return true;
}
bool HasStream(const std::wstring& file) {
  // Listed among the file's streams: a file system without streams (Wine)
  // makes a file named "doc.txt:tessaline.note" instead.
  WIN32_FIND_STREAM_DATA data{};
  HANDLE find = FindFirstStreamW(file.c_str(), FindStreamInfoStandard, &data, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool listed = false;
  do {
    listed = listed || std::wstring(data.cStreamName) == L":tessaline.note:$DATA";
  } while (FindNextStreamW(find, &data));
  FindClose(find);
  return listed && ReadAt(file + L":tessaline.note") == "note";
}

class KeptTest : public WindowsSaveTest, public testing::WithParamInterface<KeptCase> {};

// A save keeps what ReplaceFileW keeps: first the system shows that it can
// hold the property and that its own ReplaceFileW keeps it; then a save of a
// file with the property must keep it too (a rename would lose it).
TEST_P(KeptTest, ASaveKeepsIt) {
  const KeptCase& c = GetParam();
  Write(Path("probe.txt"), "old");
  Write(Path("probe.new"), "new");
  if (!c.give(Long(Path("probe.txt"))) || !c.has(Long(Path("probe.txt")))) {
    GTEST_SKIP() << "this file system cannot give a file the " << c.name
                 << " (Wine has no alternate streams, keeps no creation time that is set and holds an access "
                    "list only as the host's permission bits)";
  }
  ASSERT_TRUE(ReplaceFileW(Long(Path("probe.txt")).c_str(), Long(Path("probe.new")).c_str(), nullptr, 0, nullptr,
                           nullptr));
  if (!c.has(Long(Path("probe.txt")))) {
    GTEST_SKIP() << "this system's own ReplaceFileW does not keep the " << c.name
                 << " (Wine's keeps none of a file's attributes, creation time, access list or streams)";
  }
  Write(Path("doc.txt"), "old content");
  ASSERT_TRUE(c.give(Long(Path("doc.txt"))));
  WriteFileSafely(Path("doc.txt"), "new");
  EXPECT_EQ(Read(Path("doc.txt")), "new");
  EXPECT_TRUE(c.has(Long(Path("doc.txt"))));
  EXPECT_EQ(Names(dir_), (std::set<std::wstring>{L"doc.txt", L"probe.txt"}));
}

INSTANTIATE_TEST_SUITE_P(All, KeptTest,
                         testing::Values(KeptCase{"HiddenAttribute", GiveHidden, IsHidden},
                                         KeptCase{"CreationTime", GiveCreationTime, HasCreationTime},
                                         KeptCase{"AccessList", GiveAccessList, HasAccessList},
                                         KeptCase{"AlternateStream", GiveStream, HasStream}),
                         [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// ---- long paths -------------------------------------------------------------------

// A path of more than 260 characters, with Chinese names, given as users
// write it (no \\?\): a new file, its replacement, and the in-place write of
// a file with a second name, with the copy of its old content made and
// removed.
TEST_F(WindowsSaveTest, APathOfMoreThan260Characters) {
  std::string folder = dir_;
  while (Utf16(folder).size() < 280) {
    folder += "\\\xB3\xA4\xC2\xB7\xBE\xB6\xB5\xC4\xCE\xC4\xBC\xFE\xBC\xD0_0123456789";  // 长路径的文件夹_0123456789
    ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr)) << GetLastError();
  }
  const std::string path = folder + "\\\xB1\xED.sql";  // 表.sql
  ASSERT_GT(Utf16(path).size(), 260u);

  WriteFileSafely(path, "first");
  EXPECT_EQ(ReadWholeFile(path), "first");
  WriteFileSafely(path, "second, longer");
  EXPECT_EQ(Read(path), "second, longer");
  EXPECT_EQ(Names(folder), std::set<std::wstring>{L"\u8868.sql"});

  ASSERT_TRUE(CreateHardLinkW(Long(folder + "\\b.sql").c_str(), Long(path).c_str(), nullptr)) << GetLastError();
  WriteFileSafely(path, "third");
  EXPECT_EQ(Read(folder + "\\b.sql"), "third");
  EXPECT_EQ(Names(folder), (std::set<std::wstring>{L"\u8868.sql", L"b.sql"}));
  EXPECT_EQ(Names(Path("cache\\tessaline")), std::set<std::wstring>{});
  EXPECT_TRUE(RemoveFile(path));
}

// ---- links ------------------------------------------------------------------------

bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A save through a symbolic link, or through a linked folder, writes the file
// the link ends at and keeps the link: a rename over the link's own name
// would have put a plain file in its place. Under Wine, which makes no
// Windows link, the links are the host's own (TESSALINE_TEST_LINKS, made by
// the test run), which Wine follows as Windows follows its links.
TEST_F(WindowsSaveTest, ASaveThroughALinkWritesTheFileItEndsAt) {
  std::string links = test_support::GetEnv("TESSALINE_TEST_LINKS").value_or("");
  if (links.empty()) {
    links = Path("links");
    ASSERT_TRUE(CreateDirectoryW(Long(links).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Long(links + "\\real").c_str(), nullptr));
    Write(links + "\\real\\doc.txt", "old");
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    CreateSymbolicLinkW(Long(links + "\\link.txt").c_str(), L"real\\doc.txt", kUnprivileged);
    CreateSymbolicLinkW(Long(links + "\\linked-folder").c_str(), L"real", SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged);
    if (!IsLink(Long(links + "\\link.txt")) || !IsLink(Long(links + "\\linked-folder"))) {
      GTEST_SKIP() << "no symbolic link can be made here (Wine makes none; Windows only in developer mode or as "
                      "administrator)";
    }
  }
  const std::string real = links + "\\real\\doc.txt";
  const std::set<std::wstring> names = Names(links);
  struct Case {
    const char* through;
    const char* bytes;
  };
  for (const Case& c : {Case{"link.txt", "through the link"}, Case{"linked-folder\\doc.txt", "through the folder"}}) {
    SCOPED_TRACE(c.through);
    WriteFileSafely(links + "\\" + c.through, c.bytes);
    EXPECT_EQ(Read(real), c.bytes);
    EXPECT_EQ(Read(links + "\\" + c.through), c.bytes);
  }
  // Still links: a change of the file shows through both.
  HANDLE file = CreateFileW(Long(real).c_str(), GENERIC_WRITE, kShareAll, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "changed", 7, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(Read(links + "\\link.txt"), "changed");
  EXPECT_EQ(Read(links + "\\linked-folder\\doc.txt"), "changed");
  EXPECT_EQ(Names(links), names);
  EXPECT_EQ(Names(links + "\\real"), std::set<std::wstring>{L"doc.txt"});
}

// ---- the copy of an in-place write ------------------------------------------------

// A file with a second name is written in place behind a copy of its old
// content; the copy's folder, %LOCALAPPDATA%\tessaline, is the user's alone
// (the test's folder, where it is made, grants others too).
TEST_F(WindowsSaveTest, TheCopyOfAnInPlaceWriteIsPrivate) {
  Write(Path("a.txt"), "old content");
  ASSERT_TRUE(CreateHardLinkW(Long(Path("b.txt")).c_str(), Long(Path("a.txt")).c_str(), nullptr));
  WriteFileSafely(Path("a.txt"), "new");
  EXPECT_EQ(Read(Path("b.txt")), "new");
  EXPECT_EQ(Names(Path("cache\\tessaline")), std::set<std::wstring>{});
  EXPECT_TRUE(test_support::OnlyTheUserIsGranted(Long(Path("cache\\tessaline"))));
  EXPECT_FALSE(test_support::OnlyTheUserIsGranted(Long(dir_))) << "the test's folder grants no one else";
}

// A backup folder that others may enter (made the ordinary way, with the
// test folder's list) is not used: the copy goes to a fresh private folder
// for temporary files, which goes afterwards, and nothing is put in the
// other one.
TEST_F(WindowsSaveTest, ABackupFolderOthersMayEnterIsNotUsed) {
  ASSERT_TRUE(CreateDirectoryW(Long(Path("cache")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Long(Path("cache\\tessaline")).c_str(), nullptr));
  ASSERT_FALSE(test_support::OnlyTheUserIsGranted(Long(Path("cache\\tessaline"))));
  ASSERT_TRUE(CreateDirectoryW(Long(Path("tmp")).c_str(), nullptr));
  const test_support::ScopedEnv tmp("TMP", Path("tmp"));
  Write(Path("a.txt"), "old content");
  ASSERT_TRUE(CreateHardLinkW(Long(Path("b.txt")).c_str(), Long(Path("a.txt")).c_str(), nullptr));
  // Where the copy lies while the file is written.
  static std::string tmpFolder;
  static std::set<std::wstring> inTmp;
  static bool inShared = false;
  tmpFolder = Path("tmp");
  inTmp.clear();
  static std::string shared;
  shared = Path("cache\\tessaline");
  SetInPlaceStepHookForTesting([](InPlaceStep step) {
    if (step != InPlaceStep::kRecorded) return;
    inShared = !Names(shared).empty();
    for (const std::wstring& name : Names(tmpFolder)) {
      const std::set<std::wstring> inside = Names(tmpFolder + "\\" + Narrow(name));
      inTmp.insert(inside.begin(), inside.end());
    }
  });
  WriteFileSafely(Path("a.txt"), "new");
  SetInPlaceStepHookForTesting(nullptr);
  EXPECT_EQ(Read(Path("b.txt")), "new");
  EXPECT_FALSE(inShared);
  EXPECT_EQ(inTmp.size(), 2u) << "the copy and its record";
  EXPECT_EQ(Names(Path("cache\\tessaline")), std::set<std::wstring>{});
  EXPECT_EQ(Names(Path("tmp")), std::set<std::wstring>{});
}

}  // namespace
}  // namespace tessaline
