// Text files: reading a file whole (for the document load, document_load.cpp),
// the lines of a text as the load reads them, the atomic whole-file write,
// the plain string-list load and save, and temporary files.
//
// Paths are bytes in the system code page and are used as they are (on
// Windows through the wide-character file API, os.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/rtl.h"

namespace tessaline {

// The memory a load may take: what the system can give the process now
// (os::AvailableMemory), or the stand-in a test set. A file is opened when
// the load's peak (the text, its line index, the memo's gap) fits in it; a
// larger one is refused before it is read, with TooLargeForMemoryText.
std::uint64_t AvailableMemoryForLoad();
// Puts `bytes` in place of the system's answer (nullopt: the system's
// again), so that tests refuse large files without large files or memory.
void SetAvailableMemoryForTesting(std::optional<std::uint64_t> bytes);
// "文件太大（4.5 GB），本机可用内存不足，无法打开。" with the file's size, in
// the system code page.
std::string TooLargeForMemoryText(std::uint64_t fileSize);

// What identifies the file a document was loaded from (or last saved to), so
// that a later save can tell whether it still writes that file: the path the
// load was given, the file it led to then, and what the system knew of that
// file and its folder at that moment.
struct FileIdentity {
  std::string path;          // the path the load was given ("": no file)
  std::string resolvedPath;  // the file it led to: folder with its links resolved, the file's own links followed
  std::uint64_t device = 0;  // the file's identity (os.h: st_dev and st_ino; Windows: volume and file index)
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;       // when its content last changed, in the system's units
  std::uint64_t folderDevice = 0;  // the identity of its folder
  std::uint64_t folderFile = 0;
  bool Known() const { return !resolvedPath.empty(); }
  bool operator==(const FileIdentity&) const = default;
};

// A file opened to be read whole, for a load that walks its bytes as they
// come: opened and refused exactly as ReadWholeFile opens and refuses it
// (the constructor raises those errors before a byte is read; a pipe, a
// device or a socket is never waited for), then read in pieces.
class FileReading {
 public:
  // Opens `path` for a load that may take AvailableMemoryForLoad() bytes.
  explicit FileReading(const std::string& path);
  ~FileReading();
  FileReading(const FileReading&) = delete;
  FileReading& operator=(const FileReading&) = delete;

  // The size the system gave when the file was opened; 0 where it does not
  // know it (a /proc file). The file may grow or shrink while it is read:
  // the reads go on to its end as it is then.
  std::uint64_t Size() const { return size_; }
  // Reads `n` bytes into `into`, fewer only at the end of the file; 0 there.
  // Raises EInOutError for a read error, and EOutOfMemory
  // (TooLargeForMemoryText) once the bytes read pass the memory the load may take.
  std::size_t Read(char* into, std::size_t n);
  // The bytes read so far.
  std::uint64_t BytesRead() const { return read_; }
  // The file's identity as it was when the file was opened (unknown where
  // the system cannot tell it).
  FileIdentity Identity() const;

