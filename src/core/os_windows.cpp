// os.h on Windows: files through CreateFileW, their handles given to the C
// runtime as descriptors (binary mode, not inherited); ReplaceFileW and
// MoveFileExW; GetTempPathW, FormatMessageW, localtime_s and the system's own
// code page 936 conversion. Every path goes to the system in its long form
// (WidePath).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "core/codepage.h"
#include "core/windows_strings.h"
#include "core/os.h"

namespace tessaline::os {

namespace {

using windows::Narrow;
using windows::Wide;

// The system's error numbers and the errno values they stand for; the same
// table gives the text of an errno value back through FormatMessageW.
struct ErrorPair {
  DWORD win32;
  int err;
};
constexpr ErrorPair kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},     {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},       {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},      {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, ETXTBSY}, {ERROR_LOCK_VIOLATION, ETXTBSY},
    {ERROR_WRITE_PROTECT, EACCES},      {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_DISK_FULL, ENOSPC},          {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},      {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},     {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},        {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_DIRECTORY, ENOTDIR},         {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    // A loop of symbolic links, or a chain too long to be anything else.
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    // ReplaceFileW could not remove the old file (it stays as it was): a
    // refusal, as a rename that the folder does not allow.
    {ERROR_UNABLE_TO_REMOVE_REPLACED, EACCES},
};

int ErrnoOf(DWORD win32) {
  for (const ErrorPair& pair : kErrors) {
    if (pair.win32 == win32) return pair.err;
  }
  return EIO;
}

int LastErrno() { return ErrnoOf(GetLastError()); }

DWORD Win32Of(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EISDIR: return ERROR_ACCESS_DENIED;
    default: break;
  }
  for (const ErrorPair& pair : kErrors) {
    if (pair.err == err) return pair.win32;
  }
  return 0;
}

void FillStatus(const struct _stat64& st, FileStatus& status) {
  status.isFolder = (st.st_mode & _S_IFMT) == _S_IFDIR;
  status.isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
  status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  status.permissions = (st.st_mode & _S_IWRITE) ? 0666 : 0444;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The attributes of the file or folder `path` names (not following a link
// at its end), or INVALID_FILE_ATTRIBUTES with the system's error.
DWORD AttributesAt(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
  return data.dwFileAttributes;
}

// The C runtime's descriptor for a handle CreateFileW gave (-1 with errno
// when it gave none); closing the descriptor closes the handle.
int DescriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) {
    errno = LastErrno();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The running user's identity and the owner the system gives what the user
// makes (the user, or the Administrators group for an elevated
// administrator), from the process's token; null where they cannot be read.
class UserIdentity {
 public:
  UserIdentity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    if (Read(token, TokenUser, userBuffer_)) user = reinterpret_cast<TOKEN_USER*>(userBuffer_.data())->User.Sid;
    if (Read(token, TokenOwner, ownerBuffer_)) owner = reinterpret_cast<TOKEN_OWNER*>(ownerBuffer_.data())->Owner;
    CloseHandle(token);
  }
  PSID user = nullptr;
  PSID owner = nullptr;

 private:
  static bool Read(HANDLE token, TOKEN_INFORMATION_CLASS what, std::string& buffer) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0) return false;
    buffer.assign(size, '\0');
    return GetTokenInformation(token, what, buffer.data(), size, &size) != 0;
  }
  std::string userBuffer_;
  std::string ownerBuffer_;
};

