// Saves cut short, and the private folder their copies go to.
//
// A file that must be written in place (textfile.h, WriteFileSafely) is
// first copied whole to the backup folder, and beside the copy goes a small
// record of the save: which file (its resolved path and identity) and the
// size and checksum of the new content. Both are flushed before the file is
// touched, and removed once it holds the new content or its old one again.
// So when a kill, a crash or a power cut ends the save part way (the file may
// then hold the new start before the old end), the copy still holds what the
// file held before, and the record points to it: the next start finds it
// (FindInterruptedSaves) and offers the old content back
// (RestoreInterruptedSave) or lets it go (DiscardInterruptedSave).
//
// The backup folder is $XDG_CACHE_HOME/tessaline (else ~/.cache/tessaline;
// on Windows %LOCALAPPDATA%\tessaline), made for the user alone where it is
// missing, and checked every time it is used: a folder, not a symbolic link,
// the user's own, which no one else may enter (0700). Where it is not, or
// cannot be made, a fresh private folder in the folder for temporary files
// ("tessaline-" and six random characters) takes the copy of that one save.
//
// Paths are bytes in the system code page, as everywhere in the core.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/os.h"
#include "core/textfile.h"

namespace tessaline {

// A save cut short.
struct InterruptedSave {
  std::string target;  // the file whose save was cut short (its resolved path)
  std::string copy;    // the file's content before that save
  std::string record;  // the record of the save
  bool operator==(const InterruptedSave&) const = default;
};

// The saves cut short whose file does not hold their new content, from every
// private backup folder of the user's, in no particular order. On the way, a
// record whose file lost nothing goes with its copy: the save did complete
// after all (a power cut before the removal was durable: the file holds
// exactly the new content), or was cut before it wrote anything (the file
// holds exactly the copy's content). A record whose copy is gone goes too; a
// record that cannot be read is left alone. Raises nothing.
std::vector<InterruptedSave> FindInterruptedSaves();

// Puts the copy's content back into the file (WriteLoadedFile: safely, in
// place where it must be; a missing file is made anew), then discards copy
// and record. Where another file stands at the target's place now, or the
// path leads elsewhere, nothing is written, copy and record stay, and
// EFCreateError names the target and where the copy is. Raises what
// WriteLoadedFile raises, and EReadError when the copy cannot be read.
void RestoreInterruptedSave(const InterruptedSave& save);
// Removes the copy and its record (and a fresh backup folder left empty).
void DiscardInterruptedSave(const InterruptedSave& save);

// ---- for the save itself ----

// The backup folder, opened and checked for one save.
class BackupFolder {
 public:
  // Raises EFCreateError naming the backup folder and the system's reason
  // when neither it nor a fresh private folder can be had.
  BackupFolder();
  // A fresh private folder goes when nothing is left in it.
  ~BackupFolder();
  BackupFolder(const BackupFolder&) = delete;
  BackupFolder& operator=(const BackupFolder&) = delete;

  const os::Folder& Folder() const { return folder_; }
  // The path of `name` in the folder.
  std::string PathOf(const std::string& name) const;

 private:
  os::Folder folder_;
  bool fresh_ = false;
};

// What a record holds.
struct SaveRecord {
  FileIdentity target;  // resolvedPath and the identities of file and folder (path unused)
  std::uint64_t newSize = 0;
  std::uint64_t newChecksum = 0;
  bool operator==(const SaveRecord&) const = default;
};
std::string FormatSaveRecord(const SaveRecord& record);
// False for anything that is not a whole record.
bool ParseSaveRecord(std::string_view text, SaveRecord& record);

// A 64-bit checksum of a content, taken piece by piece (the same value
// however the content is cut into pieces), eight bytes a step: it tells a
// file that holds exactly a save's new content from one that does not.
class ContentChecksum {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Value() const;

 private:
  std::uint64_t state_ = 0xCBF29CE484222325ull;
  char pendingBytes_[8] = {};  // the bytes of an unfinished word
  unsigned pendingCount_ = 0;
  std::uint64_t length_ = 0;
};
std::uint64_t ChecksumOf(std::span<const std::string_view> pieces);

// A record's name is its copy's name followed by this.
inline constexpr std::string_view kSaveRecordSuffix = ".saving";
// The start of the name of a copy of `resolvedPath`: the file's name (cut to
// fit the system's limit), then the checksum of the whole path in hex, so
// that the copies of two files of one name in different folders never share
// a name ("doc.sql.3f2a9c0e4b1d7a65."); a unique ending follows.
std::string BackupCopyPrefix(const std::string& resolvedPath);

}  // namespace tessaline