  // Called after every read with the bytes read so far, so that a test
  // changes the file while it is read (null: nothing, the default).
  static void SetReadHookForTesting(void (*hook)(const std::string& path, std::uint64_t bytesRead));

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t read_ = 0;
  // What the system said of the file when it was opened.
  std::uint64_t device_ = 0;
  std::uint64_t file_ = 0;
  std::int64_t modified_ = 0;
};

// Reads the whole file. Raises EInOutError with the runtime's number
// (2 missing, 3 missing folder, 5 refused access or a folder, others: I/O error),
// and EOutOfMemory (TooLargeForMemoryText) for a file larger than
// AvailableMemoryForLoad(), before reading it when its size is known, else
// once the bytes read pass it. A pipe, a device or a
// socket is refused without waiting for it ("Cannot open file "<path>". Not
// a regular file", number 5); a loop of symbolic links is an error too.
// `identity`, when given, receives the file's identity as it was when the
// read began (left unknown where the system cannot tell it).
std::string ReadWholeFile(const std::string& path, FileIdentity* identity = nullptr);

// The lines of a text file as the document load reads them, joined into the
// memo's text: every line followed by CR LF (an empty file gives "").
//  - a line ends at LF or at CR LF; the line end is not part of the line;
//  - a CR not followed by LF is a character of its line and stays (shown as
//    its control character, saved back as it was);
//  - a byte 26 (Ctrl+Z) that only bytes 26, CR and LF follow is the old
//    end-of-file marker: it and everything after it are not read; a byte 26
//    anywhere else is an ordinary character of its line and stays;
//  - the last line is read whether or not a line end follows it; a line end
//    at the very end gives no extra empty line.
std::string TextFileLinesToMemoText(std::string_view fileBytes);

// How much of a file's start LooksBinary examines: 64 KB.
inline constexpr std::size_t kBinaryProbeSize = 64 * 1024;
// True when the bytes (the start of a file) are not text: a byte 0 within
// their first kBinaryProbeSize bytes. A start with a UTF-16 byte-order mark
// (FF FE or FE FF) is text, byte 0s and all. A load that knows the file's
// encoding calls this with the file's first bytes.
bool LooksBinary(std::string_view head);

// The document load's refusal of a file that LooksBinary: the message is
// "无法打开二进制文件：" and the path, in the system code page.
class EBinaryFile : public Exception {
 public:
  explicit EBinaryFile(const std::string& path);
};

// Writes `bytes` as the whole content of the file `path`, losing nothing on
// a failure, and returns the identity of the file written. A symbolic link
// is followed: the file it ends at is written and the link stays. The target
// is resolved once (its chain of links, then its folder's path); from then on
// everything happens relative to the folder, opened without following a link
// at its name, and never through a link at the file's name: a link that
// appears there meanwhile, or a loop of links, is refused ("Cannot create
// file "<path>". <reason>") and nothing is written. Pipes, devices and
// sockets are refused too, without waiting for them.
//  - A new file is written beside its name, flushed and then given the name
//    (never over a file that appeared there meanwhile); it gets what any new
//    file of that folder gets: 0666 less the umask, or the folder's default
//    access list.
//  - An existing file is written only where an ordinary write to it would be
//    allowed (its own permissions for the running user; root keeps root's
//    rights); otherwise EFCreateError "Cannot create file \"<path>\". <reason>"
//    and the file is untouched.
//  - Where nothing but the content changes by it, an existing file is
//    replaced atomically: a temporary file in the same folder (private while
//    it is written) gets exactly the old file's access list (none when it has
//    none, whatever the folder's default list gave it), its user extended
//    attributes, owner and group; it is written, given the old file's mode
//    (set-user-id and set-group-id bits included, which a write or a change
//    of owner would clear), flushed and renamed over the old file.
//  - Where the rename would change more (the folder takes no new file, the
//    file has more than one hard link or an access list, its owner, group or
//    attributes could not be given to a new file, or it is a Windows reparse
//    point that is no link), the file is written in place: its old content
//    is first copied to the private backup folder (save_recovery.h), with a
//    record of the save beside it, both flushed; the file is written and
//    flushed, and after any failure the old content is put back from that
//    copy. Copy and record are removed once the file holds the new content
//    or the old one again; should putting it back fail too, both stay and
//    the error text says where the copy is. A save cut short by a kill or a
//    power cut leaves them too: FindInterruptedSaves lists it at the next
//    start. Owner, group, mode and links stay as they were.
//  - On Windows the replacement is ReplaceFileW, with our own handle on the
//    old file closed first, which keeps the old file's access list, creation
//    time, alternate streams and attributes; where the file system cannot
//    replace a file so, the file is written in place. The backup folder is
//    %LOCALAPPDATA%\tessaline, with an access list that grants the user
//    alone. A file with the read-only attribute is refused. A file that
//    another program has open for writing, or keeps from being written or
//    renamed, is not written: the reason is "文件正被其他程序使用，未保存。".
// Failures raise EFCreateError (the file cannot be created or opened, the
// copy cannot be made) or EWriteError "Cannot write file \"<path>\". <reason>";
// no temporary file is left, but where the system removed the old file and
// could not give the new one its name: the error then says where the new
// content is.
FileIdentity WriteFileSafely(const std::string& path, std::string_view bytes);
// The same for a content given in pieces, written in order as one file (the
// two parts of a text buffer, say, with no copy made to join them).
FileIdentity WriteFileSafely(const std::string& path, std::span<const std::string_view> bytes);

// ---- saving the file a document was loaded from ----
// What stands at a loaded file's place now, compared with its identity.
// kChanged: the same file with another content (size or time); kReplaced:
// another file in its place (another program's save by rename, say).
enum class LoadedFileState { kUnchanged, kChanged, kReplaced, kMissing };

// Looks at the loaded file's place (its resolved path, through its folder).
// Raises EFCreateError ("Cannot create file "<path>". <reason>") where the
// path no longer leads to the loaded file's folder or file: its folder is
// another folder now or a symbolic link, a symbolic link stands at the
// file's name, a folder or something other than a plain file stands there.
LoadedFileState CheckLoadedFile(const FileIdentity& loaded);

// Writes the document back to the file it was loaded from, as
// WriteFileSafely does, but to loaded.resolvedPath through its folder, so
// that a symbolic link or a folder put in their place since the load is
// never followed (CheckLoadedFile's refusals). `agreed` is what the user
// agreed to overwrite: kUnchanged (nothing asked), kChanged or kReplaced (the
// file may differ from the loaded one that much), kMissing (a new file is
// made in its place). When the place holds more of a change than that by
// now, nothing is written: EFCreateError. Messages name loaded.path.
FileIdentity WriteLoadedFile(const FileIdentity& loaded, LoadedFileState agreed, std::string_view bytes);
FileIdentity WriteLoadedFile(const FileIdentity& loaded, LoadedFileState agreed,
                             std::span<const std::string_view> bytes);

// The steps of a write in place, for tests that end the process at one of
// them as a kill would: the copy and its record are made and flushed
// (kRecorded), the new content is written (kWritten), the file is cut to it
// (kTruncated), it is flushed (kSynced). Null: none (the default).
enum class InPlaceStep { kRecorded, kWritten, kTruncated, kSynced };
void SetInPlaceStepHookForTesting(void (*hook)(InPlaceStep step));

// String lists. Loading: the bytes up to the first byte 0 (or the end), split
// at each CR LF, lone CR and lone LF; a break at the very end adds no line.
// Raises EFOpenError ("Cannot open file \"%s\". %s").
std::vector<std::string> SplitStringListText(std::string_view bytes);
std::vector<std::string> LoadStringList(const std::string& path);
// Saving: each line followed by CR LF, the last one too; written atomically.
std::string JoinStringList(const std::vector<std::string>& lines);
void SaveStringList(const std::string& path, const std::vector<std::string>& lines);

// The folder for temporary files ($TMPDIR, else /tmp; on Windows the
// system's), and a new, empty file in it under a name that no existing file
// has; returns its path.
std::string TempFolder();
std::string CreateTempFile(std::string_view prefix = "tsl");
// Deletes a file; false when it could not be deleted. (Not DeleteFile, which
// <windows.h> defines as a macro.)
bool RemoveFile(const std::string& path);

}  // namespace tessaline
