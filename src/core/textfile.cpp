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
#include "core/save_recovery.h"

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
  // Takes `fd` in place of the one held (closed first).
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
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
  // kTooLarge: over the limit; kNoMemory: within it, but no memory to hold
  // it; kNotRegular: a pipe, a device or a socket.
  enum Stage { kOk, kOpen, kRead, kTooLarge, kNoMemory, kNotRegular } stage = kOk;
  int err = 0;
  std::size_t size = 0;  // for kTooLarge and kNoMemory
  os::FileStatus status;  // for kOk: the file as the read began
};

// Opens the file for a whole read, refusing one of more than `limit` bytes
// when the system knows its size: kOk with the descriptor in `file` and the
// file's status in outcome.status, else the refusal.
ReadOutcome OpenWhole(const std::string& path, FileDescriptor& file, std::size_t limit) {
  ReadOutcome outcome;
  // A pipe, a device or a socket is not even opened where the system tells
  // what it is first: an open could wait for a writer, or act on a device.
  os::FileStatus ahead;
  if (os::FileStatusAt(path, ahead) == 0 && !ahead.isFolder && !ahead.isRegular) {
    outcome.stage = ReadOutcome::kNotRegular;
    return outcome;
  }
  int fd = os::OpenForReading(path);
  if (fd < 0) {
    outcome.stage = ReadOutcome::kOpen;
    outcome.err = errno;
    return outcome;
  }
  file.Reset(fd);
  os::FileStatus& st = outcome.status;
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
  if (!st.isRegular) {  // what the path named changed between the two looks
    outcome.stage = ReadOutcome::kNotRegular;
    return outcome;
  }
  if (st.size > limit) {
    outcome.stage = ReadOutcome::kTooLarge;
    outcome.size = static_cast<std::size_t>(std::min<std::uint64_t>(st.size, SIZE_MAX));
  }
  return outcome;
}

// Reads the whole file, refusing one of more than `limit`
// bytes before reading it when the system knows its size, else as soon as the
// bytes read pass the limit.
ReadOutcome ReadAll(const std::string& path, std::string& bytes, std::size_t limit) {
  FileDescriptor file;
  ReadOutcome outcome = OpenWhole(path, file, limit);
  if (outcome.stage != ReadOutcome::kOk) return outcome;
  const int fd = file.Get();
  const auto expected = static_cast<std::size_t>(outcome.status.size);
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

// Why a file could not be written: the system's text, but for a file that
// another program holds open (ETXTBSY), which a save never writes under that
// program's hands, the program's own words.
std::string ReasonText(int err) {
  if (err == ETXTBSY) return FromUtf8("文件正被其他程序使用，未保存。");
  return SystemErrorText(err);
}

// `name` in `folder`.
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && os::IsPathDelimiter(folder.back())) return folder + name;
  return folder + os::PathDelimiter() + name;
}

// Where `path` leads: its chain of links followed, its folder's path resolved.
// 0 with `folder` and `name`, or errno (ELOOP for a loop of links).
int Resolve(const std::string& path, std::string& folder, std::string& name) {
  std::string linked;
  if (int err = os::ResolveLinks(path, linked); err != 0) return err;
  name = ExtractFileName(linked);
  return os::ResolveFolderPath(FolderOf(linked), folder);
}

// The identity of the file at `path`, read as `status`; left unknown where
// the path cannot be resolved.
void IdentifyFile(const std::string& path, const os::FileStatus& status, FileIdentity& identity) {
  identity = FileIdentity();
  std::string folderPath, name;
  if (Resolve(path, folderPath, name) != 0 || name.empty()) return;
  os::Folder folder;
  if (os::OpenFolder(folderPath, folder) != 0) return;
  os::FileStatus folderStatus;
  const int err = os::FolderStatus(folder, folderStatus);
  os::CloseFolder(folder);
  if (err != 0) return;
  identity.path = path;
  identity.resolvedPath = Join(folderPath, name);
  identity.device = status.device;
  identity.file = status.file;
  identity.size = status.size;
  identity.modified = status.modified;
  identity.folderDevice = folderStatus.device;
  identity.folderFile = folderStatus.file;
}

