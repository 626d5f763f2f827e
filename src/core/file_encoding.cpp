#include "core/file_encoding.h"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/byte_scan.h"
#include "core/codepage.h"
#include "core/os.h"
#include "core/program_text.h"
#include "core/text_buffer.h"
#include "core/textfile.h"

namespace tessaline {

namespace {

// Conversions run over pieces of this many bytes, so that no more than a
// piece is ever held twice; the pieces end at character boundaries.
constexpr std::size_t kPiece = std::size_t{64} << 10;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- where a piece may end -----------------------------------------------------

constexpr bool IsUtf8Continuation(unsigned b) { return (b & 0xC0) == 0x80; }

// A UTF-8 sequence never reaches past a byte that is not a continuation byte,
// and is at most 4 bytes long.
std::size_t Utf8PieceEnd(std::string_view text, std::size_t start) {
  const unsigned char* p = Bytes(text);
  const std::size_t n = text.size();
  std::size_t end = std::min(n, start + kPiece);
  if (end == n) return n;
  for (std::size_t k = 0; k < 4; ++k) {
    if (!IsUtf8Continuation(p[end - k])) return end - k;
  }
  return end;  // no sequence can start in three continuation bytes
}

// An even number of bytes that does not part a surrogate pair.
std::size_t Utf16PieceEnd(std::string_view text, std::size_t start, bool bigEndian) {
  const std::size_t n = text.size();
  std::size_t end = start + kPiece;
  if (end >= n) return n;
  const unsigned char* p = Bytes(text);
  const unsigned last = bigEndian ? (p[end - 2] << 8 | p[end - 1]) : (p[end - 1] << 8 | p[end - 2]);
  if (last >= 0xD800 && last <= 0xDBFF) end -= 2;
  return end;
}

// ---- exact conversion of one piece -------------------------------------------

bool IsUtf16(Encoding encoding) { return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be; }

std::u16string UnitsFromBytes(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  const unsigned char* p = Bytes(bytes);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const unsigned a = p[2 * i];
    const unsigned b = p[2 * i + 1];
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return units;
}

void AppendUnits(std::u16string_view units, bool bigEndian, std::string& out) {
  std::size_t at = out.size();
  out.resize(at + 2 * units.size());
  for (char16_t u : units) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out[at++] = bigEndian ? high : low;
    out[at++] = bigEndian ? low : high;
  }
}

// Converts between UTF-16 (a file's) and UTF-8 (the memo's), appending piece
// after piece, through the system's strict conversion (os.h: iconv, or
// Windows' own): a piece converts only when it is valid, and so comes back
// the same. (U+F780..U+F7FF is a character like any other here: the memo
// shows it as its three bytes and keeps them.)
class ExactConverter {
 public:
  // One of the two is UTF-16, the other UTF-8.
  ExactConverter(Encoding from, Encoding to) : from_(from), to_(to) {}

  bool Convert(std::string_view piece, std::string& out) {
    const std::size_t used = out.size();
    bool ok = ConvertPiece(piece, out);
    if (!ok) out.resize(used);
    return ok;
  }

  Encoding From() const { return from_; }
  std::size_t PieceEnd(std::string_view text, std::size_t start) const {
    return IsUtf16(from_) ? Utf16PieceEnd(text, start, from_ == Encoding::kUtf16Be) : Utf8PieceEnd(text, start);
  }

 private:
  bool ConvertPiece(std::string_view piece, std::string& out) {
    std::u16string units;
    if (from_ == Encoding::kUtf8) {
      if (!os::Utf8ToUtf16Strict(piece, units)) return false;
    } else {
      if (piece.size() % 2 != 0) return false;
      units = UnitsFromBytes(piece, from_ == Encoding::kUtf16Be);
    }
    if (to_ == Encoding::kUtf8) {
      return os::Utf16ToUtf8Strict(units, out);
    }
    std::string check;  // a lone surrogate is no character of UTF-16 either
    if (!os::Utf16ToUtf8Strict(units, check)) return false;
    AppendUnits(units, to_ == Encoding::kUtf16Be, out);
    return true;
  }

