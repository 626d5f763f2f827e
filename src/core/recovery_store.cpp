/*
 * Keeps recovery copies of unsaved edits in one private folder, where a session's edits file, lock
 * and temporary files share a name stem. Open makes the folder private and takes the session's
 * lock, held until the store is destroyed; WriteEdits and DiscardEdits then work on that session's
 * one edits file. EndedRecords takes a session whose lock it can get as ended, lists its record
 * from the header alone and clears leftovers. ReadText loads and checks the whole text of such a
 * record, Adopt moves it into the current session, and Discard removes it.
 */
#include "core/recovery_store.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "core/os.h"
#include "core/private_folder.h"

namespace tessaline {

namespace {

// Makes the folder's entries durable (its renames and removals).
void SyncFolderAt(const std::string& path) {
  // Best effort: the rename or removal has already happened, so a failure here is not passed on to
  // the caller.
  os::Folder folder;
  if (os::OpenFolder(path, folder) != 0) return;
  os::SyncFolder(folder);
  os::CloseFolder(folder);
}

constexpr std::string_view kMagic = "TESSALINE RECOVERY 1\n";
constexpr std::string_view kEditsSuffix = ".edits";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTempMark = ".tmp-";
// A header is short: its lines and a path. Listing reads no more than this.
constexpr std::size_t kHeaderReadLimit = 64 * 1024;
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// A new kind needs its name here and a case in HeaderReader::Read, which accepts "edits" alone.
const char* KindName(RecoveryKind kind) {
  switch (kind) {
    case RecoveryKind::kUnsavedEdits: return "edits";
  }
  return "";
}

// The encodings a record may name. Read matches the header's word against EncodingName of these,
// so a record in an encoding absent from this list is refused.
constexpr Encoding kEncodings[] = {Encoding::kGbk, Encoding::kUtf8, Encoding::kUtf16Le, Encoding::kUtf16Be};

// Reads a header from `bytes`: the fields into `info`, the text's length and
// where the text starts. False for anything that is not such a header.
class HeaderReader {
 public:
  explicit HeaderReader(std::string_view bytes) : bytes_(bytes) {}

  // Fields are read in the exact order RecordHeader writes them. On false, `info` and `textLength`
  // may already be partly filled, so callers must not use them.
  bool Read(RecoveryInfo& info, std::uint64_t& textLength, std::size_t& textStart) {
    if (bytes_.substr(0, kMagic.size()) != kMagic) return false;
    pos_ = kMagic.size();
    std::string_view kind, encoding, breaks;
    std::uint64_t codePage = 0, bom = 0, finalBreak = 0, asIs = 0, saved = 0, pathLength = 0;
    if (!Word("kind", kind) || kind != KindName(RecoveryKind::kUnsavedEdits)) return false;
    if (!Number("codepage", codePage) || !Word("encoding", encoding) || !Number("bom", bom) ||
        !Word("breaks", breaks) || !Number("final-break", finalBreak) || !Number("as-is", asIs) ||
        !Number("saved", saved) || !Number("path", pathLength)) {
      return false;
    }
    // Compared as 64-bit before the cast below, so a huge length can neither be cut short nor run
    // past the bytes at hand.
    if (pathLength > bytes_.size() - pos_) return false;
    // The path is taken by its length, not up to a line break, so a path that holds a break itself
    // still reads back whole.
    const std::string_view path = bytes_.substr(pos_, static_cast<std::size_t>(pathLength));
    pos_ += path.size();
    // Number eats the break that ends the "text" line; the second break is the empty line that
    // closes the header.
    if (!Take("\n") || !Number("text", textLength) || !Take("\n")) return false;

    info.kind = RecoveryKind::kUnsavedEdits;
    info.codePage = static_cast<int>(codePage);
    const auto* found = std::find_if(std::begin(kEncodings), std::end(kEncodings),
                                     [&](Encoding e) { return encoding == EncodingName(e); });
    if (found == std::end(kEncodings) || bom > 1 || finalBreak > 1 || asIs > 1) return false;
    if (breaks != "crlf" && breaks != "lf") return false;
    info.format.encoding = *found;
    info.format.bom = bom == 1;
    info.format.breaks = breaks == "lf" ? LineBreaks::kLf : LineBreaks::kCrLf;
    info.format.finalBreak = finalBreak == 1;
    info.format.asIs = asIs == 1;
    info.savedAt = static_cast<std::int64_t>(saved);
    info.documentPath = std::string(path);
    textStart = pos_;
    return true;
  }

