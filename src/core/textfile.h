// Text files: the document load, the atomic whole-file write, the plain
// string-list load and save, and temporary files.
//
// Paths are bytes in the system code page and are used as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// Reads the whole file. Raises EInOutError with the runtime's number
// (2 missing, 3 missing folder, 5 refused access or a folder, others: I/O error).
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

// The folder for temporary files ($TMPDIR, else /tmp), and a new, empty file
// in it under a name that no existing file has; returns its path.
std::string TempFolder();
std::string CreateTempFile(std::string_view prefix = "tsl");
// Deletes a file; false when it could not be deleted.
bool DeleteFile(const std::string& path);

}  // namespace tessaline