  Encoding from_;
  Encoding to_;
};

// The whole text converted; on failure the offset of the first piece that did not convert.
// `prefix` (a mark) comes first in the output, so that no second copy is made to put it there.
std::optional<std::string> ConvertAll(std::string_view text, ExactConverter& converter, std::size_t& failedAt,
                                      std::string_view prefix = std::string_view()) {
  std::string out;
  out.reserve(prefix.size() + text.size() + text.size() / 2 + 16);
  out.append(prefix);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = converter.PieceEnd(text, pos);
    if (!converter.Convert(text.substr(pos, end - pos), out)) {
      failedAt = pos;
      return std::nullopt;
    }
    pos = end;
  }
  return out;
}

std::string_view Mark(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8: return "\xEF\xBB\xBF";
    case Encoding::kUtf16Le: return "\xFF\xFE";
    case Encoding::kUtf16Be: return "\xFE\xFF";
    case Encoding::kGbk: return "";
  }
  return "";
}

// The 1-based line of the first character of the UTF-8 `text` from `from` on
// that does not convert alone.
int FirstBadLine(std::string_view text, std::size_t from, ExactConverter& converter) {
  std::size_t pos = from;
  std::string scratch;
  while (pos < text.size()) {
    const std::size_t len = CharLength(text, pos, kCodePageUtf8);
    scratch.clear();
    if (!converter.Convert(text.substr(pos, len), scratch)) break;
    pos += len;
  }
  pos = std::min(pos, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// The text without the end-of-file marker of old editors (a byte 26 that only
// bytes 26, CR and LF follow) and what follows it, which the load does not read.
std::string_view PartTheLoadReads(std::string_view text) {
  std::size_t tail = text.size();
  while (tail > 0 && (text[tail - 1] == 26 || text[tail - 1] == '\r' || text[tail - 1] == '\n')) --tail;
  const std::size_t marker = text.find('\x1A', tail);
  return marker == std::string_view::npos ? text : text.substr(0, marker);
}

// A save converts only for a UTF-16 file: every other document is written as
// the memo holds it.
bool SavedAsItIs(const FileFormat& format) { return format.asIs || !IsUtf16(format.encoding); }

}  // namespace

// ---- names -------------------------------------------------------------------

Encoding SystemEncoding() { return SystemCodePage() == kCodePageUtf8 ? Encoding::kUtf8 : Encoding::kGbk; }

FileFormat NewDocumentFormat() {
  FileFormat format;
  format.encoding = SystemEncoding();
  return format;
}

int MemoCodePage(const FileFormat& format) {
  if (format.asIs) return kCodePageRawBytes;
  return format.encoding == Encoding::kGbk ? kCodePageGbk : kCodePageUtf8;
}

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kGbk: return "GBK";
    case Encoding::kUtf8: return "UTF-8";
    case Encoding::kUtf16Le: return "UTF-16 LE";
    case Encoding::kUtf16Be: return "UTF-16 BE";
  }
  return "";
}

std::string FormatName(const FileFormat& format) {
  std::string name = format.asIs && !format.bom ? "未知编码" : EncodingName(format.encoding);
  if (format.bom && format.encoding == Encoding::kUtf8) name += " BOM";  // UTF-16 always has one
  name += " \xC2\xB7 ";  // U+00B7, in both code pages
  name += format.breaks == LineBreaks::kLf ? "LF" : "CR LF";
  if (format.asIs) name += "（按原样打开）";
  return Cp(name);
}

const char* HtmlCharset(Encoding encoding) {
  switch (encoding) {
    case Encoding::kGbk: return "gbk";
    case Encoding::kUtf8: return "utf-8";
    case Encoding::kUtf16Le: return "utf-16le";
    case Encoding::kUtf16Be: return "utf-16be";
  }
  return "";
}

const char* HtmlCharset(const FileFormat& format) {
  if (format.asIs && !format.bom) return nullptr;  // nothing known to declare
  return HtmlCharset(format.encoding);
}

// ---- the decision ------------------------------------------------------------

bool HasNonAscii(std::string_view bytes) { return !AllAscii(bytes); }

