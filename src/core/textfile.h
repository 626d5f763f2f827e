// Text files: the document load, the atomic whole-file write, the plain
// string-list load and save, and temporary files.
//
// Paths are bytes in the system code page and are used as they are (on
// Windows through the wide-character file API, os.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The largest file the document load opens. The window holds a document some
// four times over at the peak of its load (the memo's text, its form for the
// editor, the editor's own buffer), the load does not let the window repaint,
// and every status refresh walks the whole text: a 1 GiB file froze the window
// for 5 to 6 s and then for 0.23 s in every refresh. 512 MiB keeps the memory
// and the waits bounded. A larger file is refused before anything of it is read.
inline constexpr std::size_t kDefaultLoadSizeLimit = std::size_t{512} << 20;
std::size_t LoadSizeLimit();
// Sets the limit (at most 2^31 - 1 bytes, what 32-bit positions can address);
// for tests and measurements, which need no file of half a gigabyte.
void SetLoadSizeLimitForTesting(std::size_t bytes);

// Reads the whole file. Raises EInOutError with the runtime's number
// (2 missing, 3 missing folder, 5 refused access or a folder, others: I/O error),
// and EOutOfMemory "The file is too large to open (<size> bytes; the limit is
// <limit>)" for a file larger than LoadSizeLimit().
std::string ReadWholeFile(const std::string& path);

// The lines of a text file as the document load reads them, joined into the
// memo's text: every line followed by CR LF (an empty file gives "").
//  - a line ends at LF or at CR LF; the line end is not part of the line;
//  - a CR not followed by LF is dropped and does not end the line;
//  - a byte 26 (Ctrl+Z) ends the file: nothing after it is read;
//  - the last line is read whether or not a line end follows it; a line end
//    at the very end gives no extra empty line.
std::string TextFileLinesToMemoText(std::string_view fileBytes);
// ReadWholeFile, then TextFileLinesToMemoText.
std::string LoadTextFileAsMemoText(const std::string& path);

// Replaces `path` atomically with `bytes`: a temporary file in the same
// folder is written, flushed and renamed over the target, keeping the old
// file's permissions. On failure the old file is left exactly as it was, the
// temporary file is removed, and EFCreateError ("Cannot create file \"%s\". %s")
// or EWriteError is raised.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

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