std::string CannotCreate(const std::string& path, int err) {
  return "Cannot create file \"" + path + "\". " + ReasonText(err);
}

std::string CannotWrite(const std::string& path, int err) {
  return "Cannot write file \"" + path + "\". " + ReasonText(err);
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

namespace {

// The memory a whole read may take, as a size the process can hold.
std::size_t ReadLimit() {
  return static_cast<std::size_t>(std::min<std::uint64_t>(AvailableMemoryForLoad(), SIZE_MAX / 2));
}

// Raises the runtime's error for a read that did not succeed.
[[noreturn]] void RaiseReadFailure(const std::string& path, const ReadOutcome& outcome) {
  switch (outcome.stage) {
    case ReadOutcome::kOk:
      break;
    case ReadOutcome::kNotRegular:
      throw EInOutError(5, "Cannot open file \"" + path + "\". Not a regular file");
    case ReadOutcome::kTooLarge:
    case ReadOutcome::kNoMemory:
      throw EOutOfMemory(TooLargeForMemoryText(outcome.size));
    case ReadOutcome::kOpen:
      // A missing file in a missing folder is an invalid name, as the
      // runtime reports it, not a missing file.
      if (outcome.err == ENOENT && !IsFolder(FolderOf(path))) throw EInOutError(3);
      if (outcome.err == ELOOP) {
        throw EInOutError(EInOutError::CodeFromErrno(ELOOP),
                          "Cannot open file \"" + path + "\". " + SystemErrorText(ELOOP));
      }
      throw EInOutError::FromErrno(outcome.err);
    case ReadOutcome::kRead:
      throw EInOutError::FromErrno(outcome.err);
  }
  throw EInOutError::FromErrno(EIO);
}

void (*readHook)(const std::string&, std::uint64_t) = nullptr;

}  // namespace

std::string ReadWholeFile(const std::string& path, FileIdentity* identity) {
  std::string bytes;
  ReadOutcome outcome = ReadAll(path, bytes, ReadLimit());
  if (outcome.stage != ReadOutcome::kOk) RaiseReadFailure(path, outcome);
  if (identity != nullptr) IdentifyFile(path, outcome.status, *identity);
  return bytes;
}

FileReading::FileReading(const std::string& path) : path_(path), limit_(ReadLimit()) {
  FileDescriptor file;
  const ReadOutcome outcome = OpenWhole(path, file, static_cast<std::size_t>(limit_));
  if (outcome.stage != ReadOutcome::kOk) RaiseReadFailure(path, outcome);
  size_ = outcome.status.size;
  device_ = outcome.status.device;
  file_ = outcome.status.file;
  modified_ = outcome.status.modified;
  fd_ = file.Release();
}

FileReading::~FileReading() {
  if (fd_ >= 0) os::Close(fd_);
}

std::size_t FileReading::Read(char* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const long long k = os::Read(fd_, into + got, n - got);
    if (k < 0) throw EInOutError::FromErrno(errno);
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  read_ += got;
  if (read_ > limit_) throw EOutOfMemory(TooLargeForMemoryText(read_));
  if (readHook != nullptr) readHook(path_, read_);
  return got;
}

FileIdentity FileReading::Identity() const {
  os::FileStatus status;
  status.isRegular = true;
  status.size = size_;
  status.device = device_;
  status.file = file_;
  status.modified = modified_;
  FileIdentity identity;
  IdentifyFile(path_, status, identity);
  return identity;
}

void FileReading::SetReadHookForTesting(void (*hook)(const std::string& path, std::uint64_t bytesRead)) {
  readHook = hook;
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
    // The line as it is: a CR before the LF belongs to the line end, and a
    // CR anywhere else is a character of the line.
    const std::size_t bytesEnd = lf != nullptr && lineEnd > pos && data[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
    text.append(data + pos, bytesEnd - pos);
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

EBinaryFile::EBinaryFile(const std::string& path) : Exception(FromUtf8("无法打开二进制文件：", SystemCodePage()) + path) {}

namespace {

// ---- replacing a file -----------------------------------------------------------
// An existing file is replaced by a rename where that changes nothing but its
// content (the better way: the old file stays whole until the new one is);
// elsewhere it is written in place behind a copy of its old content. The
// functions of this section are all of it that speaks to the system.
//
// Everything happens relative to the target's folder, opened once: a file is
// opened there without following a link at its name, so the path cannot be
// turned towards another file between the look at it and the write.

// The reasons of the refusals where a path no longer leads where it did.
constexpr const char* kLinkInPlace = "A symbolic link stands in place of the file; nothing was written";
constexpr const char* kFolderReplaced =
    "Its folder is no longer the folder the file was opened from; nothing was written";
constexpr const char* kChangedMeanwhile =
    "The file was changed by another program during the save; nothing was written";
constexpr const char* kNotRegular = "Not a regular file";

std::string Refusal(const std::string& path, const char* reason) {
  return "Cannot create file \"" + path + "\". " + reason;
}

// The test's hook between the steps of a write in place.
void (*inPlaceStepHook)(InPlaceStep) = nullptr;
void Step(InPlaceStep step) {
  if (inPlaceStepHook != nullptr) inPlaceStepHook(step);
}

// Where a save writes: a file's name in its folder, the folder open.
struct SavePlace {
  SavePlace() = default;
  SavePlace(const SavePlace&) = delete;
  SavePlace& operator=(const SavePlace&) = delete;
  ~SavePlace() { os::CloseFolder(folder); }

  std::string shown;     // the path as the user named it, for messages
  std::string resolved;  // the file's path, its folder's links resolved
  os::Folder folder;
  std::string name;
  os::FileStatus folderStatus;
};

// The identity of the file written at `place`, from its status.
FileIdentity WrittenIdentity(const SavePlace& place, const os::FileStatus& status) {
  FileIdentity identity;
  identity.path = place.shown;
  identity.resolvedPath = place.resolved;
  identity.device = status.device;
  identity.file = status.file;
  identity.size = status.size;
  identity.modified = status.modified;
  identity.folderDevice = place.folderStatus.device;
  identity.folderFile = place.folderStatus.file;
  return identity;
}

// Opens the folder of the place; 0, or errno.
int OpenPlaceFolder(SavePlace& place, const std::string& folderPath) {
  if (int err = os::OpenFolder(folderPath, place.folder); err != 0) return err;
  return os::FolderStatus(place.folder, place.folderStatus);
}

// Looks at what stands at the place: false when nothing does. A file is
// opened for writing without truncating it (`out`), which is the system's own
// answer to whether the running user may write that file (its mode, owner and
// group, a read-only mount, an immutable file; root keeps root's rights), and
// `status` tells of it. Raises for what cannot be written: a symbolic link, a
// folder, a pipe, a device, a refused access.
bool OpenExistingTarget(SavePlace& place, FileDescriptor& out, os::FileStatus& status) {
  int err = os::StatusInFolder(place.folder, place.name, status);
  if (err == ENOENT) return false;
  if (err != 0) throw EFCreateError(CannotCreate(place.shown, err));
  if (status.isLink) throw EFCreateError(Refusal(place.shown, kLinkInPlace));
  if (status.isFolder) throw EFCreateError(CannotCreate(place.shown, EISDIR));
  // Renaming over a device or a pipe would replace the node itself.
  if (!status.isRegular) throw EFCreateError(Refusal(place.shown, kNotRegular));
  const int fd = os::OpenInFolder(place.folder, place.name, true);
  if (fd < 0) {
    err = errno;
    if (err == ELOOP) throw EFCreateError(Refusal(place.shown, kLinkInPlace));
    if (err == ENOENT) return false;  // gone between the two looks
    throw EFCreateError(CannotCreate(place.shown, err));
  }
  FileDescriptor opened(fd);
  if ((err = os::FileStatusOf(fd, status)) != 0) throw EFCreateError(CannotCreate(place.shown, err));
  if (!status.isRegular) throw EFCreateError(Refusal(place.shown, kNotRegular));
  out.Reset(opened.Release());
  return true;
}

// True when, as far as the file itself tells, another file renamed over it
// would change nothing but the content: it has one link (a rename would cut a
// hard link off), is no Windows reparse point (a cloud placeholder, say,
// which the rename would replace by a plain file) and has no access list
// beyond its mode bits.
bool RenameMayReplace(int fd, const os::FileStatus& st) {
  if (st.links != 1) return false;
  if (os::IsReparsePoint(fd)) return false;
  return !os::HasAccessList(fd);
}

enum class Renamed { kDone, kNotUsable, kCannotCreate, kCannotWrite };

// Writes `bytes` to a new file beside the place's name, flushes it and
// renames it to that name. `old` is the file replaced, open as `oldFd` (null:
// there is none, and a file that appears at the name meanwhile is not
// replaced). A replacing file is made private, takes the old file's access
// list, user attributes, owner and group, and after the write its mode;
// where the system allows no such thing (the folder takes no new file, the
// owner cannot be given) the answer is kNotUsable, before the old file is
// touched. A new file is made as the system makes new files in its folder.
// On every answer but kDone the target is untouched and no temporary file is
// left; on kDone `written` tells of the new file.
Renamed ReplaceByRename(SavePlace& place, const os::FileStatus* old, FileDescriptor* oldFd,
                        std::span<const std::string_view> bytes, int& err, os::FileStatus& written) {
  // A hidden name next to the target; cut so that it stays within the
  // system's 255-byte limit for a name even when the target's name is long.
  // (Appended piece by piece: GCC 12 at -O3 warns falsely about "." + string.)
  std::string tempName;
  tempName += '.';
  tempName += place.name.substr(0, 200);
  tempName += ".XXXXXX";
  int fd = os::CreateUniqueFileInFolder(place.folder, tempName, old != nullptr ? 0600 : 0666);
  if (fd < 0) {
    err = errno;
    const bool refused = err == EACCES || err == EPERM || err == EROFS;
    return old != nullptr && refused ? Renamed::kNotUsable : Renamed::kCannotCreate;
  }
  FileDescriptor file(fd);
  auto discard = [&] {
    file.Close();
    os::RemoveInFolder(place.folder, tempName);
  };
  if (old != nullptr) {
    if (!os::CopyAccessList(oldFd->Get(), fd) || !os::CopyUserAttributes(oldFd->Get(), fd) ||
        !os::TakeOverOwner(fd, *old)) {
      discard();
      return Renamed::kNotUsable;
    }
  }
  bool ok = WriteAll(fd, bytes, err);
  // The mode after the write and the owner: either would clear set-id bits.
  if (ok && old != nullptr && !os::SetPermissions(fd, old->permissions)) {
    discard();
    return Renamed::kNotUsable;
  }
  if (ok && (err = os::Sync(fd)) != 0) ok = false;
  if (ok && (err = os::FileStatusOf(fd, written)) != 0) ok = false;
  if (ok) {
    err = file.Close();
    ok = err == 0;
  }
  if (!ok) {
    discard();
    return Renamed::kCannotWrite;
  }
  // Nothing of ours holds the old file open while it is replaced (on
  // Windows an open handle of ours would stop the replacement).
  if (oldFd != nullptr) oldFd->Close();
  if ((err = os::RenameInFolder(place.folder, tempName, place.name, old != nullptr)) != 0) {
    os::FileStatus now;
    if (old != nullptr && os::StatusInFolder(place.folder, place.name, now) == ENOENT) {
      // The system removed the old file and could not give the new one its
      // name (Windows' ReplaceFileW can end so): the temporary file holds
      // the only copy, and stays.
      throw EWriteError(CannotWrite(place.shown, err) + ". The new content is kept in \"" +
                        Join(place.folder.path, tempName) + "\"");
    }
    os::RemoveInFolder(place.folder, tempName);
    if (old == nullptr) return err == EEXIST ? Renamed::kCannotCreate : Renamed::kCannotWrite;
    // A sticky folder, a mount point: the file itself can still be written.
    const bool refused = err == EACCES || err == EPERM || err == EBUSY || err == EXDEV;
    return refused ? Renamed::kNotUsable : Renamed::kCannotWrite;
  }
  os::SyncFolder(place.folder);  // a failure cannot undo what was done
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

// A copy of a file's old content in the backup folder, readable and writable
// by the user alone, with the record of the save beside it (save_recovery.h);
// both are removed when the copy goes out of scope unless kept.
class BackupCopy {
 public:
  // Copies all that `source` holds and records the save of `record.newSize`
  // bytes over it. Raises EFCreateError or EWriteError, naming the copy (or
  // the folder), when it cannot be made whole; nothing is left then.
  BackupCopy(int source, const SaveRecord& record) {
    name_ = BackupCopyPrefix(record.target.resolvedPath) + "XXXXXX";
    const int fd = os::CreateUniqueFileInFolder(folder_.Folder(), name_, 0600);
    if (fd < 0) throw EFCreateError(CannotCreate(folder_.PathOf(name_), errno));
    file_ = std::make_unique<FileDescriptor>(fd);
    made_ = true;
    int err = 0;
    if (!CopyContent(source, fd, err)) {
      Remove();
      throw EWriteError(CannotWrite(folder_.PathOf(name_), err));
    }
    // The record is made whole under another name and then given its own,
    // so that a record is never read half written.
    const std::string recordName = name_ + std::string(kSaveRecordSuffix);
    std::string temp = ".record.XXXXXX";
    const int recordFd = os::CreateUniqueFileInFolder(folder_.Folder(), temp, 0600);
    if (recordFd < 0) {
      err = errno;
      Remove();
      throw EFCreateError(CannotCreate(folder_.PathOf(recordName), err));
    }
    FileDescriptor recordFile(recordFd);
    const std::string text = FormatSaveRecord(record);
    bool ok = WriteAll(recordFd, text, err) && (err = os::Sync(recordFd)) == 0 && (err = recordFile.Close()) == 0;
    if (ok && (err = os::RenameInFolder(folder_.Folder(), temp, recordName, false)) != 0) ok = false;
    if (!ok) {
      recordFile.Close();
      os::RemoveInFolder(folder_.Folder(), temp);
      Remove();
      throw EWriteError(CannotWrite(folder_.PathOf(recordName), err));
    }
    recorded_ = true;
    os::SyncFolder(folder_.Folder());  // copy and record outlive a crash during the write
  }
  ~BackupCopy() {
    if (!keep_) Remove();
  }
  BackupCopy(const BackupCopy&) = delete;
  BackupCopy& operator=(const BackupCopy&) = delete;

  // Puts the old content back into `target`; false with `err` on a failure.
  bool RestoreTo(int target, int& err) { return CopyContent(file_->Get(), target, err); }
  // Copy and record stay where they are (the old content could not be put back).
  void Keep() { keep_ = true; }
  std::string Path() const { return folder_.PathOf(name_); }

 private:
  void Remove() {
    file_.reset();
    // The record first: a copy without its record is never offered.
    if (recorded_) os::RemoveInFolder(folder_.Folder(), name_ + std::string(kSaveRecordSuffix));
    if (made_) os::RemoveInFolder(folder_.Folder(), name_);
    keep_ = true;  // removed once
  }
  BackupFolder folder_;
  std::string name_;
  std::unique_ptr<FileDescriptor> file_;
  bool made_ = false;
  bool recorded_ = false;
  bool keep_ = false;
};

// Writes `bytes` over the content of the file open for writing as `out`
// (the place's file, `old` its status: its owner, group, mode and links stay
// as they are). First the old content is copied to the backup folder and the
// save recorded beside it; after any failure the old content is put back from
// that copy, and copy and record go only once the file holds either the new
// content, flushed, or the old content again.
os::FileStatus WriteInPlace(SavePlace& place, int out, const os::FileStatus& old,
                            std::span<const std::string_view> bytes) {
  int in = os::OpenInFolder(place.folder, place.name, false);
  // A file that may be written but not read cannot be kept: not written.
  if (in < 0) throw EFCreateError(CannotCreate(place.shown, errno));
  FileDescriptor reader(in);
  os::FileStatus readable;
  if (int err = os::FileStatusOf(in, readable); err != 0) throw EFCreateError(CannotCreate(place.shown, err));
  if (readable.device != old.device || readable.file != old.file) {
    throw EFCreateError(Refusal(place.shown, kChangedMeanwhile));
  }
  SaveRecord record;
  record.target = WrittenIdentity(place, old);
  record.newSize = TotalSize(bytes);
  record.newChecksum = ChecksumOf(bytes);
  BackupCopy backup(in, record);
  reader.Close();
  Step(InPlaceStep::kRecorded);

  int err = 0;
  if ((err = os::SeekToStart(out)) == 0 && WriteAll(out, bytes, err)) {
    Step(InPlaceStep::kWritten);
    if ((err = os::Truncate(out, record.newSize)) == 0) {
      Step(InPlaceStep::kTruncated);
      // A write by anyone but root clears the set-id bits; the owner may set them again.
      if ((old.permissions & 06000) != 0) os::SetPermissions(out, old.permissions);
      os::FileStatus written;
      if ((err = os::Sync(out)) == 0 && (err = os::FileStatusOf(out, written)) == 0) {
        Step(InPlaceStep::kSynced);
        return written;
      }
    }
  }
  int restoreErr = 0;
  if (backup.RestoreTo(out, restoreErr)) throw EWriteError(CannotWrite(place.shown, err));
  backup.Keep();
  throw EWriteError(CannotWrite(place.shown, err) + ". The old content is kept in \"" + backup.Path() + "\"");
}

// Writes a new file at the place.
FileIdentity WriteNewFile(SavePlace& place, std::span<const std::string_view> bytes) {
  int err = 0;
  os::FileStatus written;
  switch (ReplaceByRename(place, nullptr, nullptr, bytes, err, written)) {
    case Renamed::kDone: return WrittenIdentity(place, written);
    case Renamed::kNotUsable:
    case Renamed::kCannotCreate: throw EFCreateError(CannotCreate(place.shown, err));
    case Renamed::kCannotWrite: throw EWriteError(CannotWrite(place.shown, err));
  }
  return FileIdentity();
}

// Writes over the file at the place, open as `out` with status `old`.
FileIdentity WriteOverFile(SavePlace& place, FileDescriptor& out, const os::FileStatus& old,
                           std::span<const std::string_view> bytes) {
  if (RenameMayReplace(out.Get(), old)) {
    int err = 0;
    os::FileStatus written;
    switch (ReplaceByRename(place, &old, &out, bytes, err, written)) {
      case Renamed::kDone: return WrittenIdentity(place, written);
      case Renamed::kNotUsable: break;
      case Renamed::kCannotCreate: throw EFCreateError(CannotCreate(place.shown, err));
      case Renamed::kCannotWrite: throw EWriteError(CannotWrite(place.shown, err));
    }
    if (out.Get() < 0) {
      // Closed for a rename that could not be done: open again, the same file only.
      os::FileStatus again;
      if (!OpenExistingTarget(place, out, again) || again.device != old.device || again.file != old.file) {
        throw EFCreateError(Refusal(place.shown, kChangedMeanwhile));
      }
    }
  }
  return WrittenIdentity(place, WriteInPlace(place, out.Get(), old, bytes));
}

// How the place's file differs from the loaded one.
LoadedFileState StateOf(const FileIdentity& loaded, const os::FileStatus& now) {
  if (now.device != loaded.device || now.file != loaded.file) return LoadedFileState::kReplaced;
  if (now.size != loaded.size || now.modified != loaded.modified) return LoadedFileState::kChanged;
  return LoadedFileState::kUnchanged;
}

// True when what the user agreed to covers the state found.
bool Agreed(LoadedFileState agreed, LoadedFileState found) {
  if (agreed == LoadedFileState::kMissing || found == LoadedFileState::kMissing) return agreed == found;
  return static_cast<int>(found) <= static_cast<int>(agreed);
}

// Opens the loaded file's folder as the place; false when the folder is gone.
// Raises where the folder's path leads to another folder now, or to a link.
bool OpenLoadedPlace(const FileIdentity& loaded, SavePlace& place) {
  place.shown = loaded.path.empty() ? loaded.resolvedPath : loaded.path;
  place.resolved = loaded.resolvedPath;
  place.name = ExtractFileName(loaded.resolvedPath);
  const int err = OpenPlaceFolder(place, FolderOf(loaded.resolvedPath));
  if (err == ENOENT) return false;
  if (err == ELOOP || err == ENOTDIR) throw EFCreateError(Refusal(place.shown, kFolderReplaced));
  if (err != 0) throw EFCreateError(CannotCreate(place.shown, err));
  if (place.folderStatus.device != loaded.folderDevice || place.folderStatus.file != loaded.folderFile) {
    throw EFCreateError(Refusal(place.shown, kFolderReplaced));
  }
  return true;
}

}  // namespace

FileIdentity WriteFileSafely(const std::string& path, std::string_view bytes) {
  return WriteFileSafely(path, std::span<const std::string_view>(&bytes, 1));
}

FileIdentity WriteFileSafely(const std::string& path, std::span<const std::string_view> bytes) {
  if (path.empty()) throw EFCreateError(CannotCreate(path, ENOENT));
  SavePlace place;
  place.shown = path;
  std::string folderPath;
  if (int err = Resolve(path, folderPath, place.name); err != 0) throw EFCreateError(CannotCreate(path, err));
  if (place.name.empty() || place.name == "." || place.name == "..") {
    throw EFCreateError(CannotCreate(path, EISDIR));
  }
  place.resolved = Join(folderPath, place.name);
  if (int err = OpenPlaceFolder(place, folderPath); err != 0) throw EFCreateError(CannotCreate(path, err));
  FileDescriptor out;
  os::FileStatus old;
  if (!OpenExistingTarget(place, out, old)) return WriteNewFile(place, bytes);
  return WriteOverFile(place, out, old, bytes);
}

LoadedFileState CheckLoadedFile(const FileIdentity& loaded) {
  SavePlace place;
  if (!OpenLoadedPlace(loaded, place)) return LoadedFileState::kMissing;
  os::FileStatus now;
  const int err = os::StatusInFolder(place.folder, place.name, now);
  if (err == ENOENT) return LoadedFileState::kMissing;
  if (err != 0) throw EFCreateError(CannotCreate(place.shown, err));
  if (now.isLink) throw EFCreateError(Refusal(place.shown, kLinkInPlace));
  if (now.isFolder) throw EFCreateError(CannotCreate(place.shown, EISDIR));
  if (!now.isRegular) throw EFCreateError(Refusal(place.shown, kNotRegular));
  return StateOf(loaded, now);
}

FileIdentity WriteLoadedFile(const FileIdentity& loaded, LoadedFileState agreed, std::string_view bytes) {
  return WriteLoadedFile(loaded, agreed, std::span<const std::string_view>(&bytes, 1));
}

FileIdentity WriteLoadedFile(const FileIdentity& loaded, LoadedFileState agreed,
                             std::span<const std::string_view> bytes) {
  if (!loaded.Known()) return WriteFileSafely(loaded.path, bytes);
  SavePlace place;
  if (!OpenLoadedPlace(loaded, place)) {
    if (agreed != LoadedFileState::kMissing) throw EFCreateError(Refusal(place.shown, kChangedMeanwhile));
    throw EFCreateError(CannotCreate(place.shown, ENOENT));  // no folder to make it in
  }
  FileDescriptor out;
  os::FileStatus old;
  if (!OpenExistingTarget(place, out, old)) {
    if (agreed != LoadedFileState::kMissing) throw EFCreateError(Refusal(place.shown, kChangedMeanwhile));
    return WriteNewFile(place, bytes);
  }
  if (!Agreed(agreed, StateOf(loaded, old))) throw EFCreateError(Refusal(place.shown, kChangedMeanwhile));
  return WriteOverFile(place, out, old, bytes);
}

void SetInPlaceStepHookForTesting(void (*hook)(InPlaceStep step)) { inPlaceStepHook = hook; }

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
    case ReadOutcome::kNotRegular:
      throw EFOpenError("Cannot open file \"" + path + "\". Not a regular file");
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