bool IsValidUtf8(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load8(p + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      c = b0 & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if (!IsUtf8Continuation(p[i + k])) return false;
      c = c << 6 | (p[i + k] & 0x3F);
    }
    if (len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) return false;
    if (len == 4 && (c < 0x10000 || c > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

bool IsValidGbk(std::string_view bytes) { return IsValidGbkText(bytes); }

DetectedEncoding DetectEncoding(std::string_view fileBytes) {
  if (fileBytes.starts_with("\xEF\xBB\xBF")) {
    return {Encoding::kUtf8, true, !IsValidUtf8(fileBytes.substr(3))};
  }
  if (fileBytes.starts_with("\xFF\xFE")) return {Encoding::kUtf16Le, true};
  if (fileBytes.starts_with("\xFE\xFF")) return {Encoding::kUtf16Be, true};
  if (!HasNonAscii(fileBytes)) return {SystemEncoding(), false};
  if (IsValidUtf8(fileBytes)) return {Encoding::kUtf8, false};
  if (IsValidGbk(fileBytes)) return {Encoding::kGbk, false};
  return {Encoding::kGbk, false, true};
}

LineBreaks DetectLineBreaks(std::string_view text) {
  text = PartTheLoadReads(text);
  const char* data = text.data();
  const std::size_t n = text.size();
  bool lone = false;
  std::size_t pos = 0;
  while (pos < n) {
    const void* hit = std::memchr(data + pos, '\n', n - pos);
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (at > 0 && data[at - 1] == '\r') return LineBreaks::kCrLf;  // CR LF, alone or mixed
    lone = true;
    pos = at + 1;
  }
  return lone ? LineBreaks::kLf : LineBreaks::kCrLf;
}

bool EndsWithLineBreak(std::string_view text) {
  text = PartTheLoadReads(text);
  return text.empty() || text.back() == '\n';
}

// ---- loading -----------------------------------------------------------------

DecodedFile DecodeFileBytes(std::string fileBytes) {
  DecodedFile result;
  const DetectedEncoding detected = DetectEncoding(fileBytes);
  result.format.encoding = detected.encoding;
  result.format.bom = detected.bom;
  result.format.asIs = detected.asIs;
  if (detected.asIs) result.outcome = DecodeOutcome::kAsIs;
  const std::size_t markLength = detected.bom ? Mark(detected.encoding).size() : 0;

  if (IsUtf16(detected.encoding)) {
    ExactConverter converter(detected.encoding, Encoding::kUtf8);
    std::size_t failedAt = 0;
    std::optional<std::string> converted =
        ConvertAll(std::string_view(fileBytes).substr(markLength), converter, failedAt);
    if (!converted) {
      result.outcome = DecodeOutcome::kCannotOpen;  // its bytes are no text of the memo
      return result;
    }
    result.text = std::move(*converted);
  } else {
    // The memo holds the file's own bytes: no conversion, no copy.
    result.text = std::move(fileBytes);
    result.text.erase(0, markLength);
  }
  result.format.breaks = DetectLineBreaks(result.text);
  result.format.finalBreak = EndsWithLineBreak(result.text);
  return result;
}

std::optional<std::string> ConvertExactly(std::string_view text, Encoding from, Encoding to) {
  ExactConverter converter(from, to);
  std::size_t failedAt = 0;
  return ConvertAll(text, converter, failedAt);
}

EUnconvertibleFile::EUnconvertibleFile(const std::string& path)
    : Exception(Cp("文件不是有效的 UTF-16 文本，无法打开：") + path) {}

// ---- saving ------------------------------------------------------------------

EncodedFile EncodeText(std::string_view text, const FileFormat& format) {
  EncodedFile result;
  const std::string_view mark = format.bom ? Mark(format.encoding) : std::string_view();
  if (SavedAsItIs(format)) {
    result.bytes.reserve(mark.size() + text.size());
    result.bytes.append(mark);
    result.bytes.append(text);
    return result;
  }
  ExactConverter converter(Encoding::kUtf8, format.encoding);
  std::size_t failedAt = 0;
  std::optional<std::string> converted = ConvertAll(text, converter, failedAt, mark);
  if (!converted) {
    result.badLine = FirstBadLine(text, failedAt, converter);
    return result;
  }
  result.bytes = std::move(*converted);
  return result;
}

std::string UnholdableLineText(int line, Encoding encoding) {
  return Cp("第 " + std::to_string(line) + " 行有 " + EncodingName(encoding) + " 无法表示的字符，未保存。");
}

EncodedFile FileBytesFromMemoText(std::string_view memoText, const FileFormat& format) {
  std::string_view body = memoText;
  if (!format.finalBreak && body.ends_with("\r\n")) body.remove_suffix(2);
  if (format.breaks == LineBreaks::kCrLf) return EncodeText(body, format);
  std::string text;
  text.reserve(body.size());
  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t cr = body.find("\r\n", pos);
    if (cr == std::string_view::npos) {
      text.append(body.substr(pos));
      break;
    }
    text.append(body.substr(pos, cr - pos));
    text += '\n';
    pos = cr + 2;
  }
  return EncodeText(text, format);
}

namespace {

// Makes text[from..] the file's line breaks, in place (the text only ever
// shrinks): the last CR LF taken off for a file that had none, every CR LF
// made LF for an LF file. The same pairs as FileBytesFromMemoText's.
void MakeFileBreaksInPlace(std::string& text, std::size_t from, const FileFormat& format) {
  if (!format.finalBreak && text.size() - from >= 2 && std::string_view(text).ends_with("\r\n")) {
    text.resize(text.size() - 2);
  }
  if (format.breaks == LineBreaks::kCrLf) return;
  const std::size_t first = text.find("\r\n", from);
  if (first == std::string::npos) return;
  char* data = text.data();
  std::size_t write = first;  // the CR of each pair is dropped, its LF kept
  std::size_t read = first + 1;
  while (read < text.size()) {
    std::size_t next = text.find("\r\n", read);
    if (next == std::string::npos) next = text.size();
    std::memmove(data + write, data + read, next - read);
    write += next - read;
    read = next + 1;
  }
  text.resize(write);
}

}  // namespace

EncodedFile FileBytesFromMemoTextInPlace(std::string&& memoText, const FileFormat& format) {
  if (!SavedAsItIs(format)) return FileBytesFromMemoText(std::string_view(memoText), format);
  EncodedFile result;
  result.bytes = std::move(memoText);
  MakeFileBreaksInPlace(result.bytes, 0, format);
  if (format.bom) result.bytes.insert(0, Mark(format.encoding));
  return result;
}

bool SavedAsHeld(const FileFormat& format) {
  return (format.asIs || format.encoding == SystemEncoding()) && format.breaks == LineBreaks::kCrLf;
}

std::vector<std::string_view> FileViewsFromMemo(const TextBuffer& buffer, const FileFormat& format) {
  std::vector<std::string_view> pieces{format.bom ? Mark(format.encoding) : std::string_view(), buffer.Part1(),
                                       buffer.Part2()};
  const std::size_t n = buffer.Length();
  if (!format.finalBreak && n >= 2 && buffer.At(n - 2) == '\r' && buffer.At(n - 1) == '\n') {
    // The last two bytes, wherever the gap parts them.
    std::size_t cut = 2;
    for (std::size_t k = pieces.size(); k-- > 1 && cut > 0;) {
      const std::size_t take = std::min(cut, pieces[k].size());
      pieces[k].remove_suffix(take);
      cut -= take;
    }
  }
  return pieces;
}

EncodedFile FileBytesFromMemo(TextBuffer& buffer, const FileFormat& format) {
  const std::string_view part1 = buffer.Part1();
  const std::string_view part2 = buffer.Part2();
  EncodedFile result;
  if (SavedAsItIs(format)) {
    // No conversion: one copy, the mark first, the breaks made in place.
    const std::string_view mark = format.bom ? Mark(format.encoding) : std::string_view();
    result.bytes.reserve(mark.size() + part1.size() + part2.size());
    result.bytes.append(mark).append(part1).append(part2);
    MakeFileBreaksInPlace(result.bytes, mark.size(), format);
    return result;
  }
  if (format.breaks == LineBreaks::kCrLf) {
    // Converted straight from the buffer, made contiguous (the gap moved to
    // an end; no allocation): only the conversion's output besides the memo.
    std::string_view body = buffer.View(0, buffer.Length());
    if (!format.finalBreak && body.ends_with("\r\n")) body.remove_suffix(2);
    return EncodeText(body, format);
  }
  std::string text;
  text.reserve(part1.size() + part2.size());
  text.append(part1).append(part2);
  MakeFileBreaksInPlace(text, 0, format);
  return EncodeText(text, format);
}

}  // namespace tessaline
