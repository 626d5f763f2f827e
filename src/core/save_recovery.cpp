#include "core/save_recovery.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/rtl.h"
#include "core/scope_exit.h"

namespace tessaline {

namespace {

constexpr std::string_view kRecordHeader = "tessaline interrupted save 1\n";
// A fresh backup folder is named so; the user's own backup folder is "tessaline".
constexpr std::string_view kFreshFolderPrefix = "tessaline-";

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && os::IsPathDelimiter(folder.back())) return folder + name;
  return folder + os::PathDelimiter() + name;
}

// The user's own backup folder; "" without a cache folder to hold it.
std::string OwnBackupFolder() {
  const std::string cache = os::CacheFolder();
  return cache.empty() ? std::string() : Join(cache, "tessaline");
}

// Reads a whole file of at most `limit` bytes; 0, or errno (EFBIG past the limit).
int ReadAllBytes(int fd, std::string& bytes, std::size_t limit) {
  bytes.clear();
  std::string buffer(std::size_t{1} << 16, '\0');
  for (;;) {
    const long long got = os::Read(fd, buffer.data(), buffer.size());
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) return EFBIG;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

int ReadAllBytes(const std::string& path, std::string& bytes, std::size_t limit) {
  const int fd = os::OpenForReading(path);
  if (fd < 0) return errno;
  const ScopeExit close([fd] { os::Close(fd); });
  os::FileStatus status;
  if (int err = os::FileStatusOf(fd, status); err != 0) return err;
  if (!status.isRegular) return EINVAL;
  return ReadAllBytes(fd, bytes, limit);
}

// The size and checksum of what `fd` holds from where it stands; false on a read error.
bool ChecksumOfFile(int fd, std::uint64_t& size, std::uint64_t& sum) {
  ContentChecksum checksum;
  std::string buffer(std::size_t{1} << 20, '\0');
  size = 0;
  for (;;) {
    const long long got = os::Read(fd, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    checksum.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    size += static_cast<std::uint64_t>(got);
  }
  sum = checksum.Value();
  return true;
}

// True when nothing of the file the record tells of is lost: it holds
// exactly the save's new content (the save did complete), or exactly the
// copy's (the cut came before its first byte was written).
bool NothingToRestore(const SaveRecord& record, const std::string& copyPath) {
  os::Folder folder;
  if (os::OpenFolder(ExtractFilePath(record.target.resolvedPath), folder) != 0) return false;
  const ScopeExit closeFolder([&folder] { os::CloseFolder(folder); });
  const int fd = os::OpenInFolder(folder, ExtractFileName(record.target.resolvedPath), false);
  if (fd < 0) return false;
  const ScopeExit close([fd] { os::Close(fd); });
  os::FileStatus status;
  if (os::FileStatusOf(fd, status) != 0 || !status.isRegular) return false;
  if (status.device != record.target.device || status.file != record.target.file) return false;
  std::uint64_t size = 0, sum = 0;
  if (!ChecksumOfFile(fd, size, sum)) return false;
  if (size == record.newSize && sum == record.newChecksum) return true;
  const int copy = os::OpenForReading(copyPath);
  if (copy < 0) return false;
  const ScopeExit closeCopy([copy] { os::Close(copy); });
  std::uint64_t copySize = 0, copySum = 0;
  return ChecksumOfFile(copy, copySize, copySum) && copySize == size && copySum == sum;
}

// The saves recorded in one folder, when it is a private folder of the user's.
void FindIn(const std::string& folderPath, std::vector<InterruptedSave>& found) {
  os::Folder folder;
  if (os::OpenFolder(folderPath, folder) != 0) return;
  const ScopeExit close([&folder] { os::CloseFolder(folder); });
  if (!os::IsPrivateFolder(folder)) return;  // not ours: nothing in it is to be trusted
  std::vector<std::string> names;
  if (os::ListFolder(folder, names) != 0) return;
  for (const std::string& name : names) {
    if (name.size() <= kSaveRecordSuffix.size() || !name.ends_with(kSaveRecordSuffix)) continue;
    std::string text;
    const int fd = os::OpenInFolder(folder, name, false);
    if (fd < 0) continue;
    const int err = ReadAllBytes(fd, text, 1 << 16);
    os::Close(fd);
    SaveRecord record;
    if (err != 0 || !ParseSaveRecord(text, record)) continue;
    const std::string copyName = name.substr(0, name.size() - kSaveRecordSuffix.size());
    const InterruptedSave save{record.target.resolvedPath, Join(folderPath, copyName), Join(folderPath, name)};
    os::FileStatus copy;
    if (os::StatusInFolder(folder, copyName, copy) != 0 || !copy.isRegular) {
      os::RemoveInFolder(folder, name);  // nothing left to offer
      continue;
    }
    if (NothingToRestore(record, save.copy)) {
      DiscardInterruptedSave(save);
      continue;
    }
    found.push_back(save);
  }
}

void AppendField(std::string& text, std::string_view name, std::uint64_t value) {
  text.append(name);
  text += ' ';
  text += std::to_string(value);
  text += '\n';
}

// Reads "<name> <number>\n" at `at`.
bool ParseField(std::string_view text, std::size_t& at, std::string_view name, std::uint64_t& value) {
  if (text.substr(at, name.size()) != name || at + name.size() >= text.size() || text[at + name.size()] != ' ') {
    return false;
  }
  at += name.size() + 1;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == first || end == last || *end != '\n') return false;
  at = static_cast<std::size_t>(end - text.data()) + 1;
  return true;
}

}  // namespace

