#include "core/textfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/codepage.h"
#include "core/os.h"
#include "core/rtl.h"

namespace tessaline {

namespace {

// The stand-in for the system's available memory, for tests.
std::optional<std::uint64_t> availableMemoryForTesting;

// Closes a descriptor when it leaves scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int Get() const { return fd_; }
  // Closes now; returns the errno of a failed close, else 0.
  int Close() {
    if (fd_ < 0) return 0;
    int err = os::Close(fd_);
    fd_ = -1;
    return err;
  }

 private:
  int fd_;
};

// The outcome of reading a whole file without raising anything yet.
struct ReadOutcome {
  // kTooLarge: over the limit; kNoMemory: within it, but no memory to hold it.
  enum Stage { kOk, kOpen, kRead, kTooLarge, kNoMemory } stage = kOk;
  int err = 0;
  std::size_t size = 0;  // for kTooLarge and kNoMemory
};

// Reads the whole file, refusing one of more than `limit`
// bytes before reading it when the system knows its size, else as soon as the
// bytes read pass the limit.
ReadOutcome ReadAll(const std::string& path, std::string& bytes, std::size_t limit) {
  ReadOutcome outcome;
  int fd = os::OpenForReading(path);
  if (fd < 0) {
    outcome.stage = ReadOutcome::kOpen;
    outcome.err = errno;
    return outcome;
  }
  FileDescriptor file(fd);
  os::FileStatus st;
  if (int err = os::FileStatusOf(fd, st); err != 0) {
    outcome.stage = ReadOutcome::kRead;
    outcome.err = err;
    return outcome;
  }
  if (st.isFolder) {
    outcome.stage = ReadOutcome::kOpen;
    outcome.err = EISDIR;
    return outcome;
  }
  std::size_t expected = static_cast<std::size_t>(st.size);
  if (expected > limit) {
    outcome.stage = ReadOutcome::kTooLarge;
    outcome.size = expected;
    return outcome;
  }
  try {
    // One byte more than the size, so that the end shows without a regrowth;
    // files whose size the system does not know (pipes, /proc) grow by doubling.
    bytes.resize(std::max<std::size_t>(expected + 1, 4096));
    std::size_t length = 0;
    for (;;) {
      if (length == bytes.size()) {
        if (length > limit) {
          outcome.stage = ReadOutcome::kTooLarge;
          outcome.size = length;
          bytes.clear();
          return outcome;
        }
        bytes.resize(std::min(bytes.size() * 2, limit + 1));
      }
      long long got = os::Read(fd, bytes.data() + length, bytes.size() - length);
      if (got < 0) {
        outcome.stage = ReadOutcome::kRead;
        outcome.err = errno;
        bytes.clear();
        return outcome;
      }
      if (got == 0) break;
      length += static_cast<std::size_t>(got);
    }
    if (length > limit) {
      outcome.stage = ReadOutcome::kTooLarge;
      outcome.size = length;
      bytes.clear();
      return outcome;
    }
    bytes.resize(length);
  } catch (const std::bad_alloc&) {
    bytes = std::string();
    outcome.stage = ReadOutcome::kNoMemory;
    outcome.size = expected;
  }
  return outcome;
}

bool IsFolder(const std::string& path) {
  os::FileStatus st;
  return os::FileStatusAt(path, st) == 0 && st.isFolder;
}

std::string FolderOf(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  if (folder.empty()) return ".";
  return folder;
}

std::string CannotCreate(const std::string& path, int err) {
  return "Cannot create file \"" + path + "\". " + SystemErrorText(err);
}

std::string CannotWrite(const std::string& path, int err) {
  return "Cannot write file \"" + path + "\". " + SystemErrorText(err);
}

bool WriteAll(int fd, std::string_view bytes, int& err) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    long long written = os::Write(fd, p, left);
    if (written < 0) {
      err = errno;
      return false;
    }
    if (written == 0) {
      err = ENOSPC;
      return false;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Writes the pieces one after another.
bool WriteAll(int fd, std::span<const std::string_view> pieces, int& err) {
  for (std::string_view piece : pieces) {
    if (!WriteAll(fd, piece, err)) return false;
  }
  return true;
}

std::size_t TotalSize(std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  return total;
}

// Where the text ends: at the first byte 26 of the run of bytes 26, CR and
// LF that closes the file, when that run holds one (the end-of-file marker of
// old editors); else at the end. A byte 26 before other bytes is text.
std::size_t EndBeforeEofMarker(std::string_view bytes) {
  std::size_t tail = bytes.size();
  while (tail > 0 && (bytes[tail - 1] == 26 || bytes[tail - 1] == '\r' || bytes[tail - 1] == '\n')) --tail;
  const std::size_t marker = bytes.find('\x1A', tail);
  return marker == std::string_view::npos ? bytes.size() : marker;
}

}  // namespace

std::uint64_t AvailableMemoryForLoad() {
  return availableMemoryForTesting ? *availableMemoryForTesting : os::AvailableMemory();
}

void SetAvailableMemoryForTesting(std::optional<std::uint64_t> bytes) { availableMemoryForTesting = bytes; }

std::string TooLargeForMemoryText(std::uint64_t fileSize) {
  char size[32];
  if (fileSize >= (std::uint64_t{1} << 30)) {
    std::snprintf(size, sizeof size, "%.1f GB", static_cast<double>(fileSize) / static_cast<double>(1 << 30));
  } else if (fileSize >= (std::uint64_t{1} << 20)) {
    std::snprintf(size, sizeof size, "%.0f MB", static_cast<double>(fileSize) / static_cast<double>(1 << 20));
  } else {
    std::snprintf(size, sizeof size, "%llu KB", static_cast<unsigned long long>((fileSize + 1023) / 1024));
  }
  return FromUtf8(std::string("文件太大（") + size + "），本机可用内存不足，无法打开。");
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  const std::uint64_t available = AvailableMemoryForLoad();
  const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(available, SIZE_MAX / 2));
  ReadOutcome outcome = ReadAll(path, bytes, limit);
  switch (outcome.stage) {
    case ReadOutcome::kOk:
      return bytes;
    case ReadOutcome::kTooLarge:
    case ReadOutcome::kNoMemory:
      throw EOutOfMemory(TooLargeForMemoryText(outcome.size));
    case ReadOutcome::kOpen:
      // A missing file in a missing folder is an invalid name, as the
      // runtime reports it, not a missing file.
      if (outcome.err == ENOENT && !IsFolder(FolderOf(path))) throw EInOutError(3);
      throw EInOutError::FromErrno(outcome.err);
    case ReadOutcome::kRead:
      throw EInOutError::FromErrno(outcome.err);
  }
  return bytes;
}

