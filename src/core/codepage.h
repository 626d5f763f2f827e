// The code pages: the 8-bit encodings of the program's strings.
//
// Two code pages are at work at any time. The system code page is the
// desktop's: paths, the program's own texts (Cp), control texts and message
// boxes are in it; it is GBK or UTF-8, chosen once at start. The working code
// page is the one of the document being worked on: the memo's text and
// everything the commands do to it. It is GBK, UTF-8, or raw bytes (a file
// valid in no encoding we know, where every byte is a character of its own),
// decided when the document is loaded. A thread works in the system code
// page until it opens a WorkingCodePageScope; every function below that takes
// no code page works in the thread's working code page.
//
// The code pages are known by their Windows numbers: GBK as code page 936,
// UTF-8 as 65001; raw bytes has no such number (kCodePageRawBytes).
// The mapping of GBK is taken from the system when the code page is first
// used (glibc's iconv CP936 on Linux, MultiByteToWideChar on Windows); nothing
// here is a hand-written table. As in Windows, the 2,149 pairs without a
// character (the user-defined areas AAA1-AFFE, F8A1-FEFE and A140-A7A0, then
// the other empty cells in byte order) map to the private-use code points
// U+E000..U+E864, one each, so both systems give the same text and widths.
//
// Lossless decoding: every byte sequence survives bytes -> UTF-16/UTF-8 ->
// bytes unchanged. A byte that does not start a valid character decodes to
// the private-use code point kEscapeBase + byte (U+F780..U+F7FF for the bytes
// 0x80..0xFF; bytes below 0x80 always decode) and encodes back to that byte.
// To keep that unambiguous, a sequence that would decode to a code point of
// the escape range is itself taken as undecodable and escaped byte by byte.
// In raw bytes every byte of 0x80 and above is such an escape.
//
// A character is an ASCII byte, a GBK double-byte character (a lead byte
// 0x81..0xFE and a trail byte 0x40..0xFE other than 0x7F, mapped or not), a
// valid UTF-8 sequence, or one escaped byte. Its width in columns is its
// number of UTF-16 units: 2 for a UTF-8 character outside the BMP; 1 for all
// others (every GBK pair maps to one unit; should the system's tables lack a
// pair, it converts to its two bytes, each escaped or, for a trail byte below
// 0x80, as itself, and is 2 columns wide).
//
// Encoding into raw bytes gives a character that is not an escape its GBK
// bytes: text that enters a document of unknown encoding (typed, pasted, the
// program's own verdicts) goes in as GBK, on every desktop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;
// Raw bytes: every byte a character of its own, one column; no Windows number.
inline constexpr int kCodePageRawBytes = -1;
inline constexpr char32_t kEscapeBase = 0xF700;  // byte b escapes to U+F700 + b (b >= 0x80)
// A code point of the escape range (U+F780..U+F7FF), in UTF-8 EF 9E xx or EF 9F xx.
constexpr bool IsEscapeCodePoint(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

// Selects the system code page by its Windows number (936 or 65001); others are ignored.
void SetSystemCodePage(int codePage);
int SystemCodePage();

// The working code page of this thread: that of the innermost
// WorkingCodePageScope open on it, else the system code page.
int WorkingCodePage();
// Makes `codePage` (936, 65001 or kCodePageRawBytes) the thread's working
// code page for the scope's life; scopes nest. Each thread has its own.
class WorkingCodePageScope {
 public:
  explicit WorkingCodePageScope(int codePage);
  ~WorkingCodePageScope();
  WorkingCodePageScope(const WorkingCodePageScope&) = delete;
  WorkingCodePageScope& operator=(const WorkingCodePageScope&) = delete;

 private:
  int previous_;
};

// The code page a locale name asks for: the part after the dot, case and
// hyphens ignored: "utf8" gives UTF-8; "gbk", "gb2312", "gb18030", "cp936"
// give GBK; anything else, or no name, gives GBK.
int CodePageFromLocaleName(std::string_view localeName);
// The first set of LC_ALL, LC_CTYPE, LANG, read through CodePageFromLocaleName.
int CodePageFromEnvironment();
// The code page the system runs in, for the program's start: on Windows the
// system's own (GetACP), elsewhere CodePageFromEnvironment.
int CodePageOfTheSystem();

// Byte length of the character that starts at text[pos] in the working code
// page (1 at least; never past the end). pos must be < text.size().
std::size_t CharLength(std::string_view text, std::size_t pos);
// True when pos (0..size) is the start of a character or the end, scanning from the start.
bool IsCharBoundary(std::string_view text, std::size_t pos);
// Width of text in columns: its number of UTF-16 units, counted without converting.
std::size_t Utf16Length(std::string_view text);

// The widths in columns (as Utf16Length counts them) of the lines of a text
// in the working code page (or the one given), in one pass over it without converting: every LF
// ends a line and a CR just before it is not counted; the bytes after the
// last LF, if any, make a last line. The text may come in pieces of any
// size (the two parts of a gap buffer, the steps of a count); a character may
// straddle several pieces. Sixteen ASCII
// bytes are counted at a time; only the bytes of 0x80 and above are read one
// by one.
class LineWidthCounter {
 public:
  explicit LineWidthCounter(std::vector<int>& widths);
  LineWidthCounter(std::vector<int>& widths, int codePage);
  void Feed(std::string_view piece);
  // The last line, after the last piece.
  void Finish();

 private:
  // Counts the characters of p[0, n) that start in [i, stop); when `last` is
  // false, it stops before a character that may go on in the next piece.
  // Returns the position reached.
  std::size_t Count(const unsigned char* p, std::size_t i, std::size_t n, std::size_t stop, bool last);

  std::vector<int>& widths_;
  int codePage_;
  bool raw_;                     // raw bytes: every byte one unit
  const char16_t* gbk_;          // the GBK decode table, or null for UTF-8 and raw bytes
  bool gbkUnmappedLeadsKnown_;   // pairs without a mapping have their leads in a few known ranges
  std::size_t units_ = 0;        // of the current line so far
  bool lineHasBytes_ = false;
  bool lastWasCr_ = false;
  unsigned char carry_[4] = {};  // the bytes of a character begun at the end of a piece
  std::size_t carryLength_ = 0;
};

// Conversions. Decoding never fails (escapes, above). Encoding a code point
// that the code page cannot represent gives '?', except escape code points,
// which give their byte back.
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view text);
std::string ToUtf8(std::string_view text);
std::string FromUtf8(std::string_view utf8);

