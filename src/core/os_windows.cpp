// os.h on Windows: the C runtime's wide-character descriptors (binary mode,
// not inherited), MoveFileExW, GetTempPathW, FormatMessageW, localtime_s and
// the system's own code page 936 conversion.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "core/codepage.h"
#include "core/os.h"

namespace tessaline::os {

namespace {

// The code page our strings are in, as the system names it.
UINT StringCodePage() { return SystemCodePage() == kCodePageUtf8 ? CP_UTF8 : 936; }

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
  int n = MultiByteToWideChar(StringCodePage(), 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(StringCodePage(), 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(StringCodePage(), 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(StringCodePage(), 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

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
    {ERROR_SHARING_VIOLATION, EACCES},  {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},      {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_DISK_FULL, ENOSPC},          {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},      {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},     {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},        {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_DIRECTORY, ENOTDIR},         {ERROR_NOT_SAME_DEVICE, EXDEV},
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

}  // namespace

int OpenForReading(const std::string& path) {
  int fd = -1;
  errno = _wsopen_s(&fd, Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
  return errno == 0 ? fd : -1;
}

int OpenForWriting(const std::string& path) {
  int fd = -1;
  errno = _wsopen_s(&fd, Wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
  return errno == 0 ? fd : -1;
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
    int fd = -1;
    errno = _wsopen_s(&fd, Wide(pathTemplate).c_str(),
                      _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                      _S_IREAD | _S_IWRITE);
    if (errno == 0) return fd;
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
  }
  return 0;
}

int FileStatusAt(const std::string& path, FileStatus& status) {
  // GetFileAttributesExW accepts a folder's path with a delimiter at its end,
  // which the C runtime's stat refuses.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return LastErrno();
  status.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.isRegular = !status.isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  status.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  status.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return 0;
}

bool TakeOverOwnerAndPermissions(int, const FileStatus&) { return true; }

bool HasAccessList(const std::string&) { return false; }

unsigned NewFilePermissions() { return 0666; }

void SetPermissions(int, unsigned) {}

int MoveReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return LastErrno();
}

void SyncFolder(const std::string&) {}

int RemoveFile(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) ? 0 : LastErrno();
}

int MakePrivateFolder(const std::string& path) {
  return CreateDirectoryW(Wide(path).c_str(), nullptr) ? 0 : LastErrno();
}

std::string ResolveLinks(const std::string& path) { return path; }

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
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "";
  std::wstring folder(buffer, n);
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