std::string TextFileLinesToMemoText(std::string_view fileBytes) {
  const char* data = fileBytes.data();
  const std::size_t end = EndBeforeEofMarker(fileBytes);
  std::size_t lineFeeds = static_cast<std::size_t>(std::count(data, data + end, '\n'));
  std::size_t bound = end + lineFeeds + 2;  // each line gains at most a CR, the last line CR LF

  std::string text;
  text.reserve(bound);
  std::size_t pos = 0;
  while (pos < end) {
    const void* lf = std::memchr(data + pos, '\n', end - pos);
    std::size_t lineEnd = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : end;
    // The line without its CRs: a CR before the LF belongs to the line end,
    // and a CR anywhere else is dropped.
    std::size_t run = pos;
    while (run < lineEnd) {
      const void* cr = std::memchr(data + run, '\r', lineEnd - run);
      std::size_t runEnd = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : lineEnd;
      text.append(data + run, runEnd - run);
      run = runEnd + (cr ? 1 : 0);
    }
    text.append("\r\n", 2);
    pos = lineEnd + 1;  // past the LF; past the end for a last line without one
  }
  return text;
}

bool LooksBinary(std::string_view head) {
  if (head.size() >= 2) {
    const auto first = static_cast<unsigned char>(head[0]);
    const auto second = static_cast<unsigned char>(head[1]);
    if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) return false;
  }
  head = head.substr(0, kBinaryProbeSize);
  return std::memchr(head.data(), 0, head.size()) != nullptr;
}

EBinaryFile::EBinaryFile(const std::string& path) : Exception(FromUtf8("无法打开二进制文件：") + path) {}