// The same conversions and rules for an explicit code page (the memo, the
// desktop's texts, tests).
std::u16string ToUtf16(std::string_view text, int codePage);
std::string FromUtf16(std::u16string_view text, int codePage);
std::string ToUtf8(std::string_view text, int codePage);
std::string FromUtf8(std::string_view utf8, int codePage);
std::size_t CharLength(std::string_view text, std::size_t pos, int codePage);
bool IsCharBoundary(std::string_view text, std::size_t pos, int codePage);
std::size_t Utf16Length(std::string_view text, int codePage);

// ---- text that crosses between code pages ----

// `text` of code page `from` in code page `to`, through UTF-16: what `to`
// cannot hold becomes '?', one per character (as Encoding does above). The
// same code page gives the text as it is.
std::string ConvertCodePage(std::string_view text, int from, int to);
// A text of the desktop (a box's text, a program text) in the working code
// page, and back.
std::string DesktopToWorking(std::string_view text);
std::string WorkingToDesktop(std::string_view text);
// True when every character of `units` has a form in the code page: no '?'
// would stand for one (raw bytes hold what GBK holds).
bool CanHold(std::u16string_view units, int codePage);

// ---- the 8-bit form ----
//
// Where the program's rules count bytes (the status row's caret column, the
// identity check's positions, the character statistics) they count the text's
// 8-bit form, so that a text gives the same numbers whatever its encoding and
// whatever the desktop: a GBK text and raw bytes are their own 8-bit form; a
// UTF-8 text is taken in GBK, each character in the bytes GBK gives it, and a
// character that GBK lacks stands as one of GBK of the same size: a wide one
// (East Asian width W or F: Hangul, most emoji, the CJK ideographs GBK lacks)
// as the pair A1 F5 ("□", two bytes, counted as a Chinese character), any
// other (©, •) as the single byte 0x80 (the euro sign's, a byte above 126
// that is no pair); so is a byte that is no character.

// The 8-bit form of `text`, of code page `codePage` (the working one when not given).
std::string EightBitForm(std::string_view text);
std::string EightBitForm(std::string_view text, int codePage);
// Its length in bytes, counted without making it.
std::size_t EightBitLength(std::string_view text, int codePage);
// The code page the 8-bit form of a text of `codePage` is in: raw bytes for
// raw bytes, else GBK.
int EightBitCodePage(int codePage);
// East Asian width W or F (Unicode's EastAsianWidth.txt).
bool IsEastAsianWide(char32_t codePoint);

// The GBK byte classes: a lead byte 0x81..0xFE; a trail byte 0x40..0xFE but
// 0x7F. Every lead byte is also a trail byte.
constexpr bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool IsGbkTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// One character decoded where it stands: its code point, its byte length
// (as CharLength gives it) and its width in UTF-16 units. An undecodable byte
// gives its escape code point; a GBK pair that has no mapping gives the escape
// of its lead byte, length 2 and width 2 (it converts to two units, above).
// A UTF-8 character outside the BMP has width 2.
struct DecodedChar {
  char32_t codePoint = 0;
  std::size_t length = 1;
  std::size_t units = 1;
};
// pos must be < text.size().
DecodedChar DecodeChar(std::string_view text, std::size_t pos);
DecodedChar DecodeChar(std::string_view text, std::size_t pos, int codePage);
// Every byte of 0x80 and above belongs to a character of code page 936 that
// has a mapping (a double-byte character, or 0x80, the euro sign).
bool IsValidGbkText(std::string_view text);

// A code page that the working code page may be: 936, 65001, raw bytes.
constexpr bool IsDocumentCodePage(int codePage) {
  return codePage == kCodePageGbk || codePage == kCodePageUtf8 || codePage == kCodePageRawBytes;
}

}  // namespace tessaline
