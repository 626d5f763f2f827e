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
// numbers and texts are chosen in one place. A file that another program
// holds open so that it may not be written or replaced (on Windows a sharing
// or lock violation) is ETXTBSY, the errno of a busy file.
//
// On Windows every path reaches the wide-character API in its long form
// (WidePath: absolute, with the \\?\ or \\?\UNC\ prefix), so that a path of
// more than 260 characters opens like any other.
//
// This header includes no system header: <windows.h> stays inside
// os_windows.cpp, so that its macros never rename the program's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::os {

// What the system knows of a file.
struct FileStatus {
  bool isFolder = false;
  bool isRegular = false;    // a plain file (not a device, a pipe, a folder)
  bool isLink = false;       // a symbolic link (Windows: a reparse point); only StatusInFolder, which
                             // does not follow one, can tell
  std::uint64_t size = 0;    // 0 when the system does not know it (pipes, /proc)
  unsigned permissions = 0;  // POSIX permission bits (07777); 0666 or 0444 on Windows
  long long owner = -1;      // POSIX user and group ids; -1 where there are none
  long long group = -1;
  unsigned long long links = 1;  // hard links to the file
  // The file's identity: the file system it is on and its number there
  // (st_dev and st_ino; on Windows the volume's serial number and the file
  // index). 0 where the system does not tell (FileStatusAt on Windows for a
  // file it may not open).
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  // When its content last changed, in the system's own units (POSIX:
  // nanoseconds since 1970; Windows: 100 ns since 1601).
  std::int64_t modified = 0;
};

// Descriptors: >= 0, or -1 with errno set. Interrupted calls are retried inside.
// On Windows the file stays open to other programs for reading, writing and
// deleting while it is read. Opens for reading without waiting for a pipe or
// a device to be ready: the caller looks at what it opened (FileStatusOf)
// before reading.
int OpenForReading(const std::string& path);
// Opens an existing file for writing without truncating it: the system's own
// answer to whether the running user may write that file. On Windows a file
// with the read-only attribute is refused (EACCES) as Windows refuses it to
// everyone, and so is a file that another program has open for writing or
// keeps from being written, renamed or deleted (ETXTBSY); while the
// descriptor is open, no other program may open the file for writing.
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

// ---- the place a save writes to ----
// A save names its files relative to their folder, opened once, so that what
// the folder's path leads to cannot change under it (a folder swapped for a
// link after it was looked at).
//  POSIX: `fd` is the folder's descriptor, opened without following a link at
//  the path's last part; every file in it is opened, made, renamed and
//  removed relative to it (openat, renameat), never following a link at the
//  file's name.
//  Windows: `path` alone, checked to be a folder and no link (no symbolic
//  link, no junction); files in it are named by joining the two, and every
//  path reaches the system in its long form (WidePath).
struct Folder {
  int fd = -1;
  std::string path;
};
// 0, or errno: ENOENT (missing), ENOTDIR (not a folder), ELOOP (a symbolic
// link at the path's last part).
int OpenFolder(const std::string& path, Folder& folder);
void CloseFolder(Folder& folder);
// 0, or errno.
int FolderStatus(const Folder& folder, FileStatus& status);
// What stands at `name` in the folder, a symbolic link not followed (isLink;
// on Windows a symbolic link or a junction; a reparse point that is no link,
// such as a cloud placeholder, is a plain file).
int StatusInFolder(const Folder& folder, const std::string& name, FileStatus& status);
// Opens an existing file of the folder for reading, or for writing without
// truncating it; never through a symbolic link (ELOOP), and without waiting
// for a pipe or a device. Descriptor, or -1 with errno.
int OpenInFolder(const Folder& folder, const std::string& name, bool forWriting);
// A new file in the folder named `nameTemplate` with its last six bytes
// ("XXXXXX") replaced by a name no entry has, opened for reading and writing.
// `permissions` go through the system's own rules for a new file (POSIX: the
// umask, or the folder's default access list). -1 with errno on failure.
int CreateUniqueFileInFolder(const Folder& folder, std::string& nameTemplate, unsigned permissions);
// Renames `from` to `to` within the folder in one step; with `replace` false
// an entry at `to` is never replaced (EEXIST). On Windows the replacing move
// is MoveReplacing (ReplaceFileW) and the other a write-through MoveFileExW
// without replacing. Nothing of ours may hold `to` open (on Windows an open
// handle stops the replacement). 0, or errno.
int RenameInFolder(const Folder& folder, const std::string& from, const std::string& to, bool replace);
// Removes a file of the folder. 0, or errno.
int RemoveInFolder(const Folder& folder, const std::string& name);
// Makes the folder's entries durable (fsync of the folder; nothing on
// Windows, where the write-through move is durable already). 0, or errno.
int SyncFolder(const Folder& folder);
// The names in the folder, without "." and "..". 0, or errno.
int ListFolder(const Folder& folder, std::vector<std::string>& names);
// True when the folder belongs to the running user and no one else may
// enter it: POSIX its owner, and a mode without group and other bits;
// Windows its owner, and an access list of its own (not inherited) that
// grants the user alone (and the system itself), as MakePrivateFolder makes it.
bool IsPrivateFolder(const Folder& folder);
// Makes a folder for the user alone (0700 on POSIX; on Windows an access
// list, not inherited, that grants the running user alone, and what is made
// in it inherits that). 0, or errno (EEXIST when it is there already: an
// existing folder is left as it is).
int MakePrivateFolder(const std::string& path);
// Removes a folder that is empty. 0, or errno.
int RemoveEmptyFolder(const std::string& path);
// A new folder for the user alone at `pathTemplate`, whose last six bytes
// ("XXXXXX") become a name no entry has (mkdtemp; on Windows with the access
// list of MakePrivateFolder). 0, or errno.
int MakeUniquePrivateFolder(std::string& pathTemplate);