std::string LoadTextFileAsMemoText(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  if (LooksBinary(bytes)) throw EBinaryFile(path);
  try {
    return TextFileLinesToMemoText(bytes);
  } catch (const std::bad_alloc&) {
    std::size_t size = bytes.size();
    bytes = std::string();
    throw EOutOfMemory(TooLargeForMemoryText(size));
  }
}

namespace {

// ---- replacing a file -----------------------------------------------------------
// An existing file is replaced by a rename where that changes nothing but its
// content (the better way: the old file stays whole until the new one is);
// elsewhere it is written in place behind a copy of its old content. The
// functions of this section are all of it that speaks to the system.

// Opens an existing file for writing without truncating it: the system's own
// answer to whether the running user may write that file (its mode, owner and
// group, a read-only mount, an immutable file; root keeps root's rights).
// Returns -1 with `err` when refused.
int OpenForWriting(const std::string& target, int& err) {
  int fd = os::OpenForWriting(target);
  if (fd < 0) err = errno;
  return fd;
}

// True when, as far as the file itself tells, another file renamed over it
// would change nothing but the content: it has one link (a rename would cut a
// hard link off) and no access list beyond its mode bits.
bool RenameMayReplace(const std::string& target, const os::FileStatus& st) {
  if (st.links != 1) return false;
  return !os::HasAccessList(target);
}

// Makes the entries of a folder durable; a failure cannot undo what was done.
void SyncFolder(const std::string& folder) { os::SyncFolder(folder); }

enum class Renamed { kDone, kNotUsable, kCannotCreate, kCannotWrite };

// Writes `bytes` to a new file beside `target`, flushes it and renames it over
// the target. `old` is the file replaced (null: there is none); the new file
// takes its owner, group and mode, and where the system allows no such thing
// (the folder takes no new file, the owner or group cannot be given) the
// answer is kNotUsable, before anything is written. On every answer but
// kDone the target is untouched and no temporary file is left.
Renamed ReplaceByRename(const std::string& target, const os::FileStatus* old, std::span<const std::string_view> bytes,
                        int& err) {
  std::string tempPath = FolderOf(target);
  if (!os::IsPathDelimiter(tempPath.back())) tempPath += os::PathDelimiter();
  // A hidden name next to the target; cut so that it stays within the
  // system's 255-byte limit for a name even when the target's name is long.
  // (Appended piece by piece: GCC 12 at -O3 warns falsely about "." + string.)
  tempPath += '.';
  tempPath += ExtractFileName(target).substr(0, 200);
  tempPath += ".XXXXXX";
  int fd = os::CreateUniqueFile(tempPath);
  if (fd < 0) {
    err = errno;
    const bool refused = err == EACCES || err == EPERM || err == EROFS;
    return old != nullptr && refused ? Renamed::kNotUsable : Renamed::kCannotCreate;
  }
  FileDescriptor file(fd);
  auto discard = [&] {
    file.Close();
    os::RemoveFile(tempPath);
  };
  if (old != nullptr) {
    if (!os::TakeOverOwnerAndPermissions(fd, *old)) {
      discard();
      return Renamed::kNotUsable;
    }
  } else {
    // A file system without Unix permissions may refuse; the data matters more.
    os::SetPermissions(fd, os::NewFilePermissions());
  }
  bool ok = WriteAll(fd, bytes, err);
  if (ok && (err = os::Sync(fd)) != 0) ok = false;
  if (ok) {
    err = file.Close();
    ok = err == 0;
  }
  if (!ok) {
    discard();
    return Renamed::kCannotWrite;
  }
  if ((err = os::MoveReplacing(tempPath, target)) != 0) {
    os::RemoveFile(tempPath);
    // A sticky folder, a mount point: the file itself can still be written.
    const bool refused = err == EACCES || err == EPERM || err == EBUSY || err == EXDEV;
    return old != nullptr && refused ? Renamed::kNotUsable : Renamed::kCannotWrite;
  }
  SyncFolder(FolderOf(target));
  return Renamed::kDone;
}

// Copies all that `from` holds, from its start, over `to` from its start,
// cuts `to` to that size and flushes it. False with `err` on a failure.
bool CopyContent(int from, int to, int& err) {
  if ((err = os::SeekToStart(from)) != 0 || (err = os::SeekToStart(to)) != 0) return false;
  std::string buffer(std::size_t{1} << 20, '\0');
  std::uint64_t copied = 0;
  for (;;) {
    long long got = os::Read(from, buffer.data(), buffer.size());
    if (got < 0) {
      err = errno;
      return false;
    }
    if (got == 0) break;
    if (!WriteAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)), err)) return false;
    copied += static_cast<std::uint64_t>(got);
  }
  return (err = os::Truncate(to, copied)) == 0 && (err = os::Sync(to)) == 0;
}

