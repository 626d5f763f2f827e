// os.h on POSIX systems (Linux): file descriptors, iconv, localtime_r.
#include "core/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/codepage.h"
#include "core/rtl.h"

namespace tessaline::os {

namespace {

void FillStatus(const struct stat& st, FileStatus& status) {
  status.isFolder = S_ISDIR(st.st_mode);
  status.isRegular = S_ISREG(st.st_mode);
  status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  status.permissions = st.st_mode & 07777;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.links = st.st_nlink;
  status.isLink = S_ISLNK(st.st_mode);
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.file = static_cast<std::uint64_t>(st.st_ino);
  status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The access list of a file as the kernel keeps it (the form of acl(5) that
// getfacl reads): copying these bytes copies the list, with no library.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";

// An attribute's value; false with errno when there is none or it cannot be read.
bool AttributeOf(int fd, const char* name, std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // it grew between the two calls: again
  }
  return false;
}

// Six letters and digits for a unique name.
void FillUniqueSuffix(std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned long long>(::getpid())};
  const std::size_t at = name.size() - std::min<std::size_t>(name.size(), 6);
  for (std::size_t k = at; k < name.size(); ++k) name[k] = kLetters[random() % 62];
}

// strerror_r comes in two flavours (GNU: returns the text; XSI: fills buf).
[[maybe_unused]] const char* StrErrorResult(const char* result, const char*) { return result; }
[[maybe_unused]] const char* StrErrorResult(int result, const char* buf) {
  return result == 0 ? buf : nullptr;
}

}  // namespace

int OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // Reading then waits as reading does; the caller reads only a plain file.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenForWriting(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CreateUniqueFile(std::string& pathTemplate) { return ::mkostemp(pathTemplate.data(), O_CLOEXEC); }

long long Read(int fd, void* buffer, std::size_t count) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, std::min<std::size_t>(count, 1 << 30));
    if (got >= 0 || errno != EINTR) return got;
  }
}

long long Write(int fd, const void* buffer, std::size_t count) {
  for (;;) {
    ssize_t written = ::write(fd, buffer, std::min<std::size_t>(count, 1 << 30));
    if (written >= 0 || errno != EINTR) return written;
  }
}

int Sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int SeekToStart(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

int Truncate(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno; }

int FileStatusOf(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  FillStatus(st, status);
  return 0;
}

int FileStatusAt(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  FillStatus(st, status);
  return 0;
}

int OpenFolder(const std::string& path, Folder& folder) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  folder.fd = fd;
  folder.path = path;
  return 0;
}

void CloseFolder(Folder& folder) {
  if (folder.fd >= 0) ::close(folder.fd);
  folder.fd = -1;
}

int FolderStatus(const Folder& folder, FileStatus& status) { return FileStatusOf(folder.fd, status); }

int StatusInFolder(const Folder& folder, const std::string& name, FileStatus& status) {
  struct stat st {};
  if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  FillStatus(st, status);
  return 0;
}

