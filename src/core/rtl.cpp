/*
 * Turns error numbers into exceptions, and trims, replaces, compares, converts and splits byte
 * strings in which a character may take several bytes. A trail byte cannot be told from an
 * ordinary one by looking at it alone, so replacing, case changes, comparison and the file-name
 * routines walk forward from byte 0 and step over whole characters by CharLength. The name
 * routines share one such walk, FindMarks, and cut the name at the positions it returns.
 */
#include "core/rtl.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "core/codepage.h"
#include "core/input_limits.h"
#include "core/os.h"

namespace tessaline {

// ---- errors -----------------------------------------------------------------

namespace {

std::string InOutErrorText(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 103: return "File not open";
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace

EInOutError::EInOutError(int errorCode) : Exception(InOutErrorText(errorCode)), errorCode_(errorCode) {}
EInOutError::EInOutError(int errorCode, const std::string& message)
    : Exception(message), errorCode_(errorCode) {}

EInOutError EInOutError::FromErrno(int err) {
  const int code = CodeFromErrno(err);
  // An unchanged number means the errno has no runtime counterpart, so its text must not be looked
  // up. ENOENT is the exception: it is 2 on both sides, and without the second test a missing file
  // would read "I/O error 2".
  if (code != err || err == ENOENT) return EInOutError(code);
  return EInOutError(err, "I/O error " + std::to_string(err));
}

int EInOutError::CodeFromErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return 5;
    case ENOSPC:
    case EFBIG: return 101;
    case EMFILE: return 4;
    default: return err;
  }
}

std::string SystemErrorText(int err) { return os::ErrorText(err); }

// ---- strings ----------------------------------------------------------------

namespace {
// The cast matters where char is signed: a byte of 0x80 or more would be negative there, pass the
// test and be cut off as a blank.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string Trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsTrimmed(s[begin])) ++begin;
  while (end > begin && IsTrimmed(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

std::string TrimRight(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  return std::string(s.substr(0, end));
}

std::string TrimLeft(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size() && IsTrimmed(s[begin])) ++begin;
  return std::string(s.substr(begin));
}

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (!IsTrimmed(c)) return false;
  }
  return true;
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view replacement) {
  const std::size_t m = find.size();
  // An empty pattern must leave here, as the code below reads find[0] and fail[m - 1].
  if (m == 0 || s.size() < m) return std::string(s);
  const int codePage = WorkingCodePage();

  // Knuth-Morris-Pratt, so that the whole pass stays linear whatever the
  // pattern; between partial matches memchr jumps to the next first byte.
  std::vector<std::size_t> fail(m, 0);
  // fail[i] is the length of the longest proper prefix of find that also ends at find[i]; "abab"
  // gives 0, 0, 1, 2. After a mismatch the search resumes from that length without going back in
  // s.
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && find[i] != find[k]) k = fail[k - 1];
    if (find[i] == find[k]) ++k;
    fail[i] = k;
  }

  std::string result;
  std::size_t copied = 0;    // s[0, copied) is in result
  std::size_t boundary = 0;  // a character start; walked forward lazily
  std::size_t matched = 0;   // bytes of find matched before s[i]
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    if (matched == 0) {
      const void* hit = std::memchr(s.data() + i, find[0], n - i);
      if (hit == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    }
    while (matched > 0 && s[i] != find[matched]) matched = fail[matched - 1];
    if (s[i] == find[matched]) ++matched;
    ++i;
    if (matched < m) continue;

    // A candidate counts only if the character walk lands exactly on its start. In code page 936,
    // with s = 81 5C 5C and find = 5C, the hit at 1 is refused because the walk goes from 0 to 2,
    // and the hit at 2 is taken. boundary only moves forward, so the walk adds linear work.
    std::size_t start = i - m;
    while (boundary < start) boundary += CharLength(s, boundary, codePage);
    if (boundary != start) {  // starts inside a character: not a match
      // The refused candidate may overlap one that does start on a boundary, so its longest usable
      // prefix is kept.
      matched = fail[m - 1];
      continue;
    }
    if (result.empty()) result.reserve(s.size());
    result.append(s.data() + copied, start - copied);
    result.append(replacement);
    copied = i;
    boundary = i;  // the rest is read afresh from the end of the match
    matched = 0;
  }
  // A match ends at least one byte into s, so 0 here means that none was taken.
  if (copied == 0) return std::string(s);
  result.append(s.data() + copied, n - copied);
  return result;
}

namespace {

template <char From, char To>
std::string ChangeCase(std::string_view s) {
  std::string result(s);
  const int codePage = WorkingCodePage();
  for (std::size_t i = 0; i < result.size();) {
    char c = result[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= From && c <= From + 25) result[i] = static_cast<char>(c - From + To);
      ++i;
    } else {
      // The walk reads the string it is changing; only ASCII letters already passed have changed,
      // so the lengths ahead are those of s.
      i += CharLength(result, i, codePage);
    }
  }
  return result;
}

