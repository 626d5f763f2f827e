// The runtime routines the program relies on, and the runtime's error types.
//
// All strings are bytes (codepage.h): the text routines (replace-all, case)
// read them in the working code page, the document's; the file-name routines
// and SameText in the system code page, the desktop's. Routines that search
// work at character boundaries: a match never starts on the trail byte of a
// double-byte character.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaline {

// ---- errors -----------------------------------------------------------------
// Base of every error the runtime raises; Message() is the text the default
// error report shows, in the system code page.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string& Message() const { return message_ = what(); }
 private:
  mutable std::string message_;
};

// File input and output of text files. ErrorCode() is the runtime's number:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 103 "File not open"; any other number gives "I/O error %d".
class EInOutError : public Exception {
 public:
  explicit EInOutError(int errorCode);
  EInOutError(int errorCode, const std::string& message);
  // The error for a failed system call: the runtime's number and text where
  // the errno has one, otherwise "I/O error <errno>" (never the text of a
  // runtime number that merely equals the errno, such as EIO = 5).
  static EInOutError FromErrno(int err);
  int ErrorCode() const { return errorCode_; }
  // The runtime's number for a system errno (ENOENT -> 2, ENOTDIR -> 3,
  // EACCES/EPERM/EISDIR -> 5, ETXTBSY (a file another program holds) -> 5,
  // ENOSPC/EFBIG -> 101, EMFILE -> 4, others: the errno).
  static int CodeFromErrno(int err);
 private:
  int errorCode_;
};

// A string that is not a number: "'%s' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Stream errors of the string list's file routines.
class EFCreateError : public Exception {  // "Cannot create file \"%s\". %s"
 public:
  using Exception::Exception;
};
class EFOpenError : public Exception {  // "Cannot open file \"%s\". %s"
 public:
  using Exception::Exception;
};
class EWriteError : public Exception {  // "Stream write error" (with the system's reason)
 public:
  using Exception::Exception;
};
class EReadError : public Exception {  // "Stream read error" (with the system's reason)
 public:
  using Exception::Exception;
};
// The document or a line cannot be held (too large for the memory at hand).
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// The system's text for an errno value ("No such file or directory").
std::string SystemErrorText(int err);

// ---- strings ----------------------------------------------------------------
// Bytes of code 0..32 removed at both ends / at the end / at the start.
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::string TrimLeft(std::string_view s);
bool IsBlank(std::string_view s);  // Trim(s) is empty

// Every occurrence of `find` replaced by `replacement`, left to right, case
// sensitive, a match starting only at a character boundary; inserted text is
// not searched again. An empty `find` returns s unchanged. Linear in s.
std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view replacement);

// ASCII-only case: only the 26 single-byte letters change; every byte of a
// double-byte character stays, even where a trail byte has a letter's code.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal when of the same length and equal with A..Z and a..z taken as equal.
bool SameText(std::string_view a, std::string_view b);

// ---- numbers ----------------------------------------------------------------
// The runtime's string-to-integer conversion: blanks before the number, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "x",
// "X", "0x" or "0X", and nothing after them. Throws EConvertError
// "'<s>' is not a valid integer value" with s as given (as far as a message
// box shows it: QuoteForMessage).
std::int64_t StrToInt64(std::string_view s);
bool TryStrToInt64(std::string_view s, std::int64_t& value);
std::string IntToStr(std::int64_t value);

// ---- file names -------------------------------------------------------------
// The path delimiters: "/" on POSIX; "\\", "/" and the ":" of a drive on
// Windows (os::IsPathDelimiter). A byte that is the second half
// of a double-byte character never counts as "." or delimiter.
// The extension: the part from the last "." on, when no delimiter follows it.
std::string ExtractFileExt(std::string_view fileName);
// The extension cut (if any) and `extension` appended.
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
// The part after the last delimiter.
std::string ExtractFileName(std::string_view fileName);
// The part up to and including the last delimiter.
std::string ExtractFilePath(std::string_view fileName);
// True when `path` names something that is not a folder (a file, or a link
// that ends at one).
bool FileExists(const std::string& path);

}  // namespace tessaline