int OpenInFolder(const Folder& folder, const std::string& name, bool forWriting) {
  const int access = forWriting ? O_WRONLY : O_RDONLY;
  int fd;
  do {
    fd = ::openat(folder.fd, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateUniqueFileInFolder(const Folder& folder, std::string& nameTemplate, unsigned permissions) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    FillUniqueSuffix(nameTemplate);
    const int fd = ::openat(folder.fd, nameTemplate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(permissions));
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

int RenameInFolder(const Folder& folder, const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(folder.fd, from.c_str(), folder.fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link fails on an
  // existing name just the same, and the temporary name goes afterwards.
  if (::linkat(folder.fd, from.c_str(), folder.fd, to.c_str(), 0) != 0) return errno;
  ::unlinkat(folder.fd, from.c_str(), 0);
  return 0;
}

int RemoveInFolder(const Folder& folder, const std::string& name) {
  return ::unlinkat(folder.fd, name.c_str(), 0) == 0 ? 0 : errno;
}

int SyncFolder(const Folder& folder) { return ::fsync(folder.fd) == 0 ? 0 : errno; }

int ListFolder(const Folder& folder, std::vector<std::string>& names) {
  const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  return err;
}

bool IsPrivateFolder(const Folder& folder) {
  struct stat st {};
  return ::fstat(folder.fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

int MakePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno; }

int RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

int MakeUniquePrivateFolder(std::string& pathTemplate) {
  return ::mkdtemp(pathTemplate.data()) != nullptr ? 0 : errno;
}

bool HasAccessList(int fd) { return ::fgetxattr(fd, kAccessListAttribute, nullptr, 0) >= 0; }

bool IsReparsePoint(int) { return false; }

bool CopyAccessList(int from, int to) {
  std::string list;
  if (AttributeOf(from, kAccessListAttribute, list)) {
    return ::fsetxattr(to, kAccessListAttribute, list.data(), list.size(), 0) == 0;
  }
  if (errno != ENODATA && errno != ENOTSUP) return false;
  // None on the old file: none on the new one either, whatever its folder's
  // default list gave it (no list: nothing to take off).
  return ::fremovexattr(to, kAccessListAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool CopyUserAttributes(int from, int to) {
  std::string names;
  for (int attempt = 0;; ++attempt) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without attributes has none to lose
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE || attempt == 3) return false;
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.rfind("user.", 0) != 0) continue;
    std::string value;
    if (!AttributeOf(from, name.c_str(), value)) return false;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

bool TakeOverOwner(int fd, const FileStatus& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if (static_cast<long long>(made.st_uid) == old.owner && static_cast<long long>(made.st_gid) == old.group) return true;
  return ::fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) == 0;
}

bool SetPermissions(int fd, unsigned permissions) { return ::fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

int MoveReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int ResolveLinks(const std::string& path, std::string& resolved) {
  std::string current = path;
  // The system's own bound on the links of one path (40 on Linux).
  for (int hop = 0; hop <= 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = current;
      return 0;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    ssize_t len = ::readlink(current.c_str(), target.data(), target.size());
    if (len < 0) return errno;
    if (static_cast<std::size_t>(len) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(len));
    if (!target.empty() && target[0] == '/') {
      current = target;
    } else {
      current = ExtractFilePath(current) + target;
    }
  }
  return ELOOP;  // a loop of links
}

int ResolveFolderPath(const std::string& folder, std::string& resolved) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return errno;
  resolved = real;
  std::free(real);
  return 0;
}

long long CurrentUser() { return static_cast<long long>(::geteuid()); }

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

char PathDelimiter() { return '/'; }

std::string CacheFolder() {
  std::string cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {  // a relative value is not to be used
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    cache = std::string(home) + "/.cache";
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  return cache;
}

std::string ErrorText(int err) {
  char buf[256];
  buf[0] = '\0';
  const char* text = StrErrorResult(strerror_r(err, buf, sizeof buf), buf);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(err);
  return text;
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) gmtime_r(&when, &local);
  return local;
}

std::uint64_t AvailableMemory() {
  if (FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    }
    std::fclose(meminfo);
    if (found) return static_cast<std::uint64_t>(kib) * 1024;
  }
#if defined(_SC_AVPHYS_PAGES)
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
  return UINT64_MAX;
}

void PrepareForWriting(void* p, std::size_t n) {
#if defined(__linux__)
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE (Linux 5.14); older systems refuse it, harmlessly
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  if (end <= begin) return;
  // A text of many megabytes is written whole: its 2 MB stretches are given
  // as huge pages where the system offers them on request, which it hands
  // out several times faster than the small pages of the same memory.
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t hugeBegin = (begin + kHuge - 1) & ~(kHuge - 1), hugeEnd = end & ~(kHuge - 1);
  if (hugeEnd > hugeBegin) madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
  // A few megabytes a call: the call holds the process's address space for
  // as long as it runs, and another thread that maps memory meanwhile (the
  // window's, while a command runs on a worker) waits for it.
  constexpr std::uintptr_t kPiece = std::uintptr_t{8} << 20;
  for (std::uintptr_t at = begin; at < end; at += kPiece) {
    if (madvise(reinterpret_cast<void*>(at), std::min(kPiece, end - at), kPopulateWrite) != 0) break;
  }
#else
  (void)p;
  (void)n;
#endif
}

int SystemDefaultCodePage() { return CodePageFromEnvironment(); }

namespace {

char16_t DecodeOne(iconv_t cd, unsigned char* in, std::size_t inLen) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[8];
  char* inPtr = reinterpret_cast<char*>(in);
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
  if (inLen != 0 || outPtr - out != 2) return 0;  // not exactly one BMP unit
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

std::uint16_t EncodeOne(iconv_t cd, char16_t u) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  char out[8];
  char* inPtr = in;
  std::size_t inLeft = 2;
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
  std::size_t n = static_cast<std::size_t>(outPtr - out);
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(out[k]); };
  if (n == 1 && byte(0) >= 0x80) return byte(0);
  if (n == 2 && byte(0) >= 0x81) return static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
  return 0;
}

// The tables are asked of iconv many characters a call rather than one: the
// pairs of a lead byte converted as far as they go (the pair a run stops at
// has no character and is stepped over), the units of the BMP in one run
// that leaves out what has none. The entries are those DecodeOne and
// EncodeOne give, one character at a time, which is how they are asked
// wherever an output cannot be told apart character by character.

// One iconv call from a fresh state over [in, in + inSize): the bytes taken
// and written, and whether it stopped at a character without a mapping.
struct Converted {
  std::size_t taken = 0;
  std::size_t written = 0;
  bool stoppedAtUnmapped = false;
  bool failedOtherwise = false;
};
Converted ConvertRun(iconv_t cd, const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in));
  std::size_t inLeft = inSize;
  char* outPtr = out;
  std::size_t outLeft = outSize;
  Converted result;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    result.stoppedAtUnmapped = errno == EILSEQ;
    result.failedOtherwise = !result.stoppedAtUnmapped;
  }
  result.taken = inSize - inLeft;
  result.written = outSize - outLeft;
  return result;
}

