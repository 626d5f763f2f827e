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

// The UTF-8 form of a code point of kFirstEscape..kLastEscape is EF 9E xx or
// EF 9F xx (xx a continuation byte).
bool HasUtf8Escapes(std::string_view utf8) {
  const unsigned char* p = Bytes(utf8);
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i + 2 < n) {
    const void* hit = std::memchr(p + i, 0xEF, n - 2 - i);
    if (hit == nullptr) return false;
    i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
    if ((p[i + 1] == 0x9E || p[i + 1] == 0x9F) && (p[i + 2] & 0xC0) == 0x80) return true;
    ++i;
  }
  return false;
}

bool HasUtf16Escapes(std::u16string_view units) {
  return std::any_of(units.begin(), units.end(), [](char16_t u) { return IsEscapeCodePoint(u); });
}

// ---- where a piece may end -----------------------------------------------------

constexpr bool IsGbkLead(unsigned b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool IsUtf8Continuation(unsigned b) { return (b & 0xC0) == 0x80; }

// A byte that is not a lead byte ends a character of code page 936 (as a
// character of its own or as a trail byte), so a piece may end after it. In a
// long run of lead-range bytes (Chinese text without a break) the piece grows
// until one comes.
std::size_t GbkPieceEnd(std::string_view text, std::size_t start) {
  const unsigned char* p = Bytes(text);
  const std::size_t n = text.size();
  std::size_t end = std::min(n, start + kPiece);
  if (end == n) return n;
  for (std::size_t i = end; i > start + kPiece / 2; --i) {
    if (!IsGbkLead(p[i - 1])) return i;
  }
  for (std::size_t i = end; i < n; ++i) {
    if (!IsGbkLead(p[i])) return i + 1;
  }
  return n;
}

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

std::size_t PieceEnd(Encoding encoding, std::string_view text, std::size_t start) {
  switch (encoding) {
    case Encoding::kGbk: return GbkPieceEnd(text, start);
    case Encoding::kUtf8: return Utf8PieceEnd(text, start);
    case Encoding::kUtf16Le: return Utf16PieceEnd(text, start, false);
    case Encoding::kUtf16Be: return Utf16PieceEnd(text, start, true);
  }
  return text.size();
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

// Converts texts from one encoding to another, appending piece after piece;
// each piece is converted only when it comes back the same. GBK goes through
// the code page's own tables (the memo's mapping), UTF-8 <-> UTF-16 through the
// system's strict conversion (os.h: iconv, or Windows' own).
class ExactConverter {
 public:
  ExactConverter(Encoding from, Encoding to) : from_(from), to_(to) {
    if (!IsUtf16(from) && !IsUtf16(to)) return;
    if (from == Encoding::kGbk || to == Encoding::kGbk) return;  // through the code page's UTF-16
    unicode_ = true;
  }

  bool Convert(std::string_view piece, std::string& out) {
    const std::size_t used = out.size();
    bool ok = ConvertPiece(piece, out);
    if (!ok) out.resize(used);
    return ok;
  }

  Encoding From() const { return from_; }

 private:
  bool ConvertPiece(std::string_view piece, std::string& out) {
    const bool fromBig = from_ == Encoding::kUtf16Be;
    const bool toBig = to_ == Encoding::kUtf16Be;
    if (unicode_) {  // UTF-8 <-> UTF-16: strict both ways
      if (from_ == Encoding::kUtf8 && HasUtf8Escapes(piece)) return false;
      std::u16string units;
      if (from_ == Encoding::kUtf8) {
        if (!os::Utf8ToUtf16Strict(piece, units)) return false;
      } else {
        if (piece.size() % 2 != 0) return false;
        units = UnitsFromBytes(piece, fromBig);
      }
      if (to_ == Encoding::kUtf8) {
        const std::size_t used = out.size();
        if (!os::Utf16ToUtf8Strict(units, out)) return false;
        return !HasUtf8Escapes(std::string_view(out).substr(used));
      }
      std::string check;  // a lone surrogate is no character of UTF-16 either
      if (!os::Utf16ToUtf8Strict(units, check)) return false;
      AppendUnits(units, toBig, out);
      return true;
    }
    if (from_ == Encoding::kGbk && to_ == Encoding::kUtf8) {
      std::string utf8 = ToUtf8(piece, kCodePageGbk);
      if (HasUtf8Escapes(utf8) || FromUtf8(utf8, kCodePageGbk) != piece) return false;
      out += utf8;
      return true;
    }
    if (from_ == Encoding::kUtf8 && to_ == Encoding::kGbk) {
      if (HasUtf8Escapes(piece)) return false;
      std::string gbk = FromUtf8(piece, kCodePageGbk);
      if (ToUtf8(gbk, kCodePageGbk) != piece) return false;
      out += gbk;
      return true;
    }
    if (from_ == Encoding::kGbk && IsUtf16(to_)) {
      std::u16string units = ToUtf16(piece, kCodePageGbk);
      if (HasUtf16Escapes(units)) return false;  // a byte that is no character
      AppendUnits(units, toBig, out);
      return true;
    }
    if (IsUtf16(from_) && to_ == Encoding::kGbk) {
      if (piece.size() % 2 != 0) return false;
      std::u16string units = UnitsFromBytes(piece, fromBig);
      if (HasUtf16Escapes(units)) return false;
      std::string gbk = FromUtf16(units, kCodePageGbk);
      if (ToUtf16(gbk, kCodePageGbk) != units) return false;
      out += gbk;
      return true;
    }
    out.append(piece);  // the same encoding
    return true;
  }

  Encoding from_;
  Encoding to_;
  bool unicode_ = false;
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
    const std::size_t end = PieceEnd(converter.From(), text, pos);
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

// The 1-based line of the first character of `text` from `from` on that does
// not convert alone.
int FirstBadLine(std::string_view text, std::size_t from, ExactConverter& converter) {
  const int codePage = SystemCodePage();
  std::size_t pos = from;
  std::string scratch;
  while (pos < text.size()) {
    const std::size_t len = CharLength(text, pos, codePage);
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

}  // namespace

// ---- names -------------------------------------------------------------------

Encoding SystemEncoding() { return SystemCodePage() == kCodePageUtf8 ? Encoding::kUtf8 : Encoding::kGbk; }

FileFormat NewDocumentFormat() {
  FileFormat format;
  format.encoding = SystemEncoding();
  return format;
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
  std::string name = EncodingName(format.encoding);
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
    if (len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || IsEscapeCodePoint(c))) {
      return false;
    }
    if (len == 4 && (c < 0x10000 || c > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

bool IsValidGbk(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = GbkPieceEnd(bytes, pos);
    if (HasUtf16Escapes(ToUtf16(bytes.substr(pos, end - pos), kCodePageGbk))) return false;
    pos = end;
  }
  return true;
}

namespace {

// The decision; with checkGbk false, text that is neither ASCII nor UTF-8 is
// taken as GBK unchecked (the caller's conversion checks it).
DetectedEncoding Detect(std::string_view fileBytes, bool checkGbk) {
  if (fileBytes.starts_with("\xEF\xBB\xBF")) return {Encoding::kUtf8, true};
  if (fileBytes.starts_with("\xFF\xFE")) return {Encoding::kUtf16Le, true};
  if (fileBytes.starts_with("\xFE\xFF")) return {Encoding::kUtf16Be, true};
  const Encoding system = SystemEncoding();
  if (!HasNonAscii(fileBytes)) return {system, false};
  if (IsValidUtf8(fileBytes)) return {Encoding::kUtf8, false};
  // Under GBK what is not UTF-8 is GBK either way: valid, or the system code page.
  if (system == Encoding::kGbk || !checkGbk || IsValidGbk(fileBytes)) return {Encoding::kGbk, false};
  return {system, false};
}

}  // namespace

DetectedEncoding DetectEncoding(std::string_view fileBytes) { return Detect(fileBytes, true); }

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
  // GBK under UTF-8 is checked by its conversion, which fails exactly where
  // the text is not valid GBK (every mapped pair comes back the same): the
  // file is then the system code page's, as the decision has it.
  const DetectedEncoding detected = Detect(fileBytes, false);
  result.format.encoding = detected.encoding;
  result.format.bom = detected.bom;
  const std::size_t markLength = detected.bom ? Mark(detected.encoding).size() : 0;
  const Encoding system = SystemEncoding();

  if (detected.encoding == system) {
    result.text = std::move(fileBytes);
    result.text.erase(0, markLength);
  } else {
    ExactConverter converter(detected.encoding, system);
    std::size_t failedAt = 0;
    std::optional<std::string> converted =
        ConvertAll(std::string_view(fileBytes).substr(markLength), converter, failedAt);
    if (converted) {
      result.text = std::move(*converted);
    } else if (IsUtf16(detected.encoding)) {
      result.outcome = DecodeOutcome::kCannotOpen;  // its bytes are no text of the memo
      return result;
    } else if (detected.encoding == Encoding::kGbk) {
      result.format.encoding = system;  // not valid GBK
      result.text = std::move(fileBytes);
    } else {
      result.outcome = DecodeOutcome::kAsIs;
      result.format.asIs = true;
      result.text = std::move(fileBytes);
      result.text.erase(0, markLength);
    }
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
    : Exception(Cp("文件含有当前代码页无法表示的字符，无法打开：") + path) {}

// ---- saving ------------------------------------------------------------------

EncodedFile EncodeText(std::string_view text, const FileFormat& format) {
  EncodedFile result;
  const std::string_view mark = format.bom ? Mark(format.encoding) : std::string_view();
  const Encoding system = SystemEncoding();
  if (format.asIs || format.encoding == system) {
    result.bytes.reserve(mark.size() + text.size());
    result.bytes.append(mark);
    result.bytes.append(text);
    return result;
  }
  ExactConverter converter(system, format.encoding);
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
  const Encoding system = SystemEncoding();
  EncodedFile result;
  if (format.asIs || format.encoding == system) {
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