// ---- the backup folder ------------------------------------------------------

BackupFolder::BackupFolder() {
  const std::string own = OwnBackupFolder();
  int err = ENOENT;
  if (!own.empty()) {
    // The cache folder and ours are made for the user alone where missing.
    err = os::MakePrivateFolder(ExtractFilePath(own));
    if (err == 0 || err == EEXIST) err = os::MakePrivateFolder(own);
    if (err == 0 || err == EEXIST) err = os::OpenFolder(own, folder_);
    if (err == 0 && !os::IsPrivateFolder(folder_)) {
      // Another user's folder, or one that others may enter: they could read
      // the copy, forge a record or take the names away.
      os::CloseFolder(folder_);
      err = EACCES;
    }
    if (err == 0) return;
  }
  std::string fresh = Join(os::TempFolder(), std::string(kFreshFolderPrefix) + "XXXXXX");
  if (os::MakeUniquePrivateFolder(fresh) == 0) {
    if (os::OpenFolder(fresh, folder_) == 0 && os::IsPrivateFolder(folder_)) {
      fresh_ = true;
      return;
    }
    os::CloseFolder(folder_);
    os::RemoveEmptyFolder(fresh);
  }
  throw EFCreateError("Cannot create file \"" + (own.empty() ? std::string("~/.cache/tessaline") : own) + "\". " +
                      SystemErrorText(err));
}

BackupFolder::~BackupFolder() {
  os::CloseFolder(folder_);
  if (fresh_) os::RemoveEmptyFolder(folder_.path);  // kept while a copy is in it
}

std::string BackupFolder::PathOf(const std::string& name) const { return Join(folder_.path, name); }

// ---- records ------------------------------------------------------------------

std::string FormatSaveRecord(const SaveRecord& record) {
  std::string text(kRecordHeader);
  AppendField(text, "target", record.target.resolvedPath.size());
  text += record.target.resolvedPath;
  text += '\n';
  AppendField(text, "device", record.target.device);
  AppendField(text, "file", record.target.file);
  AppendField(text, "folder-device", record.target.folderDevice);
  AppendField(text, "folder-file", record.target.folderFile);
  AppendField(text, "size", record.target.size);
  AppendField(text, "modified", static_cast<std::uint64_t>(record.target.modified));
  AppendField(text, "new-size", record.newSize);
  AppendField(text, "new-checksum", record.newChecksum);
  return text;
}

bool ParseSaveRecord(std::string_view text, SaveRecord& record) {
  if (!text.starts_with(kRecordHeader)) return false;
  std::size_t at = kRecordHeader.size();
  SaveRecord parsed;
  std::uint64_t length = 0;
  if (!ParseField(text, at, "target", length) || length == 0 || length > text.size() - at) return false;
  parsed.target.resolvedPath = std::string(text.substr(at, static_cast<std::size_t>(length)));
  at += static_cast<std::size_t>(length);
  if (at >= text.size() || text[at] != '\n') return false;
  ++at;
  std::uint64_t modified = 0;
  const bool ok = ParseField(text, at, "device", parsed.target.device) &&
                  ParseField(text, at, "file", parsed.target.file) &&
                  ParseField(text, at, "folder-device", parsed.target.folderDevice) &&
                  ParseField(text, at, "folder-file", parsed.target.folderFile) &&
                  ParseField(text, at, "size", parsed.target.size) && ParseField(text, at, "modified", modified) &&
                  ParseField(text, at, "new-size", parsed.newSize) &&
                  ParseField(text, at, "new-checksum", parsed.newChecksum) && at == text.size();
  if (!ok) return false;
  parsed.target.modified = static_cast<std::int64_t>(modified);
  record = std::move(parsed);
  return true;
}