// decode[] for the pairs of one lead byte.
void DecodeRow(iconv_t cd, unsigned lead, char16_t* decode) {
  unsigned char pairs[2 * 190];
  unsigned trails[190];
  std::size_t count = 0;
  for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
    if (trail == 0x7F) continue;
    pairs[2 * count] = static_cast<unsigned char>(lead);
    pairs[2 * count + 1] = static_cast<unsigned char>(trail);
    trails[count++] = trail;
  }
  char out[8 * 190];
  std::size_t done = 0;
  while (done < count) {
    const Converted run = ConvertRun(cd, pairs + 2 * done, 2 * (count - done), out, sizeof out);
    // Every pair taken gave exactly one unit (not a surrogate): two bytes in, two out.
    bool oneUnitEach = run.taken % 2 == 0 && run.written == run.taken && !run.failedOtherwise;
    for (std::size_t k = 0; oneUnitEach && k < run.written / 2; ++k) {
      const auto unit = static_cast<char16_t>(static_cast<unsigned char>(out[2 * k]) |
                                              static_cast<unsigned char>(out[2 * k + 1]) << 8);
      oneUnitEach = unit < 0xD800 || unit > 0xDFFF;
    }
    if (!oneUnitEach) {
      for (; done < count; ++done) decode[lead << 8 | trails[done]] = DecodeOne(cd, pairs + 2 * done, 2);
      return;
    }
    for (std::size_t k = 0; k < run.taken / 2; ++k) {
      decode[lead << 8 | trails[done + k]] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * k]) |
                                                                   static_cast<unsigned char>(out[2 * k + 1]) << 8);
    }
    done += run.taken / 2;
    if (run.stoppedAtUnmapped) decode[lead << 8 | trails[done++]] = 0;
  }
}

