// Text files: the document load, the atomic whole-file write, the plain
// string-list load and save, and temporary files.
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

// Reads the whole file. Raises EInOutError with the runtime's number
// (2 missing, 3 missing folder, 5 refused access or a folder, others: I/O error),
// and EOutOfMemory (TooLargeForMemoryText) for a file larger than
// AvailableMemoryForLoad(), before reading it when its size is known, else
// once the bytes read pass it.
std::string ReadWholeFile(const std::string& path);

// The lines of a text file as the document load reads them, joined into the
// memo's text: every line followed by CR LF (an empty file gives "").
//  - a line ends at LF or at CR LF; the line end is not part of the line;
//  - a CR not followed by LF is dropped and does not end the line;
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

// ReadWholeFile, then TextFileLinesToMemoText. Raises EBinaryFile, before
// anything is converted, for a file that LooksBinary.
std::string LoadTextFileAsMemoText(const std::string& path);

// Writes `bytes` as the whole content of the file `path`, losing nothing on
// a failure. A symbolic link is followed: the file it ends at is written and
// the link stays.
//  - A new file is written beside its name, flushed and then given the name.
//  - An existing file is written only where an ordinary write to it would be
//    allowed (its own permissions for the running user; root keeps root's
//    rights); otherwise EFCreateError "Cannot create file \"<path>\". <reason>"
//    and the file is untouched.
//  - Where nothing but the content changes by it, an existing file is
//    replaced atomically: a temporary file in the same folder is written,
//    flushed, given the old file's owner, group and mode, and renamed over it.
//  - Where the rename would change more (the folder takes no new file, the
//    file has more than one hard link or an access list, its owner or group
//    could not be given to a new file), the file is written in place: its
//    old content is first copied to $XDG_CACHE_HOME/tessaline (else
//    ~/.cache/tessaline; folder 0700, copy 0600), the file is written and
//    flushed, and after any failure the old content is put back from that
//    copy. The copy is removed once the file holds the new content or the old
//    one again; should putting it back fail too, the copy stays and the error
//    text says where it is. Owner, group, mode and links stay as they were.
// Failures raise EFCreateError (the file cannot be created or opened, the
// copy cannot be made) or EWriteError "Cannot write file \"<path>\". <reason>";
// no temporary file is left.
void WriteFileSafely(const std::string& path, std::string_view bytes);
// The same for a content given in pieces, written in order as one file (the
// two parts of a text buffer, say, with no copy made to join them).
void WriteFileSafely(const std::string& path, std::span<const std::string_view> bytes);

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