inline char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string UpperCase(std::string_view s) { return ChangeCase<'a', 'A'>(s); }
std::string LowerCase(std::string_view s) { return ChangeCase<'A', 'a'>(s); }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const int codePage = SystemCodePage();
  for (std::size_t i = 0; i < a.size();) {
    if (static_cast<unsigned char>(a[i]) < 0x80) {
      // b[i] needs no test of its own: a byte of 0x80 or more never folds to an ASCII one, so the
      // mismatch ends the comparison here.
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
      ++i;
      continue;
    }
    // A double-byte character compares exactly, trail byte included.
    std::size_t len = CharLength(a, i, codePage);
    if (len != CharLength(b, i, codePage) || a.compare(i, len, b, i, len) != 0) return false;
    i += len;
  }
  return true;
}

// ---- numbers ----------------------------------------------------------------

bool TryStrToInt64(std::string_view s, std::int64_t& value) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches an empty string, a lone sign and a bare prefix such as "0x". value is written only on
  // success.
  if (i >= n) return false;  // no digits

  std::uint64_t magnitude = 0;
  if (hex) {
    for (; i < n; ++i) {
      char c = s[i];
      unsigned d;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else return false;
      // The top four bits must be clear before the shift. "$FFFFFFFFFFFFFFFF" passes and gives -1;
      // a seventeenth F is refused.
      if (magnitude >> 60 != 0) return false;  // more than 64 bits; leading zeros are free
      magnitude = magnitude << 4 | d;
    }
    // Up to sixteen hex digits fill the 64 bits: the value is their two's complement.
    std::uint64_t bits = negative ? 0 - magnitude : magnitude;
    std::memcpy(&value, &bits, sizeof value);
    return true;
  }
  // The negative range reaches one further, to 2^63. Negating in unsigned arithmetic keeps that
  // case defined, where a signed negation would overflow.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (; i < n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so magnitude never wraps. With 922337203685477580 read and the
    // positive limit, a 7 gives (limit - 7) / 10 equal to it and is accepted; an 8 gives one less
    // and is refused.
    if (magnitude > (limit - d) / 10) return false;  // beyond the 64-bit range
    magnitude = magnitude * 10 + d;
  }
  std::uint64_t bits = negative ? 0 - magnitude : magnitude;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t value = 0;
  if (!TryStrToInt64(s, value)) {
    // The input is quoted as far as a message box can show it.
    throw EConvertError("'" + QuoteForMessage(s) + "' is not a valid integer value");
  }
  return value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

// ---- file names -------------------------------------------------------------

namespace {

// The positions of the last "." and of the last delimiter of fileName, found by
// walking its characters, so that no trail byte is taken for either.
struct NameMarks {
  std::size_t lastDot = std::string_view::npos;
  std::size_t lastDelimiter = std::string_view::npos;
};

NameMarks FindMarks(std::string_view fileName) {
  NameMarks marks;
  const int codePage = SystemCodePage();
  for (std::size_t i = 0; i < fileName.size();) {
    char c = fileName[i];
    // Only a character's first byte is tested, and later hits overwrite earlier ones. In code page
    // 936 the 5C of 81 5C is stepped over, not taken for a backslash.
    if (c == '.') marks.lastDot = i;
    if (os::IsPathDelimiter(c)) marks.lastDelimiter = i;
    i += static_cast<unsigned char>(c) < 0x80 ? 1 : CharLength(fileName, i, codePage);
  }
  return marks;
}

// The start of the extension, or npos when the name has none.
std::size_t ExtensionStart(std::string_view fileName) {
  NameMarks marks = FindMarks(fileName);
  if (marks.lastDot == std::string_view::npos) return std::string_view::npos;
  // In "a.b/c" the dot at 1 belongs to the folder, as the delimiter at 3 follows it. A leading dot
  // does count: ".profile" is all extension.
  if (marks.lastDelimiter != std::string_view::npos && marks.lastDelimiter > marks.lastDot) {
    return std::string_view::npos;
  }
  return marks.lastDot;
}

}  // namespace

std::string ExtractFileExt(std::string_view fileName) {
  std::size_t start = ExtensionStart(fileName);
  return start == std::string_view::npos ? std::string() : std::string(fileName.substr(start));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
  std::size_t start = ExtensionStart(fileName);
  // The dot goes with the old extension, so the new one must bring its own: "a.txt" with ".bak"
  // gives "a.bak", with "bak" it gives "abak".
  std::string result(fileName.substr(0, start == std::string_view::npos ? fileName.size() : start));
  result.append(extension);
  return result;
}

std::string ExtractFileName(std::string_view fileName) {
  NameMarks marks = FindMarks(fileName);
  // A name ending in a delimiter gives "", so a caller wanting a folder's own name strips the
  // delimiter first, as DiscardInterruptedSave does.
  if (marks.lastDelimiter == std::string_view::npos) return std::string(fileName);
  return std::string(fileName.substr(marks.lastDelimiter + 1));
}

std::string ExtractFilePath(std::string_view fileName) {
  NameMarks marks = FindMarks(fileName);
  // Complements ExtractFileName: the two results joined always give fileName back, with "" here
  // when there is no delimiter.
  if (marks.lastDelimiter == std::string_view::npos) return std::string();
  return std::string(fileName.substr(0, marks.lastDelimiter + 1));
}

bool FileExists(const std::string& path) {
  os::FileStatus status;
  // A failed status call counts as no file, so false does not prove that the name is free.
  return !path.empty() && os::FileStatusAt(path, status) == 0 && !status.isFolder;
}

}  // namespace tessaline
