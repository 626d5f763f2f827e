// private_folder.h on Windows: a folder made with an access list for the user
// alone (CreateDirectoryW with a security descriptor), checked by its
// attributes (no reparse point) and its owner (GetSecurityInfo against the
// process token's user and default owner); locks are files opened with no
// sharing at all.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/codepage.h"
#include "core/windows_strings.h"
#include "core/private_folder.h"

namespace tessaline::os {

namespace {

using windows::Narrow;
using windows::Wide;

int ErrnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};

// The process token's information of one class (TokenUser, TokenOwner).
std::unique_ptr<BYTE[]> TokenInformation(TOKEN_INFORMATION_CLASS which) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  GetTokenInformation(token, which, nullptr, 0, &size);
  std::unique_ptr<BYTE[]> info(size > 0 ? new BYTE[size] : nullptr);
  if (info == nullptr || !GetTokenInformation(token, which, info.get(), size, &size)) info.reset();
  CloseHandle(token);
  return info;
}

// True when the object behind `handle` is owned by the running user (or by
// the owner the process gives its new objects, the Administrators group for
// an elevated administrator).
bool OwnedByTheUser(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalFreer> keep(descriptor);
  const auto user = TokenInformation(TokenUser);
  const auto defaultOwner = TokenInformation(TokenOwner);
  if (owner == nullptr) return false;
  if (user != nullptr && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid)) return true;
  return defaultOwner != nullptr && EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(defaultOwner.get())->Owner);
}

// An access list for the user alone, inherited by what the folder holds and
// protected from what its parent would pass on.
bool MakeFolderForTheUser(const std::wstring& path) {
  const auto user = TokenInformation(TokenUser);
  if (user == nullptr) return false;
  LPWSTR sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) return false;
  const std::unique_ptr<void, LocalFreer> keepSid(sid);
  const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  const std::unique_ptr<void, LocalFreer> keepDescriptor(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

}  // namespace

int EnsurePrivateFolder(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (!MakeFolderForTheUser(wide) && GetLastError() != ERROR_ALREADY_EXISTS) return ErrnoOfLastError();
  // The folder itself, never what a reparse point leads to.
  HANDLE folder = CreateFileW(wide.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return ErrnoOfLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  int err = 0;
  if (!GetFileInformationByHandle(folder, &info)) {
    err = ErrnoOfLastError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    err = ELOOP;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    err = ENOTDIR;
  } else if (!OwnedByTheUser(folder)) {
    err = EPERM;
  }
  CloseHandle(folder);
  return err;
}

int ListFolder(const std::string& path, std::vector<std::string>& names) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((Wide(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOfLastError();
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

int OpenPrivateFile(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ErrnoOfLastError();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  int err = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    err = ErrnoOfLastError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    err = ELOOP;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    err = EINVAL;
  } else if (!OwnedByTheUser(file)) {
    err = EPERM;
  }
  const int fd = err == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY) : -1;
  if (fd < 0) {
    CloseHandle(file);
    errno = err != 0 ? err : EMFILE;
    return -1;
  }
  return fd;
}

int HoldLock(const std::string& path) {
  // No sharing at all: another open of the file fails while this one lasts.
  int fd = -1;
  const int err = _wsopen_s(&fd, Wide(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYRW,
                            _S_IREAD | _S_IWRITE);
  if (err != 0) {
    errno = err == EACCES ? EWOULDBLOCK : err;
    return -1;
  }
  return fd;
}

}  // namespace tessaline::os