// A security descriptor whose access list, protected from the parent's,
// grants the running user alone full access, inherited by files and
// folders made inside; null when the user's identity cannot be read. Freed
// with LocalFree.
PSECURITY_DESCRIPTOR PrivateSecurityDescriptor() {
  const UserIdentity identity;
  wchar_t* sid = nullptr;
  if (identity.user == nullptr || !ConvertSidToStringSidW(identity.user, &sid)) return nullptr;
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

// True when the entry at `path` (long form), of the attributes given, is a
// link: a reparse point that stands for another name (a symbolic link, a
// junction), not one that is the file itself (a cloud placeholder, a
// deduplicated file). A reparse point whose kind cannot be read counts as a
// link.
bool IsLinkAt(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool known = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0;
  CloseHandle(handle);
  return !known || IsReparseTagNameSurrogate(tag.ReparseTag);
}

// A file time as one number: 100 ns units since 1601.
std::int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

void FillIdentity(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& status) {
  status.device = info.dwVolumeSerialNumber;
  status.file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  status.modified = FileTimeValue(info.ftLastWriteTime);
}

// The identity of the file or folder at `path`, from a handle that asks for
// no access to it (so that it opens wherever the file's attributes can be
// read); left as it is when none opens.
void IdentityAt(const std::wstring& path, DWORD extraFlags, FileStatus& status) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info)) {
    status.links = info.nNumberOfLinks;
    FillIdentity(info, status);
  }
  CloseHandle(handle);
}

// The path of `name` in the folder.
std::string InFolder(const Folder& folder, const std::string& name) {
  std::string path = folder.path;
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
  return path + name;
}

}  // namespace

std::wstring WidePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return wide;
  full.resize(n);
  // A device (CON, NUL) comes back as \\.\CON: it keeps that form.
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return full;
}

int OpenForReading(const std::string& path) {
  return DescriptorOf(CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr),
                      _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int OpenForWriting(const std::string& path) {
  const std::wstring wide = WidePath(path);
  // Others may go on reading and may delete the name, but not write while we
  // do. Asking for the right to delete as well finds a program that keeps
  // the file from being renamed (no FILE_SHARE_DELETE), which would stop the
  // replacement; where the file's access list grants writing but not
  // deleting, the file is opened for writing alone.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, kShare, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle != INVALID_HANDLE_VALUE) {
    // Windows lets no one write a read-only file; the check holds the rule
    // also where the system would let the user through (Wine run as root).
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      CloseHandle(handle);
      errno = EACCES;
      return -1;
    }
  }
  return DescriptorOf(handle, _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateUniqueFile(std::string& pathTemplate) {
  static std::atomic<unsigned> counter{0};
  const std::size_t at = pathTemplate.size() - std::min<std::size_t>(pathTemplate.size(), 6);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned long long seed = GetTickCount64() * 2654435761u ^ GetCurrentProcessId() * 40503u ^
                              (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    for (std::size_t k = at; k < pathTemplate.size(); ++k) {
      pathTemplate[k] = kLetters[seed % 36];
      seed = seed / 36 + (seed << 7);
    }
    const int fd = DescriptorOf(CreateFileW(WidePath(pathTemplate).c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr),
                                _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

long long Read(int fd, void* buffer, std::size_t count) {
  return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, 1 << 30)));
}

long long Write(int fd, const void* buffer, std::size_t count) {
  return _write(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, 1 << 30)));
}

int Sync(int fd) { return _commit(fd) == 0 ? 0 : errno; }

int Close(int fd) { return _close(fd) == 0 ? 0 : errno; }

int SeekToStart(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

int Truncate(int fd, std::uint64_t size) { return _chsize_s(fd, static_cast<long long>(size)); }

int FileStatusOf(int fd, FileStatus& status) {
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0) return errno;
  FillStatus(st, status);
  // NTFS has hard links too; a rename over a file with several would cut them.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) {
    status.links = info.nNumberOfLinks;
    FillIdentity(info, status);
  }
  return 0;
}

int FileStatusAt(const std::string& path, FileStatus& status) {
  // GetFileAttributesExW accepts a folder's path with a delimiter at its end,
  // which the C runtime's stat refuses.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return LastErrno();
  status.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.isRegular = !status.isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  status.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  status.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  status.modified = FileTimeValue(data.ftLastWriteTime);
  IdentityAt(WidePath(path), 0, status);
  return 0;
}

// ---- the place a save writes to ----