// The folder for copies of old content: $XDG_CACHE_HOME/tessaline, else
// ~/.cache/tessaline (on Windows %LOCALAPPDATA%\tessaline); "" when there is
// no home folder to take it from.
std::string BackupFolder() {
  const std::string cache = os::CacheFolder();
  if (cache.empty()) return "";
  return cache + os::PathDelimiter() + "tessaline";
}

// A copy of a file's old content in the backup folder, readable and writable
// by the user alone; removed when it goes out of scope unless kept.
class BackupCopy {
 public:
  // Copies all that `source` holds. Raises EFCreateError or EWriteError,
  // naming the copy, when it cannot be made whole; nothing is left then.
  BackupCopy(int source, const std::string& name) {
    const std::string folder = BackupFolder();
    if (folder.empty()) throw EFCreateError(CannotCreate("~/.cache/tessaline", ENOENT));
    // The cache folder and ours are made for the user alone where missing.
    if (int err = os::MakePrivateFolder(ExtractFilePath(folder)); err != 0 && err != EEXIST) {
      throw EFCreateError(CannotCreate(folder, err));
    }
    if (int err = os::MakePrivateFolder(folder); err != 0 && err != EEXIST) {
      throw EFCreateError(CannotCreate(folder, err));
    }
    path_ = folder + os::PathDelimiter() + name.substr(0, 200) + ".XXXXXX";
    int fd = os::CreateUniqueFile(path_);  // mode 0600
    if (fd < 0) throw EFCreateError(CannotCreate(path_, errno));
    file_ = std::make_unique<FileDescriptor>(fd);
    int err = 0;
    if (!CopyContent(source, fd, err)) {
      Remove();
      throw EWriteError(CannotWrite(path_, err));
    }
    SyncFolder(folder);  // the copy outlives a crash during the write
  }
  ~BackupCopy() {
    if (!keep_) Remove();
  }
  BackupCopy(const BackupCopy&) = delete;
  BackupCopy& operator=(const BackupCopy&) = delete;

  // Puts the old content back into `target`; false with `err` on a failure.
  bool RestoreTo(int target, int& err) { return CopyContent(file_->Get(), target, err); }
  // The copy stays where it is (the old content could not be put back).
  void Keep() { keep_ = true; }
  const std::string& Path() const { return path_; }

 private:
  void Remove() {
    file_.reset();
    os::RemoveFile(path_);
    keep_ = true;  // removed once
  }
  std::string path_;
  std::unique_ptr<FileDescriptor> file_;
  bool keep_ = false;
};

// Writes `bytes` over the content of the file open for writing as `out`
// (`target`'s inode: its owner, group, mode and links stay as they are).
// First the old content is copied to the backup folder; after any failure it
// is put back from that copy, and the copy is removed only once the file holds
// either the new content, flushed, or the old content again.
void WriteInPlace(const std::string& path, const std::string& target, int out, std::span<const std::string_view> bytes) {
  int in = os::OpenForReading(target);
  // A file that may be written but not read cannot be kept: not written.
  if (in < 0) throw EFCreateError(CannotCreate(path, errno));
  FileDescriptor reader(in);
  BackupCopy backup(in, ExtractFileName(target));
  reader.Close();

  int err = 0;
  if ((err = os::SeekToStart(out)) == 0 && WriteAll(out, bytes, err)) {
    if ((err = os::Truncate(out, TotalSize(bytes))) == 0 && (err = os::Sync(out)) == 0) return;
  }
  int restoreErr = 0;
  if (backup.RestoreTo(out, restoreErr)) throw EWriteError(CannotWrite(path, err));
  backup.Keep();
  throw EWriteError(CannotWrite(path, err) + ". The old content is kept in \"" + backup.Path() + "\"");
}

}  // namespace

