// The system code page: the 8-bit encoding of every document string.
//
// Two code pages exist: GBK as Windows code page 936, and UTF-8 (65001).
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
//
// A character is an ASCII byte, a GBK double-byte character (a lead byte
// 0x81..0xFE and a trail byte 0x40..0xFE other than 0x7F, mapped or not), a
// valid UTF-8 sequence, or one escaped byte. Its width in columns is its
// number of UTF-16 units: 2 for a UTF-8 character outside the BMP; 1 for all
// others (every GBK pair maps to one unit; should the system's tables lack a
// pair, it converts to its two bytes, each escaped or, for a trail byte below
// 0x80, as itself, and is 2 columns wide).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;
inline constexpr char32_t kEscapeBase = 0xF700;  // byte b escapes to U+F700 + b (b >= 0x80)
// A code point of the escape range (U+F780..U+F7FF), in UTF-8 EF 9E xx or EF 9F xx.
constexpr bool IsEscapeCodePoint(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

// Selects the code page by its Windows number (936 or 65001); others are ignored.
void SetSystemCodePage(int codePage);
int SystemCodePage();

// The code page a locale name asks for: the part after the dot, case and
// hyphens ignored: "utf8" gives UTF-8; "gbk", "gb2312", "gb18030", "cp936"
// give GBK; anything else, or no name, gives GBK.
int CodePageFromLocaleName(std::string_view localeName);
// The first set of LC_ALL, LC_CTYPE, LANG, read through CodePageFromLocaleName.
int CodePageFromEnvironment();
// The code page the system runs in, for the program's start: on Windows the
// system's own (GetACP), elsewhere CodePageFromEnvironment.
int CodePageOfTheSystem();

// Byte length of the character that starts at text[pos] in the system code
// page (1 at least; never past the end). pos must be < text.size().
std::size_t CharLength(std::string_view text, std::size_t pos);
// True when pos (0..size) is the start of a character or the end, scanning from the start.
bool IsCharBoundary(std::string_view text, std::size_t pos);
// Width of text in columns: its number of UTF-16 units, counted without converting.
std::size_t Utf16Length(std::string_view text);

// The widths in columns (as Utf16Length counts them) of the lines of a text
// in the system code page, in one pass over it without converting: every LF
// ends a line and a CR just before it is not counted; the bytes after the
// last LF, if any, make a last line. The text may come in pieces of any
// size (the two parts of a gap buffer, the steps of a count); a character may
// straddle several pieces. Sixteen ASCII
// bytes are counted at a time; only the bytes of 0x80 and above are read one
// by one.
class LineWidthCounter {
 public:
  explicit LineWidthCounter(std::vector<int>& widths);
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
  const char16_t* gbk_;          // the GBK decode table, or null for UTF-8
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

// The same conversions for an explicit code page (tests, the memo's edge).
std::u16string ToUtf16(std::string_view text, int codePage);
std::string FromUtf16(std::u16string_view text, int codePage);
std::string ToUtf8(std::string_view text, int codePage);
std::string FromUtf8(std::string_view utf8, int codePage);
std::size_t CharLength(std::string_view text, std::size_t pos, int codePage);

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

}  // namespace tessaline