int OpenFolder(const std::string& path, Folder& folder) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = AttributesAt(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  if (IsLinkAt(wide, attributes)) return ELOOP;
  folder.fd = -1;
  folder.path = path;
  return 0;
}

void CloseFolder(Folder& folder) { folder.fd = -1; }

int FolderStatus(const Folder& folder, FileStatus& status) { return FileStatusAt(folder.path, status); }

int StatusInFolder(const Folder& folder, const std::string& name, FileStatus& status) {
  const std::wstring path = WidePath(InFolder(folder, name));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return LastErrno();
  status.isLink = IsLinkAt(path, data.dwFileAttributes);
  status.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.isRegular = !status.isFolder && !status.isLink && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  status.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  status.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  status.modified = FileTimeValue(data.ftLastWriteTime);
  // A link's own identity; a reparse point that is the file itself, its file's.
  IdentityAt(path, status.isLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0, status);
  return 0;
}

int OpenInFolder(const Folder& folder, const std::string& name, bool forWriting) {
  const std::string path = InFolder(folder, name);
  const std::wstring wide = WidePath(path);
  const DWORD attributes = AttributesAt(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && IsLinkAt(wide, attributes)) {
    errno = ELOOP;
    return -1;
  }
  return forWriting ? OpenForWriting(path) : OpenForReading(path);
}

int CreateUniqueFileInFolder(const Folder& folder, std::string& nameTemplate, unsigned) {
  std::string path = InFolder(folder, nameTemplate);
  const int fd = CreateUniqueFile(path);
  if (fd >= 0) nameTemplate = path.substr(path.size() - nameTemplate.size());
  return fd;
}