// ---- what a replacing file takes over ----
// True when the file has an access list beyond its mode bits (POSIX ACLs;
// false on Windows, where MoveReplacing keeps the old file's list).
bool HasAccessList(int fd);
// True when the open file is a Windows reparse point that is no link (a
// cloud placeholder, a deduplicated file): replacing its name would replace
// the reparse point itself, so such a file is written only in place. False
// on POSIX.
bool IsReparsePoint(int fd);
// Gives the file `to` exactly the access list of `from`, or none when `from`
// has none (a list `to` inherited from its folder is taken off). False when
// the system allows no such thing. Windows: true (nothing to do here: the
// replacement by MoveReplacing keeps the old file's list).
bool CopyAccessList(int from, int to);
// Gives the file `to` the user's own extended attributes of `from` (POSIX
// "user.*"). False when they cannot all be given. Windows: true.
bool CopyUserAttributes(int from, int to);
// Gives the file the owner and group of `old` (POSIX; true on Windows); false
// when the system allows it not.
bool TakeOverOwner(int fd, const FileStatus& old);
// Sets the permission bits, set-user-id and set-group-id included (POSIX; a
// write or a change of owner clears those, so this comes after both). False
// when the system refuses. Windows: true.
bool SetPermissions(int fd, unsigned permissions);

// Moves `from` over `to`, replacing it in one step: rename(2). On Windows
// an existing `to` is replaced by ReplaceFileW, which keeps its access list,
// creation time, alternate streams and attributes, and is flushed
// afterwards (EPERM where the file system cannot replace a file so); a new
// name is given by MoveFileExW with MOVEFILE_WRITE_THROUGH and never
// replaces a file that has appeared meanwhile. 0, or errno; on a failure
// `to` is as it was, except where the system removed it and the move of
// `from` failed too: `to` is then missing and `from` holds the only copy.
// (Not named ReplaceFile, which <windows.h> makes a macro.)
int MoveReplacing(const std::string& from, const std::string& to);
// Deletes a file. 0, or errno.
int RemoveFile(const std::string& path);
// The file a write to `path` must replace: `path` itself, or the file its
// chain of symbolic links ends at, so that the links stay. On Windows the
// final path of the file the name opens (GetFinalPathNameByHandleW: symbolic
// links and junctions followed), where the code page can spell it; else
// `path`. 0, or errno: ELOOP for a loop of links (or a chain too long to be
// one).
int ResolveLinks(const std::string& path, std::string& resolved);
// The folder's full path with every symbolic link in it resolved (POSIX
// realpath; Windows the final path as for ResolveLinks, where the code page
// can spell it, else GetFullPathNameW's). 0, or errno.
int ResolveFolderPath(const std::string& folder, std::string& resolved);
// The running user's id (POSIX effective user id); -1 on Windows.
long long CurrentUser();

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

#ifdef _WIN32
// The form in which a path reaches the wide-character API: converted from
// the code page, made absolute and normalised by GetFullPathNameW ("/" to
// "\\", "." and ".." resolved, as the system itself reads the name), then
// given the \\?\ prefix (\\?\UNC\ for a network path) that lifts the
// 260-character limit. A path in that form already, and a device name
// (\\.\...), stay as they are.
std::wstring WidePath(const std::string& path);
#endif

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
// MADV_POPULATE_WRITE on Linux, a few megabytes a call so that other threads
// mapping memory meanwhile do not wait long; nothing where the system has no
// such call).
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
