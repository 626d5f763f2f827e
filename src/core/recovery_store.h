// The recovery store: copies of a document's unsaved edits, kept on disk so
// that they outlive the program (a kill, a crash, a logout, a power cut) and
// can be offered again at the next start.
//
// Where: a folder for the user alone, <cache>/tessaline/recovery
// ($XDG_CACHE_HOME or ~/.cache; on Windows %LOCALAPPDATA%), made private
// where missing and checked each time it is opened (private_folder.h).
//
// Naming: every program that opens the store is a session with a name of its
// own ("s<process id>-<time>-<random>"), and holds the lock of
// <session>.lock for as long as it runs. Its record is <session>.<kind>
// (".edits" for unsaved edits), so two programs, or two documents of one
// name, never share a record. A record whose session's lock is free belongs
// to a program that has ended: that is what the next start offers. A record
// of a running program is never offered nor touched.
//
// Writing: a record is written whole or not at all: a temporary file
// (<session>.tmp-XXXXXX) in the folder, readable by the user alone, is
// written and flushed, then renamed over the record, and the folder is
// flushed. A reader never sees half a record; a record that is not whole
// (its length disagrees with its header) is never offered.
//
// Format: a header of text lines ("TESSALINE RECOVERY 1", then "kind",
// "codepage", "encoding", "bom", "breaks", "final-break", "as-is", "saved",
// "path" followed by the path's length and bytes on a line of their own, and
// "text" followed by the text's length), an empty line, then the text as the
// memo held it (the code page named, CR LF breaks).
//
// Other kinds of record (a save that was cut short, say) fit the same
// scheme: another suffix and another kind in the header.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_encoding.h"

namespace tessaline {

enum class RecoveryKind { kUnsavedEdits };

// What a record says of its document.
struct RecoveryInfo {
  RecoveryKind kind = RecoveryKind::kUnsavedEdits;
  std::string documentPath;   // the file the document was loaded from or saved to; "" for none
  FileFormat format;          // the format the document is saved in
  int codePage = 0;           // the code page of the text (936, 65001)
  std::int64_t savedAt = 0;   // when the record was written, seconds since 1970-01-01 UTC
  bool operator==(const RecoveryInfo&) const = default;
};

// A record of a program that has ended.
struct RecoveryRecord {
  std::string path;      // the record's file
  std::string session;   // the session that wrote it
  RecoveryInfo info;
};

// <cache>/tessaline/recovery; "" when the system names no cache folder.
std::string DefaultRecoveryFolder();

// The header and text of a record, and the reading of one (for the store and
// its tests). ParseRecord is false for anything that is not a whole record.
std::string RecordHeader(const RecoveryInfo& info, std::uint64_t textLength);
bool ParseRecord(std::string_view bytes, RecoveryInfo& info, std::string& text);

class RecoveryStore {
 public:
  explicit RecoveryStore(std::string folder);
  // Lets the session's lock go. The session's record stays: a program that
  // ends without a save or a deliberate "no" keeps its edits for the next start.
  ~RecoveryStore();
  RecoveryStore(const RecoveryStore&) = delete;
  RecoveryStore& operator=(const RecoveryStore&) = delete;

  // Makes the folder (and its parent) private where missing, checks both,
  // and takes this session's lock. False, with Error(), when the store
  // cannot be used (no cache folder, a folder that is a link or another
  // user's): nothing is written then.
  bool Open();
  bool IsOpen() const { return lock_ >= 0; }
  int Error() const { return error_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Session() const { return session_; }
  // This session's record of unsaved edits.
  std::string EditsPath() const;

  // Writes this session's record of unsaved edits (atomically, as above).
  // `text` comes in pieces written in order. While `cancel` is set the write
  // stops (at a piece's boundary, at the latest every megabyte) and leaves
  // the record as it was. 0, or errno (ECANCELED when cancelled).
  int WriteEdits(const RecoveryInfo& info, std::span<const std::string_view> text,
                 const std::atomic<bool>* cancel = nullptr);
  // Removes this session's record of unsaved edits. 0 (also when there was
  // none), or errno.
  int DiscardEdits();

  // The records of programs that have ended, newest first. Never this
  // session's, never one of a running program. On the way, what ended
  // programs left besides their records (temporary files, locks without a
  // record) is removed.
  std::vector<RecoveryRecord> EndedRecords();
  // Reads a record whole: false when it cannot be read, is not a plain file
  // of this user's, is not whole, or says something other than its header
  // said when it was listed.
  bool ReadText(const RecoveryRecord& record, std::string& text);
  // Makes an ended program's record this session's own (one rename), so that
  // it stays safe until this session writes it anew or discards it.
  bool Adopt(const RecoveryRecord& record);
  // Removes an ended program's record and its lock.
  void Discard(const RecoveryRecord& record);

 private:
  std::string PathOf(const std::string& name) const;
  std::string folder_;
  std::string session_;
  int lock_ = -1;
  int error_ = 0;
};

}  // namespace tessaline