namespace {

// One step of the checksum: the word mixed into the state.
constexpr std::uint64_t Mix(std::uint64_t state, std::uint64_t word) {
  state ^= word;
  state *= 0x9E3779B97F4A7C15ull;
  return state ^ (state >> 29);
}

}  // namespace

void ContentChecksum::Add(std::string_view bytes) {
  length_ += bytes.size();
  // Eight bytes a step, whatever the pieces: a piece's first bytes complete
  // the word the last piece left unfinished.
  while (!bytes.empty() && pendingCount_ != 0) {
    pendingBytes_[pendingCount_++] = bytes.front();
    bytes.remove_prefix(1);
    if (pendingCount_ == 8) {
      std::uint64_t word;
      std::memcpy(&word, pendingBytes_, 8);
      state_ = Mix(state_, word);
      pendingCount_ = 0;
    }
  }
  if (bytes.empty()) return;  // all of it went into the unfinished word
  std::uint64_t state = state_;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);  // as the machine reads it: the record is read where it was written
    state = Mix(state, word);
  }
  state_ = state;
  std::memcpy(pendingBytes_, p, left);
  pendingCount_ = static_cast<unsigned>(left);
}

std::uint64_t ContentChecksum::Value() const {
  // The unfinished word and the length, so that no two contents of
  // different lengths share a value by their last bytes alone.
  std::uint64_t tail = 0;
  for (unsigned k = 0; k < pendingCount_; ++k) {
    tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(pendingBytes_[k])) << (8 * k);
  }
  return Mix(Mix(Mix(state_, tail), length_), 0x2545F4914F6CDD1Dull);
}

std::uint64_t ChecksumOf(std::span<const std::string_view> pieces) {
  ContentChecksum checksum;
  for (std::string_view piece : pieces) checksum.Add(piece);
  return checksum.Value();
}

std::string BackupCopyPrefix(const std::string& resolvedPath) {
  ContentChecksum checksum;
  checksum.Add(resolvedPath);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(checksum.Value()));
  std::string prefix = ExtractFileName(resolvedPath).substr(0, 150);
  prefix += '.';
  prefix += hex;
  prefix += '.';
  return prefix;
}

// ---- finding, restoring, discarding -----------------------------------------------

std::vector<InterruptedSave> FindInterruptedSaves() {
  std::vector<InterruptedSave> found;
  if (const std::string own = OwnBackupFolder(); !own.empty()) FindIn(own, found);
  // Fresh folders of saves made while the user's own one could not be used.
  const std::string temp = os::TempFolder();
  os::Folder folder;
  if (os::OpenFolder(temp, folder) == 0) {
    std::vector<std::string> names;
    const int err = os::ListFolder(folder, names);
    os::CloseFolder(folder);
    if (err == 0) {
      for (const std::string& name : names) {
        if (name.size() == kFreshFolderPrefix.size() + 6 && name.starts_with(kFreshFolderPrefix)) {
          FindIn(Join(temp, name), found);
        }
      }
    }
  }
  return found;
}

void DiscardInterruptedSave(const InterruptedSave& save) {
  // The record first: a copy without its record is never offered.
  os::RemoveFile(save.record);
  os::RemoveFile(save.copy);
  std::string folder = ExtractFilePath(save.copy);
  while (folder.size() > 1 && os::IsPathDelimiter(folder.back())) folder.pop_back();
  if (ExtractFileName(folder).starts_with(kFreshFolderPrefix)) os::RemoveEmptyFolder(folder);
}

void RestoreInterruptedSave(const InterruptedSave& save) {
  std::string text;
  SaveRecord record;
  if (int err = ReadAllBytes(save.record, text, 1 << 16); err != 0 || !ParseSaveRecord(text, record)) {
    throw EReadError("Cannot read file \"" + save.record + "\". " + SystemErrorText(err != 0 ? err : EINVAL));
  }
  std::string bytes;
  if (int err = ReadAllBytes(save.copy, bytes, std::size_t{1} << 31); err != 0) {
    throw EReadError("Cannot read file \"" + save.copy + "\". " + SystemErrorText(err));
  }
  FileIdentity target = record.target;
  target.path = target.resolvedPath;
  const LoadedFileState state = CheckLoadedFile(target);
  if (state == LoadedFileState::kReplaced) {
    throw EFCreateError("Cannot create file \"" + target.path +
                        "\". Another file stands in its place now; the old content is kept in \"" + save.copy +
                        "\"");
  }
  WriteLoadedFile(target, state == LoadedFileState::kMissing ? LoadedFileState::kMissing : LoadedFileState::kChanged,
                  bytes);
  DiscardInterruptedSave(save);
}

}  // namespace tessaline