 private:
  // Moves on only after a full match. Near the end substr gives fewer bytes, which cannot match,
  // so pos_ never passes the end of bytes_.
  bool Take(std::string_view expected) {
    if (bytes_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }
  // "<key> <value>\n": the value, without blanks or breaks.
  bool Word(std::string_view key, std::string_view& value) {
    if (!Take(key) || !Take(" ")) return false;
    const std::size_t end = bytes_.find('\n', pos_);
    if (end == std::string_view::npos || end == pos_) return false;
    value = bytes_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return value.find(' ') == std::string_view::npos;
  }
  bool Number(std::string_view key, std::uint64_t& value) {
    std::string_view digits;
    if (!Word(key, digits)) return false;
    // For an unsigned value from_chars takes no sign and reports overflow. The check of `end`
    // refuses a tail: "12x" stops after 12 and fails.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Reads what the descriptor holds, from its start, up to `limit` bytes.
bool ReadUpTo(int fd, std::size_t limit, std::string& out) {
  out.clear();
  std::string buffer(std::min<std::size_t>(limit, kWritePiece), '\0');
  while (out.size() < limit) {
    // Asks for no more than is left, so `out` never exceeds `limit`; a short read just goes round
    // again, and 0 bytes is the end of the file.
    const long long got = os::Read(fd, buffer.data(), std::min(buffer.size(), limit - out.size()));
    if (got < 0) return false;
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long long written = os::Write(fd, bytes.data(), bytes.size());
    // A write may take only part of the bytes, and the loop goes on with the rest. Zero counts as
    // failure, or the loop might never end.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The session a name of the folder belongs to; "" for a name not of ours.
std::string SessionOf(std::string_view name) {
  // "s17-ab.edits", "s17-ab.lock" and "s17-ab.tmp-Q1" all give "s17-ab". The cut is at the first
  // dot, so a session name must start with "s" and hold no dot.
  if (name.empty() || name[0] != 's') return "";
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return "";
  const std::string_view rest = name.substr(dot);
  if (rest != kEditsSuffix && rest != kLockSuffix && rest.substr(0, kTempMark.size()) != kTempMark) return "";
  return std::string(name.substr(0, dot));
}

std::string NewSessionName() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  std::random_device device;
  const std::uint64_t random = (std::uint64_t{device()} << 32) ^ device();
  // 16 hex digits and the closing zero. The time and 64 random bits together keep programs started
  // in the same millisecond apart.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return "s" + std::to_string(millis) + "-" + hex;
}

}  // namespace

// Empty when there is no cache folder; Open then fails with ENOENT. Open makes the last two levels
// of this path, but the cache folder itself must exist.
std::string DefaultRecoveryFolder() {
  const std::string cache = os::CacheFolder();
  if (cache.empty()) return "";
  const char d = os::PathDelimiter();
  return cache + d + "tessaline" + d + "recovery";
}

std::string RecordHeader(const RecoveryInfo& info, std::uint64_t textLength) {
  std::string header(kMagic);
  header += "kind " + std::string(KindName(info.kind)) + "\n";
  header += "codepage " + std::to_string(info.codePage) + "\n";
  header += "encoding " + std::string(EncodingName(info.format.encoding)) + "\n";
  header += "bom " + std::to_string(info.format.bom ? 1 : 0) + "\n";
  header += std::string("breaks ") + (info.format.breaks == LineBreaks::kLf ? "lf" : "crlf") + "\n";
  header += "final-break " + std::to_string(info.format.finalBreak ? 1 : 0) + "\n";
  header += "as-is " + std::to_string(info.format.asIs ? 1 : 0) + "\n";
  // A time below 0 is written as 0, since the reader takes no minus sign.
  header += "saved " + std::to_string(std::max<std::int64_t>(0, info.savedAt)) + "\n";
  header += "path " + std::to_string(info.documentPath.size()) + "\n" + info.documentPath + "\n";
  header += "text " + std::to_string(textLength) + "\n\n";
  return header;
}

bool ParseRecord(std::string_view bytes, RecoveryInfo& info, std::string& text) {
  std::uint64_t length = 0;
  std::size_t start = 0;
  if (!HeaderReader(bytes).Read(info, length, start)) return false;
  // The text must fill the rest exactly: with a header of 150 bytes and a length of 1000, only
  // 1150 bytes pass. A file cut short or with bytes added is refused, and `text` is left alone.
  if (bytes.size() - start != length) return false;
  text.assign(bytes.substr(start));
  return true;
}

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

// Only the lock is let go; its file stays until a later EndedRecords finds it free and no record
// beside it.
RecoveryStore::~RecoveryStore() {
  if (lock_ >= 0) os::Close(lock_);
}

std::string RecoveryStore::PathOf(const std::string& name) const { return folder_ + os::PathDelimiter() + name; }

std::string RecoveryStore::EditsPath() const { return PathOf(session_ + std::string(kEditsSuffix)); }

bool RecoveryStore::Open() {
  if (IsOpen()) return true;
  if (folder_.empty()) {
    error_ = ENOENT;
    return false;
  }
  // The parent is ours too: else another user could swap the folder for his own.
  std::string parent = folder_;
  while (!parent.empty() && !os::IsPathDelimiter(parent.back())) parent.pop_back();
  while (parent.size() > 1 && os::IsPathDelimiter(parent.back())) parent.pop_back();
  if (!parent.empty() && (error_ = os::EnsurePrivateFolder(parent)) != 0) return false;
  if ((error_ = os::EnsurePrivateFolder(folder_)) != 0) return false;
  session_ = NewSessionName();
  // Taken before any edits are written, so another program never sees this session's record
  // without a held lock.
  lock_ = os::HoldLock(PathOf(session_ + std::string(kLockSuffix)));
  if (lock_ < 0) {
    error_ = errno;
    return false;
  }
  error_ = 0;
  return true;
}

int RecoveryStore::WriteEdits(const RecoveryInfo& info, std::span<const std::string_view> text,
                              const std::atomic<bool>* cancel) {
  if (!IsOpen()) return error_ != 0 ? error_ : ENOENT;
  // The header comes before the text and states its length, so the pieces are summed first.
  std::uint64_t length = 0;
  for (std::string_view piece : text) length += piece.size();
  std::string temp = PathOf(session_ + std::string(kTempMark) + "XXXXXX");
  const int fd = os::CreateUniqueFile(temp);
  if (fd < 0) return errno;
  auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  int err = WriteAll(fd, RecordHeader(info, length)) ? 0 : (errno != 0 ? errno : EIO);
  for (std::string_view piece : text) {
    // Each piece goes out in parts of at most 1 MiB with a look at `cancel` before each: 2.5 MiB
    // makes three writes and three looks. Any error also keeps the later pieces from being
    // written.
    while (err == 0 && !piece.empty()) {
      if (cancelled()) {
        err = ECANCELED;
        break;
      }
      const std::string_view part = piece.substr(0, kWritePiece);
      if (!WriteAll(fd, part)) err = errno != 0 ? errno : EIO;
      piece.remove_prefix(part.size());
    }
  }
  // The bytes must be on disk before the rename, or a power cut could leave the edits name on a
  // file without its text.
  if (err == 0) err = os::Sync(fd);
  const int closeErr = os::Close(fd);
  if (err == 0) err = closeErr;
  // The last look before the rename: up to here the previous edits file is untouched, and a
  // cancelled write only loses its temporary file.
  if (err == 0 && cancelled()) err = ECANCELED;
  if (err == 0) err = os::MoveReplacing(temp, EditsPath());
  if (err != 0) {
    os::RemoveFile(temp);
    return err;
  }
  SyncFolderAt(folder_);
  return 0;
}

int RecoveryStore::DiscardEdits() {
  if (!IsOpen()) return 0;
  const int err = os::RemoveFile(EditsPath());
  // Nothing to discard is success, so calling this twice does no harm.
  if (err == ENOENT) return 0;
  if (err == 0) SyncFolderAt(folder_);
  return err;
}

std::vector<RecoveryRecord> RecoveryStore::EndedRecords() {
  std::vector<RecoveryRecord> records;
  if (!IsOpen()) return records;
  std::vector<std::string> names;
  if (os::ListFolder(folder_, names) != 0) return records;
  // Names of one session share the stem and its dot, so sorting puts them side by side and
  // comparing with the last session found is enough to drop repeats.
  std::sort(names.begin(), names.end());
  // Each session once: its lock, its temporary files, its record.
  std::vector<std::string> sessions;
  for (const std::string& name : names) {
    const std::string session = SessionOf(name);
    if (!session.empty() && session != session_ &&
        (sessions.empty() || sessions.back() != session)) {
      sessions.push_back(session);
    }
  }
  for (const std::string& session : sessions) {
    const std::string lockPath = PathOf(session + std::string(kLockSuffix));
    // HoldLock makes a missing lock file, so a record whose lock file is gone can still be
    // claimed. Holding it keeps other programs from working on the same session meanwhile.
    const int lock = os::HoldLock(lockPath);
    if (lock < 0) continue;  // a running program's, or not ours to judge
    bool hasRecord = false;
    for (const std::string& name : names) {
      if (SessionOf(name) != session) continue;
      if (name.find(kTempMark) != std::string::npos) os::RemoveFile(PathOf(name));  // a write cut short
      if (EndsWith(name, kEditsSuffix)) {
        RecoveryRecord record;
        record.path = PathOf(name);
        record.session = session;
        const int fd = os::OpenPrivateFile(record.path);
        std::string head;
        std::uint64_t length = 0;
        std::size_t start = 0;
        // Only the header is checked here; whether the text is complete shows in ReadText.
        if (fd >= 0 && ReadUpTo(fd, kHeaderReadLimit, head) &&
            HeaderReader(head).Read(record.info, length, start)) {
          records.push_back(std::move(record));
          hasRecord = true;
        } else {
          hasRecord = true;  // kept: not ours to remove on a guess
        }
        if (fd >= 0) os::Close(fd);
      }
    }
    os::Close(lock);
    // The lock file goes only when no edits file was found, readable or not.
    if (!hasRecord) os::RemoveFile(lockPath);
  }
  // Newest first; records saved at the same time keep the order of their session names.
  std::stable_sort(records.begin(), records.end(), [](const RecoveryRecord& a, const RecoveryRecord& b) {
    return a.info.savedAt > b.info.savedAt;
  });
  return records;
}

bool RecoveryStore::ReadText(const RecoveryRecord& record, std::string& text) {
  const int fd = os::OpenPrivateFile(record.path);
  if (fd < 0) return false;
  os::FileStatus status;
  std::string bytes;
  const bool read = os::FileStatusOf(fd, status) == 0 && ReadUpTo(fd, static_cast<std::size_t>(status.size), bytes);
  os::Close(fd);
  RecoveryInfo info;
  // The header must still equal the one listed, so a file that was replaced by a different record
  // since EndedRecords is not taken for it.
  return read && ParseRecord(bytes, info, text) && info == record.info;
}

bool RecoveryStore::Adopt(const RecoveryRecord& record) {
  if (!IsOpen()) return false;
  // Replaces any edits this session has already written. Afterwards record.path no longer exists,
  // so the record is of no more use to ReadText.
  if (os::MoveReplacing(record.path, EditsPath()) != 0) return false;
  os::RemoveFile(PathOf(record.session + std::string(kLockSuffix)));
  SyncFolderAt(folder_);
  return true;
}

void RecoveryStore::Discard(const RecoveryRecord& record) {
  // The record goes before its lock file: if the program ends in between, the lone lock file is
  // cleared by a later EndedRecords.
  os::RemoveFile(record.path);
  os::RemoveFile(PathOf(record.session + std::string(kLockSuffix)));
  SyncFolderAt(folder_);
}

}  // namespace tessaline
