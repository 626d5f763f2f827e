// The operating system under the core: files, the temporary folder, error
// texts, the local date and the system's code page 936 tables. Everything
// else in the core is the same on every system; os_posix.cpp and
// os_windows.cpp implement this header, and CMake builds the one that fits.
//
// Paths are bytes in the system code page, as everywhere in the core. On
// Windows they are converted to UTF-16 with the system's own conversion for
// that code page and given to the wide-character file API, so every name the
// code page can spell opens (Chinese names included); files are always in
// binary mode. Failures are reported as errno values on every system (the
// Windows layer translates its error numbers), so that the runtime's error
// numbers and texts are chosen in one place.
//
// This header includes no system header: <windows.h> stays inside
// os_windows.cpp, so that its macros never rename the program's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tessaline::os {

// What the system knows of a file.
struct FileStatus {
  bool isFolder = false;
  bool isRegular = false;    // a plain file (not a device, a pipe, a folder)
  std::uint64_t size = 0;    // 0 when the system does not know it (pipes, /proc)
  unsigned permissions = 0;  // POSIX permission bits (07777); 0666 or 0444 on Windows
  long long owner = -1;      // POSIX user and group ids; -1 where there are none
  long long group = -1;
  unsigned long long links = 1;  // hard links to the file
};

// Descriptors: >= 0, or -1 with errno set. Interrupted calls are retried inside.
int OpenForReading(const std::string& path);
// Opens an existing file for writing without truncating it: the system's own
// answer to whether the running user may write that file.
int OpenForWriting(const std::string& path);
// A new file at `pathTemplate`, whose last six bytes ("XXXXXX") are replaced
// by a name no existing file has; opened for writing, not inherited by child
// processes. -1 with errno on failure.
int CreateUniqueFile(std::string& pathTemplate);
// Bytes read (0 at the end) or written, or -1 with errno.
long long Read(int fd, void* buffer, std::size_t count);
long long Write(int fd, const void* buffer, std::size_t count);
// Flushes the file's data to the disk. 0, or errno.
int Sync(int fd);
// Moves to the file's start / cuts it to `size` bytes. 0, or errno.
int SeekToStart(int fd);
int Truncate(int fd, std::uint64_t size);
// 0, or errno.
int Close(int fd);
// 0, or errno. FileStatusOf asks about an open file; FileStatusAt follows
// symbolic links and accepts a folder's path with a delimiter at its end.
int FileStatusOf(int fd, FileStatus& status);
int FileStatusAt(const std::string& path, FileStatus& status);

// Gives the open file the owner, group and permissions of the file it
// replaces; false when the system allows no such thing (POSIX; on Windows
// there is nothing to give: true).
bool TakeOverOwnerAndPermissions(int fd, const FileStatus& old);
// True when the file has an access list beyond its mode bits, which a new
// file renamed over it would not have (POSIX ACLs; false on Windows, where a
// new file takes its folder's inherited list).
bool HasAccessList(const std::string& path);
// Permissions for a new file: 0666 less the process's umask (read without
// changing it); 0666 on Windows.
unsigned NewFilePermissions();
// Sets the permission bits of an open file (POSIX; ignored on Windows).
void SetPermissions(int fd, unsigned permissions);

// Moves `from` over `to`, replacing it in one step: rename(2); on Windows
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
// 0, or errno. (Not named ReplaceFile, which <windows.h> makes a macro.)
int MoveReplacing(const std::string& from, const std::string& to);
// Makes a rename in `folder` durable (fsync of the folder; nothing on
// Windows, where the write-through move is durable already).
void SyncFolder(const std::string& folder);
// Deletes a file. 0, or errno.
int RemoveFile(const std::string& path);
// Makes a folder for the user alone (0700 on POSIX). 0, or errno (EEXIST
// when it is there already).
int MakePrivateFolder(const std::string& path);
// The file a write to `path` must replace: `path` itself, or the file its
// chain of symbolic links ends at, so that the links stay (POSIX).
std::string ResolveLinks(const std::string& path);

// The folder for temporary files, without a delimiter at its end: $TMPDIR,
// else /tmp; on Windows the system's (GetTempPathW: TMP, TEMP, ...).
std::string TempFolder();
// The delimiter this system writes between folder names ('/', '\\').
char PathDelimiter();
// The user's folder for cached files, without a delimiter at its end:
// $XDG_CACHE_HOME when absolute, else $HOME/.cache; on Windows
// %LOCALAPPDATA%. "" when there is none.
std::string CacheFolder();
// True for every byte that separates the parts of a path here: "/"; on
// Windows also "\\" and the ":" after a drive letter.
constexpr bool IsPathDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

// The system's text for an errno value, in the system code page.
std::string ErrorText(int err);

// The local calendar time of `when`; without a local time (no usable time
// zone data) the UTC time stands in.
std::tm LocalTime(std::time_t when);

// The memory the system can give the process now without swapping, in
// bytes: MemAvailable of /proc/meminfo on Linux (else the free pages),
// GlobalMemoryStatusEx's available physical memory on Windows. UINT64_MAX
// when the system does not say.
std::uint64_t AvailableMemory();
// Tells the system that [p, p + n) is about to be written whole, so that it
// gives the pages in one go instead of one fault a page (madvise
// MADV_POPULATE_WRITE on Linux; nothing where the system has no such call).
// Only for memory the caller fills: the pages become resident.
void PrepareForWriting(void* p, std::size_t n);

// The code page the system runs in: on POSIX read from the locale variables
// (CodePageFromEnvironment), on Windows GetACP(); 936 or 65001.
int SystemDefaultCodePage();

// The system's tables of code page 936, written into tables of 0x10000
// entries: decode[b] for a single byte b (0x80..0xFF) and decode[lead << 8 |
// trail] for a pair, the one UTF-16 unit it converts to (0: none);
// encode[u] for a unit u >= 0x80, its byte (< 0x100) or its pair (lead << 8 |
// trail), 0 when the code page has none. Best-fit substitutes are not taken.
// From glibc's iconv (CP936) on POSIX, from MultiByteToWideChar and
// WideCharToMultiByte on Windows. False when the system has no such tables.
bool LoadCodePage936(char16_t* decode, std::uint16_t* encode);

// Strict conversion between UTF-8 and UTF-16 (iconv; on Windows
// MultiByteToWideChar and WideCharToMultiByte refusing invalid input): the
// whole input converted and appended, or false at anything that is not a
// character (an overlong form, a surrogate in UTF-8, a lone surrogate).
bool Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out);
bool Utf16ToUtf8Strict(std::u16string_view units, std::string& out);

}  // namespace tessaline::os