int RenameInFolder(const Folder& folder, const std::string& from, const std::string& to, bool replace) {
  const std::string source = InFolder(folder, from);
  const std::string target = InFolder(folder, to);
  if (replace) return MoveReplacing(source, target);
  return MoveFileExW(WidePath(source).c_str(), WidePath(target).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastErrno();
}

int RemoveInFolder(const Folder& folder, const std::string& name) { return RemoveFile(InFolder(folder, name)); }

int SyncFolder(const Folder&) { return 0; }

int ListFolder(const Folder& folder, std::vector<std::string>& names) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(WidePath(InFolder(folder, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastErrno();
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

bool IsPrivateFolder(const Folder& folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(WidePath(folder.path).c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const UserIdentity user;
  // No list at all lets everyone in.
  bool only = user.user != nullptr && owner != nullptr && dacl != nullptr &&
              (EqualSid(owner, user.user) || (user.owner != nullptr && EqualSid(owner, user.owner)));
  for (DWORD k = 0; only && k < dacl->AceCount; ++k) {
    void* ace = nullptr;
    if (!GetAce(dacl, k, &ace)) {
      only = false;
      break;
    }
    const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
    if (type == ACCESS_DENIED_ACE_TYPE) continue;
    // Any other grant (to another, or of a kind not read here) is not private.
    if (type != ACCESS_ALLOWED_ACE_TYPE) {
      only = false;
      break;
    }
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    // The system itself may enter every folder whatever its list says.
    only = EqualSid(sid, user.user) || IsWellKnownSid(sid, WinLocalSystemSid);
  }
  LocalFree(descriptor);
  return only;
}

int RemoveEmptyFolder(const std::string& path) {
  return RemoveDirectoryW(WidePath(path).c_str()) ? 0 : LastErrno();
}

int MakeUniquePrivateFolder(std::string& pathTemplate) {
  static std::atomic<unsigned> counter{0};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  PSECURITY_DESCRIPTOR descriptor = PrivateSecurityDescriptor();
  // Without the user's identity no private folder can be made: none is made.
  if (descriptor == nullptr) return EACCES;
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  const std::size_t at = pathTemplate.size() - std::min<std::size_t>(pathTemplate.size(), 6);
  int err = EEXIST;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned long long seed = GetTickCount64() * 2654435761u ^ GetCurrentProcessId() * 40503u ^
                              (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    for (std::size_t k = at; k < pathTemplate.size(); ++k) {
      pathTemplate[k] = kLetters[seed % 36];
      seed = seed / 36 + (seed << 7);
    }
    if (CreateDirectoryW(WidePath(pathTemplate).c_str(), &security)) {
      err = 0;
      break;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      err = LastErrno();
      break;
    }
  }
  LocalFree(descriptor);
  return err;
}

bool HasAccessList(int) { return false; }

bool IsReparsePoint(int fd) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool CopyAccessList(int, int) { return true; }

bool CopyUserAttributes(int, int) { return true; }

bool TakeOverOwner(int, const FileStatus&) { return true; }

bool SetPermissions(int, unsigned) { return true; }

int MoveReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = WidePath(from);
  const std::wstring target = WidePath(to);
  if (AttributesAt(target) != INVALID_FILE_ATTRIBUTES) {
    // ReplaceFileW gives the new file the old one's access list, creation
    // time, alternate streams and attributes, as Windows' own editors save.
    if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, 0, nullptr, nullptr)) {
      // REPLACEFILE_WRITE_THROUGH is documented as unsupported: the file is
      // flushed once more, which takes its new directory entry to the disk.
      HANDLE replaced = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
      if (replaced != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(replaced);
        CloseHandle(replaced);
      }
      return 0;
    }
    const DWORD error = GetLastError();
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT without a backup name: the old file
    // is gone and the new one still has its temporary name. It is moved to
    // the free name below; an old file that vanished meanwhile likewise.
    if (AttributesAt(target) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND) {
      // A file system that cannot replace a file this way (some network and
      // virtual drives) leaves both files as they were: the save writes in
      // place instead, as where the folder refuses the rename.
      const bool unsupported =
          error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER;
      return unsupported ? EPERM : ErrnoOf(error);
    }
  }
  // A new name: the move never replaces a file that has appeared meanwhile.
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return LastErrno();
}

int RemoveFile(const std::string& path) {
  return DeleteFileW(WidePath(path).c_str()) ? 0 : LastErrno();
}

int MakePrivateFolder(const std::string& path) {
  const std::wstring wide = WidePath(path);
  // An existing folder is not touched (it may be the user's own
  // %LOCALAPPDATA%, whose list must stay as Windows made it).
  if (AttributesAt(wide) != INVALID_FILE_ATTRIBUTES) return EEXIST;
  PSECURITY_DESCRIPTOR descriptor = PrivateSecurityDescriptor();
  // Without the user's identity no private folder can be made: none is made.
  if (descriptor == nullptr) return EACCES;
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  const int err = CreateDirectoryW(wide.c_str(), &security) ? 0 : LastErrno();
  LocalFree(descriptor);
  return err;
}

namespace {

// The final path of what `path` (long form) opens, every symbolic link and
// junction on the way followed (GetFinalPathNameByHandleW), in the form users
// write (C:\..., \\server\...). 0 with `resolved`; ENOENT and the like when
// nothing opens there, ELOOP for a loop of links; EILSEQ where the code page
// cannot spell the name (it would name another file).
int FinalPath(const std::wstring& path, std::string& resolved) {
  // Opened without any access, so that nothing else is stopped by it.
  HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::wstring name(GetFinalPathNameByHandleW(handle, nullptr, 0, kFlags), L'\0');
  const DWORD n =
      name.empty() ? 0 : GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), kFlags);
  const int err = n == 0 ? LastErrno() : 0;
  CloseHandle(handle);
  if (n == 0) return err;
  if (n >= name.size()) return ENAMETOOLONG;
  name.resize(n);
  if (StartsWith(name, L"\\\\?\\UNC\\")) {
    name = L"\\\\" + name.substr(8);
  } else if (StartsWith(name, L"\\\\?\\") && name.size() >= 7 && name[5] == L':') {
    name = name.substr(4);
  }
  std::string narrow = Narrow(name);
  if (Wide(narrow) != name) return EILSEQ;
  resolved = std::move(narrow);
  return 0;
}

}  // namespace