// encode[] for the units [first, last] (no surrogates), each followed by an
// LF in one run through "CP936//IGNORE", which leaves out what has no
// mapping and goes on: the output between two LFs is the unit's (an LF is
// no byte of a pair). False, with nothing written, when the output does not
// split so, one piece a unit.
bool EncodeUnitsIgnoring(unsigned first, unsigned last, std::uint16_t* encode) {
  iconv_t cd = iconv_open("CP936//IGNORE", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const std::size_t total = last - first + 1;
  std::vector<unsigned char> in(4 * total);
  for (std::size_t k = 0; k < total; ++k) {
    in[4 * k] = static_cast<unsigned char>((first + k) & 0xFF);
    in[4 * k + 1] = static_cast<unsigned char>((first + k) >> 8);
    in[4 * k + 2] = '\n';
    in[4 * k + 3] = 0;
  }
  std::vector<char> out(3 * total + 16);
  char* inPtr = reinterpret_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  // It may stop at a unit it leaves out (EILSEQ) and is then called again.
  while (inLeft > 0) {
    const std::size_t before = inLeft;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ || inLeft == before) break;
  }
  iconv_close(cd);
  if (inLeft != 0) return false;
  const std::size_t written = out.size() - outLeft;
  std::vector<std::uint16_t> values;
  values.reserve(total);
  std::size_t pieceStart = 0;
  for (std::size_t at = 0; at < written; ++at) {
    if (out[at] != '\n') continue;
    const std::size_t n = at - pieceStart;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(out[pieceStart + k]); };
    // As EncodeOne takes a unit's bytes.
    std::uint16_t value = 0;
    if (n == 1 && byte(0) >= 0x80) value = byte(0);
    if (n == 2 && byte(0) >= 0x81) value = static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
    values.push_back(value);
    pieceStart = at + 1;
  }
  if (values.size() != total || pieceStart != written) return false;
  std::copy(values.begin(), values.end(), encode + first);
  return true;
}

// encode[] for the units [first, last] one at a time.
void EncodeUnits(iconv_t cd, unsigned first, unsigned last, std::uint16_t* encode) {
  if (EncodeUnitsIgnoring(first, last, encode)) return;
  for (unsigned u = first; u <= last; ++u) encode[u] = EncodeOne(cd, static_cast<char16_t>(u));
}

}  // namespace

bool LoadCodePage936(char16_t* decode, std::uint16_t* encode) {
  iconv_t toUnicode = iconv_open("UTF-16LE", "CP936");
  if (toUnicode == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_t fromUnicode = iconv_open("CP936", "UTF-16LE");
  if (fromUnicode == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(toUnicode);
    return false;
  }
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    unsigned char in[1] = {static_cast<unsigned char>(b)};
    decode[b] = DecodeOne(toUnicode, in, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) DecodeRow(toUnicode, lead, decode);
  EncodeUnits(fromUnicode, 0x80, 0xD7FF, encode);
  EncodeUnits(fromUnicode, 0xE000, 0xFFFF, encode);
  iconv_close(toUnicode);
  iconv_close(fromUnicode);
  return true;
}

namespace {

// Converts all of `in` with iconv; false at the first byte that does not convert.
bool IconvAll(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  std::size_t used = out.size();
  out.resize(used + 2 * in.size() + 16);  // UTF-8 <-> UTF-16: at most twice the bytes
  char* outPtr = out.data() + used;
  std::size_t outLeft = out.size() - used;
  const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  iconv_close(cd);
  return result != static_cast<std::size_t>(-1) && inLeft == 0;
}

}  // namespace

bool Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out) {
  std::string bytes;
  if (!IconvAll("UTF-16LE", "UTF-8", utf8, bytes)) return false;
  const std::size_t at = out.size();
  out.resize(at + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
    out[at + i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return true;
}

bool Utf16ToUtf8Strict(std::u16string_view units, std::string& out) {
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return IconvAll("UTF-8", "UTF-16LE", bytes, out);
}

}  // namespace tessaline::os