void WriteFileSafely(const std::string& path, std::string_view bytes) {
  WriteFileSafely(path, std::span<const std::string_view>(&bytes, 1));
}

void WriteFileSafely(const std::string& path, std::span<const std::string_view> bytes) {
  if (path.empty()) throw EFCreateError(CannotCreate(path, ENOENT));
  const std::string target = os::ResolveLinks(path);

  os::FileStatus old;
  if (os::FileStatusAt(target, old) != 0) {
    // A new file: made whole beside its name, then given the name.
    int err = 0;
    switch (ReplaceByRename(target, nullptr, bytes, err)) {
      case Renamed::kDone: return;
      case Renamed::kNotUsable:
      case Renamed::kCannotCreate: throw EFCreateError(CannotCreate(path, err));
      case Renamed::kCannotWrite: throw EWriteError(CannotWrite(path, err));
    }
    return;
  }
  if (old.isFolder) throw EFCreateError(CannotCreate(path, EISDIR));
  if (!old.isRegular) {
    // Renaming over a device or a pipe would replace the node itself.
    throw EFCreateError("Cannot create file \"" + path + "\". Not a regular file");
  }
  // Where an ordinary write to the file would be refused, the save is refused.
  int err = 0;
  FileDescriptor out(OpenForWriting(target, err));
  if (out.Get() < 0) throw EFCreateError(CannotCreate(path, err));
  if (int statErr = os::FileStatusOf(out.Get(), old); statErr != 0) throw EFCreateError(CannotCreate(path, statErr));
  if (!old.isRegular) throw EFCreateError("Cannot create file \"" + path + "\". Not a regular file");

  if (RenameMayReplace(target, old)) {
    switch (ReplaceByRename(target, &old, bytes, err)) {
      case Renamed::kDone: return;
      case Renamed::kNotUsable: break;
      case Renamed::kCannotCreate: throw EFCreateError(CannotCreate(path, err));
      case Renamed::kCannotWrite: throw EWriteError(CannotWrite(path, err));
    }
  }
  WriteInPlace(path, target, out.Get(), bytes);
}

std::vector<std::string> SplitStringListText(std::string_view bytes) {
  std::size_t end = bytes.size();
  if (const void* nul = std::memchr(bytes.data(), 0, end)) {
    end = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
  }
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t lineEnd = pos;
    while (lineEnd < end && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n') ++lineEnd;
    lines.emplace_back(bytes.substr(pos, lineEnd - pos));
    pos = lineEnd;
    if (pos < end && bytes[pos] == '\r') ++pos;  // CR, or the CR of CR LF
    if (pos < end && bytes[pos] == '\n') ++pos;  // LF, or the LF of CR LF
  }
  return lines;
}

std::vector<std::string> LoadStringList(const std::string& path) {
  std::string bytes;
  ReadOutcome outcome =
      ReadAll(path, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(AvailableMemoryForLoad(), SIZE_MAX / 2)));
  switch (outcome.stage) {
    case ReadOutcome::kOk:
      break;
    case ReadOutcome::kTooLarge:
    case ReadOutcome::kNoMemory:
      throw EOutOfMemory(TooLargeForMemoryText(outcome.size));
    case ReadOutcome::kOpen:
      throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(outcome.err));
    case ReadOutcome::kRead:
      throw EReadError("Cannot read file \"" + path + "\". " + SystemErrorText(outcome.err));
  }
  return SplitStringListText(bytes);
}

std::string JoinStringList(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void SaveStringList(const std::string& path, const std::vector<std::string>& lines) {
  WriteFileSafely(path, JoinStringList(lines));
}

std::string TempFolder() { return os::TempFolder(); }

std::string CreateTempFile(std::string_view prefix) {
  std::string path = TempFolder();
  if (!os::IsPathDelimiter(path.back())) path += os::PathDelimiter();
  path.append(prefix);
  path += "XXXXXX";
  int fd = os::CreateUniqueFile(path);
  if (fd < 0) throw EFCreateError(CannotCreate(path, errno));
  os::Close(fd);
  return path;
}

bool RemoveFile(const std::string& path) { return os::RemoveFile(path) == 0; }

}  // namespace tessaline