int ResolveLinks(const std::string& path, std::string& resolved) {
  const int err = FinalPath(WidePath(path), resolved);
  // A loop of links is an error. A file that does not exist yet is made at
  // its own name; one whose final name the code page cannot spell is looked
  // at under its own name, where a link is then refused (OpenInFolder).
  if (err == ELOOP) return ELOOP;
  if (err != 0) resolved = path;
  return 0;
}

int ResolveFolderPath(const std::string& folder, std::string& resolved) {
  const std::wstring wide = WidePath(folder);
  const DWORD attributes = AttributesAt(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  std::string full;
  if (const int err = FinalPath(wide, full); err == ELOOP) {
    return ELOOP;
  } else if (err != 0) {
    // Where the final name cannot be had or spelled: the full path as the
    // system reads it, without its long prefix.
    std::wstring plain = wide;
    if (StartsWith(plain, L"\\\\?\\UNC\\")) {
      plain = L"\\\\" + plain.substr(8);
    } else if (StartsWith(plain, L"\\\\?\\")) {
      plain = plain.substr(4);
    }
    full = Narrow(plain);
  }
  // Keep "C:\": without its delimiter it would name the drive's current folder.
  while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  resolved = std::move(full);
  return 0;
}

long long CurrentUser() { return -1; }

std::string TempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  std::wstring folder = n > 0 && n <= MAX_PATH + 1 ? std::wstring(buffer, n) : std::wstring(L"C:\\");
  // Keep "C:\": without its delimiter it would name the drive's current folder.
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return Narrow(folder);
}

char PathDelimiter() { return '\\'; }

std::string CacheFolder() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size == 0) return "";
  std::wstring folder(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size);
  if (n == 0 || n >= size) return "";
  folder.resize(n);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return Narrow(folder);
}

std::string ErrorText(int err) {
  if (DWORD code = Win32Of(err); code != 0) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
      wide.pop_back();
    }
    if (!wide.empty()) return Narrow(wide);
  }
  char buf[256];
  buf[0] = '\0';
  if (strerror_s(buf, sizeof buf, err) != 0 || buf[0] == '\0') return "Unknown error " + std::to_string(err);
  return buf;
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  if (localtime_s(&local, &when) != 0) gmtime_s(&local, &when);
  return local;
}

void PrepareForWriting(void* /*p*/, std::size_t /*n*/) {}  // the pages come as they are written

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

int SystemDefaultCodePage() { return GetACP() == CP_UTF8 ? kCodePageUtf8 : kCodePageGbk; }

bool LoadCodePage936(char16_t* decode, std::uint16_t* encode) {
  CPINFO info{};
  if (!GetCPInfo(936, &info)) return false;
  auto decodeBytes = [](const char* bytes, int length) -> char16_t {
    wchar_t out[4];
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, length, out, 4);
    return n == 1 ? static_cast<char16_t>(out[0]) : 0;
  };
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {static_cast<char>(b)};
    decode[b] = decodeBytes(in, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      decode[lead << 8 | trail] = decodeBytes(in, 2);
    }
  }
  for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    wchar_t in[1] = {static_cast<wchar_t>(u)};
    char out[4];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, in, 1, out, 4, nullptr, &usedDefault);
    if (usedDefault) continue;
    auto byte = [&](int k) { return static_cast<unsigned char>(out[k]); };
    if (n == 1 && byte(0) >= 0x80) encode[u] = byte(0);
    if (n == 2 && byte(0) >= 0x81) encode[u] = static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
  }
  return true;
}

bool Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out) {
  if (utf8.empty()) return true;
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, reinterpret_cast<wchar_t*>(out.data() + at),
                      n);
  return true;
}

bool Utf16ToUtf8Strict(std::u16string_view units, std::string& out) {
  if (units.empty()) return true;
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int size = static_cast<int>(units.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, size, out.data() + at, n, nullptr, nullptr);
  return true;
}

}  // namespace tessaline::os
