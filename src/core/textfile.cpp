#include "core/textfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/os.h"
#include "core/rtl.h"

namespace tessaline {

namespace {

// Positions in the document are 32-bit: nothing larger can be held.
constexpr std::size_t kMaxTextSize = static_cast<std::size_t>(INT_MAX);

// The document load's limit; kMaxTextSize bounds it.
std::size_t loadSizeLimit = kDefaultLoadSizeLimit;

std::string TooLargeText(std::size_t size) {
  return "The file is too large to open (" + std::to_string(size) + " bytes)";
}
std::string TooLargeText(std::size_t size, std::size_t limit) {
  return "The file is too large to open (" + std::to_string(size) + " bytes; the limit is " +
         std::to_string(limit) + ")";
}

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

// Reads the whole file, refusing one of more than `limit` (<= kMaxTextSize)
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

}  // namespace

std::size_t LoadSizeLimit() { return loadSizeLimit; }

void SetLoadSizeLimitForTesting(std::size_t bytes) { loadSizeLimit = std::min(bytes, kMaxTextSize); }

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  const std::size_t limit = loadSizeLimit;
  ReadOutcome outcome = ReadAll(path, bytes, limit);
  switch (outcome.stage) {
    case ReadOutcome::kOk:
      return bytes;
    case ReadOutcome::kTooLarge:
      throw EOutOfMemory(TooLargeText(outcome.size, limit));
    case ReadOutcome::kNoMemory:
      throw EOutOfMemory(TooLargeText(outcome.size));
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
  // Ctrl+Z ends the file.
  std::size_t end = fileBytes.size();
  if (const void* eof = std::memchr(fileBytes.data(), 26, end)) {
    end = static_cast<std::size_t>(static_cast<const char*>(eof) - fileBytes.data());
  }
  const char* data = fileBytes.data();
  std::size_t lineFeeds = static_cast<std::size_t>(std::count(data, data + end, '\n'));
  std::size_t bound = end + lineFeeds + 2;  // each line gains at most a CR, the last line CR LF
  if (bound > kMaxTextSize) throw EOutOfMemory(TooLargeText(fileBytes.size()));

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

std::string LoadTextFileAsMemoText(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  try {
    return TextFileLinesToMemoText(bytes);
  } catch (const std::bad_alloc&) {
    std::size_t size = bytes.size();
    bytes = std::string();
    throw EOutOfMemory(TooLargeText(size));
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) throw EFCreateError(CannotCreate(path, ENOENT));
  const std::string target = os::ResolveLinks(path);

  os::FileStatus old;
  bool exists = os::FileStatusAt(target, old) == 0;
  if (exists && old.isFolder) throw EFCreateError(CannotCreate(path, EISDIR));
  if (exists && !old.isRegular) {
    // Renaming over a device or a pipe would replace the node itself.
    throw EFCreateError("Cannot create file \"" + path + "\". Not a regular file");
  }
  std::string tempPath = FolderOf(target);
  if (!os::IsPathDelimiter(tempPath.back())) tempPath += os::PathDelimiter();
  // A hidden name next to the target; cut so that it stays within the
  // system's 255-byte limit for a name even when the target's name is long.
  // (Appended piece by piece: GCC 12 at -O3 warns falsely about "." + string.)
  tempPath += '.';
  tempPath += ExtractFileName(target).substr(0, 200);
  tempPath += ".XXXXXX";
  int fd = os::CreateUniqueFile(tempPath);
  if (fd < 0) throw EFCreateError(CannotCreate(path, errno));
  FileDescriptor file(fd);

  int err = 0;
  bool ok = WriteAll(fd, bytes, err);
  if (ok && (err = os::Sync(fd)) != 0) ok = false;
  if (ok) {
    if (exists) {
      os::TakeOverOwnerAndPermissions(fd, old);
    } else {
      os::SetPermissions(fd, os::NewFilePermissions());
    }
    err = file.Close();
    ok = err == 0;
  }
  if (ok && (err = os::MoveReplacing(tempPath, target)) != 0) ok = false;
  if (!ok) {
    file.Close();
    os::RemoveFile(tempPath);
    throw EWriteError(CannotWrite(path, err));
  }
  // Make the rename itself durable; a failure here cannot undo the save.
  os::SyncFolder(FolderOf(target));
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
  ReadOutcome outcome = ReadAll(path, bytes, kMaxTextSize);
  switch (outcome.stage) {
    case ReadOutcome::kOk:
      break;
    case ReadOutcome::kTooLarge:
    case ReadOutcome::kNoMemory:
      throw EOutOfMemory(TooLargeText(outcome.size));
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
  WriteFileAtomically(path, JoinStringList(lines));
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
