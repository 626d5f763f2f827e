#include "core/codepage.h"

#include "core/byte_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/os.h"

namespace tessaline {

namespace {

// ---- the GBK tables ----------------------------------------------------------
//
// From the system (os.h: glibc's iconv, or Windows' own conversion), with the
// private-use pairs of Windows added where the system lacks them.
//
// decode[i]: for i = lead << 8 | trail, the UTF-16 unit of that pair; for
// i = 0x80..0xFF, the unit of that byte standing alone; 0 = undecodable.
// encode[u]: the bytes of the unit u (a value below 0x100 is one byte, above
// it lead << 8 | trail); 0 = not representable. Escapes are in it too.
//
// A pair is kept in decode only when its unit encodes back to the same two
// bytes, and a unit is kept in encode only when its bytes decode again, so
// bytes -> UTF-16 -> bytes is the identity for every input. Units of the
// escape range are never produced by decode.
// The pairs of code page 936 that Windows gives to the private-use area: the
// user-defined areas AAA1-AFFE, F8A1-FEFE and A140-A7A0, in this order, then
// every other pair that has no character, in byte order, take the code points
// from U+E000 on, one each (2,149 pairs: U+E000..U+E864). glibc's CP936 leaves
// exactly these pairs undecoded, so the rule gives Windows' table on Linux as
// well; on Windows the system's table has them already and the rule finds no
// pair left.
constexpr char16_t kUserDefinedBase = 0xE000;

int UserDefinedBlock(unsigned pair) {
  const unsigned lead = pair >> 8, trail = pair & 0xFF;
  if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1) return 0;
  if (lead >= 0xF8 && lead <= 0xFE && trail >= 0xA1) return 1;
  if (lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0) return 2;
  return 3;
}

struct GbkTables {
  std::unique_ptr<char16_t[]> decode{new char16_t[0x10000]()};
  std::unique_ptr<std::uint16_t[]> encode{new std::uint16_t[0x10000]()};
  // True when every pair without a mapping is one MayLackMapping names (so a
  // block of text with no such pair needs no look-up to count its units).
  bool unmappedLeadsKnown = false;

  // The pairs that may lack a mapping in code page 936: leads A1..AF (symbols
  // and user-defined rows), D7 FA..FE, leads F8..FE.
  static constexpr bool MayLackMapping(unsigned lead, unsigned trail) {
    return (lead >= 0xA1 && lead <= 0xAF) || (lead == 0xD7 && trail >= 0xFA) || (lead >= 0xF8 && lead <= 0xFE);
  }

  GbkTables() {
    if (os::LoadCodePage936(decode.get(), encode.get())) {
      // The euro sign even if the tables at hand lack it.
      if (decode[0x80] == 0 && encode[0x20AC] == 0) {
        decode[0x80] = 0x20AC;
        encode[0x20AC] = 0x80;
      }
      AssignUserDefinedPairs();
    }
    // Keep only what round-trips.
    for (unsigned i = 0x80; i <= 0xFFFF; ++i) {
      char16_t u = decode[i];
      if (u == 0) continue;
      if (u < 0x80 || IsEscapeCodePoint(u) || encode[u] != i) decode[i] = 0;
    }
    for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
      if (encode[u] != 0 && decode[encode[u]] == 0) encode[u] = 0;
    }
    for (unsigned u = 0; u < 0x80; ++u) encode[u] = static_cast<std::uint16_t>(u);
    // Escapes give their byte back.
    for (unsigned b = 0x80; b <= 0xFF; ++b) encode[kEscapeBase + b] = static_cast<std::uint16_t>(b);
    unmappedLeadsKnown = true;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail != 0x7F && !MayLackMapping(lead, trail) && decode[lead << 8 | trail] == 0) unmappedLeadsKnown = false;
      }
    }
  }

  void AssignUserDefinedPairs() {
    char16_t next = kUserDefinedBase;
    for (const char16_t u : {decode[0xAAA1], decode[0xF8A1], decode[0xA140]}) {
      if (u != 0) return;  // the system's table has the private-use pairs already
    }
    for (int block = 0; block < 4; ++block) {
      for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
          const unsigned pair = lead << 8 | trail;
          if (trail == 0x7F || decode[pair] != 0 || UserDefinedBlock(pair) != block) continue;
          if (encode[next] != 0) return;  // not the table this rule was made for: keep it as it is
          decode[pair] = next;
          encode[next] = static_cast<std::uint16_t>(pair);
          ++next;
        }
      }
    }
  }
};

const GbkTables& Gbk() {
  static const GbkTables tables;  // built once, thread-safe
  return tables;
}

// ---- UTF-8 -------------------------------------------------------------------

// Length of the valid UTF-8 sequence at p[0..n) (p[0] >= 0x80), its code
// point in cp; 0 when there is none or when it encodes an escape code point.
inline std::size_t Utf8Sequence(const unsigned char* p, std::size_t n, char32_t& cp) {
  unsigned b0 = p[0];
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) {
    if (n < 2 || (p[1] & 0xC0) != 0x80) return 0;
    cp = (b0 & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b0 < 0xF0) {
    if (n < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    char32_t c = (b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || IsEscapeCodePoint(c)) return 0;
    cp = c;
    return 3;
  }
  if (b0 < 0xF5) {
    if (n < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    char32_t c = (b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) return 0;
    cp = c;
    return 4;
  }
  return 0;
}

inline char* PutUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// A byte buffer written through a pointer, grown on demand.
class ByteWriter {
 public:
  explicit ByteWriter(std::size_t estimate) { buf_.resize(estimate + 16); }
  // Room for at least k more bytes; returns the write pointer.
  char* Need(std::size_t k) {
    if (len_ + k > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + k + 16));
    return buf_.data() + len_;
  }
  void Advance(char* end) { len_ = static_cast<std::size_t>(end - buf_.data()); }
  void Append(const unsigned char* p, std::size_t n) {
    char* out = Need(n);
    std::memcpy(out, p, n);
    len_ += n;
  }
  std::string Take() {
    buf_.resize(len_);
    return std::move(buf_);
  }

 private:
  std::string buf_;
  std::size_t len_ = 0;
};

// Decodes one UTF-8 character for FromUtf8: the code point and its length;
// invalid bytes give 0xFFFFFFFF (encoded as '?'). Escape code points are
// accepted here, since they are what the escapes turn into.
inline std::size_t ReadUtf8Input(const unsigned char* p, std::size_t n, char32_t& cp) {
  if (p[0] < 0x80) {
    cp = p[0];
    return 1;
  }
  if (p[0] == 0xEF && n >= 3 && (p[1] == 0x9E || p[1] == 0x9F) && (p[2] & 0xC0) == 0x80) {
    cp = 0xF000 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  std::size_t len = Utf8Sequence(p, n, cp);
  if (len == 0) {
    cp = 0xFFFFFFFF;
    return 1;
  }
  return len;
}

// ---- GBK scanning ------------------------------------------------------------

// The characters of GBK follow from the byte ranges alone: a lead byte and a
// trail byte are one character whether or not the pair has a mapping (an
// unmapped pair converts to two escapes, but is never split, so that no
// trail byte is ever taken for a character of its own).
constexpr bool IsGbkLead(unsigned b) { return IsGbkLeadByte(static_cast<unsigned char>(b)); }
constexpr bool IsGbkTrail(unsigned b) { return IsGbkTrailByte(static_cast<unsigned char>(b)); }

inline std::size_t GbkCharLength(const unsigned char* p, std::size_t n) {
  return n >= 2 && IsGbkLead(p[0]) && IsGbkTrail(p[1]) ? 2 : 1;
}

std::atomic<int> gSystemCodePage{0};
thread_local int tWorkingCodePage = 0;  // 0: no scope open, the system code page

}  // namespace

// ---- code page selection -----------------------------------------------------

void SetSystemCodePage(int codePage) {
  if (codePage == kCodePageGbk || codePage == kCodePageUtf8) gSystemCodePage.store(codePage);
}

int SystemCodePage() {
  int cp = gSystemCodePage.load(std::memory_order_relaxed);
  if (cp != 0) return cp;
  int expected = 0;
  gSystemCodePage.compare_exchange_strong(expected, os::SystemDefaultCodePage());
  return gSystemCodePage.load();
}

int WorkingCodePage() {
  const int working = tWorkingCodePage;
  return working != 0 ? working : SystemCodePage();
}

WorkingCodePageScope::WorkingCodePageScope(int codePage) : previous_(tWorkingCodePage) {
  if (IsDocumentCodePage(codePage)) tWorkingCodePage = codePage;
}

WorkingCodePageScope::~WorkingCodePageScope() { tWorkingCodePage = previous_; }

int CodePageFromLocaleName(std::string_view localeName) {
  std::size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) return kCodePageGbk;
  std::string_view charset = localeName.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));  // "zh_CN.UTF-8@modifier"
  std::string name;
  for (char c : charset) {
    if (c == '-') continue;
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (name == "utf8") return kCodePageUtf8;
  return kCodePageGbk;  // gbk, gb2312, gb18030, cp936 and everything else
}

int CodePageOfTheSystem() { return os::SystemDefaultCodePage(); }

int CodePageFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return CodePageFromLocaleName(value);
  }
  return kCodePageGbk;
}

// ---- scanning ----------------------------------------------------------------

std::size_t CharLength(std::string_view text, std::size_t pos, int codePage) {
  if (pos >= text.size()) return 1;
  auto p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  std::size_t n = text.size() - pos;
  if (p[0] < 0x80 || codePage == kCodePageRawBytes) return 1;
  if (codePage == kCodePageUtf8) {
    char32_t cp;
    std::size_t len = Utf8Sequence(p, n, cp);
    return len == 0 ? 1 : len;
  }
  return GbkCharLength(p, n);
}

std::size_t CharLength(std::string_view text, std::size_t pos) {
  return CharLength(text, pos, WorkingCodePage());
}

bool IsCharBoundary(std::string_view text, std::size_t pos) { return IsCharBoundary(text, pos, WorkingCodePage()); }

bool IsCharBoundary(std::string_view text, std::size_t pos, int codePage) {
  if (pos == 0 || pos >= text.size()) return pos <= text.size();
  if (codePage == kCodePageRawBytes) return true;
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  if (codePage == kCodePageUtf8) {
    // Every byte but a continuation byte (10xxxxxx) starts a character, and a
    // sequence is at most 4 bytes: pos is inside one only if one of the three
    // bytes before it starts a sequence that reaches past pos.
    if ((p[pos] & 0xC0) != 0x80) return true;
    for (std::size_t k = 1; k <= 3 && k <= pos; ++k) {
      const unsigned char* start = p + pos - k;
      if ((*start & 0xC0) == 0x80) continue;
      char32_t cp;
      return Utf8Sequence(start, text.size() - (pos - k), cp) <= k;
    }
    return true;
  }
  // A byte that cannot be a lead byte ends a character, whether it is a
  // character of its own or a trail byte, so the byte after it starts one.
  // From there to pos every byte is in the lead range, which lies inside the
  // trail range, so the bytes pair up; an odd one out just before pos starts
  // a character that takes p[pos] when that is a trail byte.
  std::size_t i = pos;
  while (i > 0 && IsGbkLead(p[i - 1])) --i;
  return (pos - i) % 2 == 0 || !IsGbkTrail(p[pos]);
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::size_t kChunk = 4096;  // input read between two checks of the output room

inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The eight bytes at p (a character start) as four GBK double-byte
// characters: true and their units in u when all eight bytes are >= 0x80 and
// all four pairs decode. Lets the common run of Chinese text skip the
// byte-by-byte walk; the four look-ups are independent of each other.
inline bool GbkFourPairs(const char16_t* decode, const unsigned char* p, char16_t* u) {
  u[0] = decode[p[0] << 8 | p[1]];
  u[1] = decode[p[2] << 8 | p[3]];
  u[2] = decode[p[4] << 8 | p[5]];
  u[3] = decode[p[6] << 8 | p[7]];
  return ((u[0] != 0) & (u[1] != 0) & (u[2] != 0) & (u[3] != 0)) != 0;
}

inline char16_t EscapeOrAscii(unsigned b) {
  return static_cast<char16_t>(b < 0x80 ? b : kEscapeBase + b);
}

// One GBK character at p (n bytes left, p[0] >= 0x80) as UTF-16: writes its
// unit (two escapes for an unmapped pair) and returns its byte length.
inline std::size_t GbkDecode(const char16_t* decode, const unsigned char* p, std::size_t n, char16_t*& out) {
  unsigned b = p[0];
  if (GbkCharLength(p, n) == 2) {
    char16_t pair = decode[b << 8 | p[1]];
    if (pair != 0) {
      *out++ = pair;
    } else {
      *out++ = EscapeOrAscii(b);
      *out++ = EscapeOrAscii(p[1]);
    }
    return 2;
  }
  char16_t single = decode[b];  // the euro sign 0x80
  *out++ = single != 0 ? single : EscapeOrAscii(b);
  return 1;
}

// One UTF-8 code page character at p (p[0] >= 0x80) as UTF-16: writes one or
// two units and returns the byte length.
inline std::size_t Utf8DecodeToUtf16(const unsigned char* p, std::size_t n, char16_t*& out) {
  char32_t cp;
  std::size_t len = Utf8Sequence(p, n, cp);
  if (len == 0) {
    *out++ = static_cast<char16_t>(kEscapeBase + p[0]);
    return 1;
  }
  if (cp >= 0x10000) {
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(cp);
  }
  return len;
}

inline char* PutGbk(char* out, std::uint16_t bytes) {
  if (bytes == 0) {
    *out++ = '?';
  } else if (bytes < 0x100) {
    *out++ = static_cast<char>(bytes);
  } else {
    *out++ = static_cast<char>(bytes >> 8);
    *out++ = static_cast<char>(bytes & 0xFF);
  }
  return out;
}

}  // namespace

std::size_t Utf16Length(std::string_view text) { return Utf16Length(text, WorkingCodePage()); }

std::size_t Utf16Length(std::string_view text, int codePage) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (codePage == kCodePageRawBytes) return n;
  if (codePage == kCodePageUtf8) {
    std::size_t units = 0;
    while (i < n) {
      std::size_t run = AsciiRun(p + i, n - i);
      i += run;
      units += run;
      if (i >= n) break;
      char32_t cp;
      std::size_t len = Utf8Sequence(p + i, n - i, cp);
      if (len == 0) {
        ++i;
        ++units;
      } else {
        i += len;
        units += len == 4 ? 2 : 1;
      }
    }
    return units;
  }
  // Every byte is a unit except the second byte of each mapped double-byte character.
  const char16_t* decode = Gbk().decode.get();
  std::size_t pairs = 0;
  char16_t units[4];
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t high = Load8(p + i) & kHighBits;
      if (high == 0) {
        i += 8;
        continue;
      }
      if (high == kHighBits && GbkFourPairs(decode, p + i, units)) {
        i += 8;
        pairs += 4;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    if (GbkCharLength(p + i, n - i) == 2) {
      pairs += decode[p[i] << 8 | p[i + 1]] != 0 ? 1 : 0;  // an unmapped pair is two units
      i += 2;
    } else {
      ++i;
    }
  }
  return n - pairs;
}

// ---- conversions -------------------------------------------------------------

std::u16string ToUtf16(std::string_view text, int codePage) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::u16string result(n, u'\0');  // every byte gives at most one unit
  char16_t* out = result.data();
  // Writing ahead is safe: at any point fewer units than bytes were written.
  std::size_t i = 0;
  if (codePage == kCodePageRawBytes) {
    for (; i < n; ++i) *out++ = EscapeOrAscii(p[i]);
    return result;
  }
  const char16_t* decode = codePage == kCodePageUtf8 ? nullptr : Gbk().decode.get();
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t high = Load8(p + i) & kHighBits;
      if (high == 0) {
        for (int k = 0; k < 8; ++k) out[k] = p[i + k];
        out += 8;
        i += 8;
        continue;
      }
      if (decode != nullptr && high == kHighBits && GbkFourPairs(decode, p + i, out)) {
        out += 4;
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      *out++ = p[i++];
    } else if (decode != nullptr) {
      i += GbkDecode(decode, p + i, n - i, out);
    } else {
      i += Utf8DecodeToUtf16(p + i, n - i, out);
    }
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

std::string FromUtf16(std::u16string_view text, int codePage) {
  const std::size_t n = text.size();
  const char16_t* s = text.data();
  const std::uint16_t* encode = codePage == kCodePageUtf8 ? nullptr : Gbk().encode.get();
  ByteWriter writer(n + n / 2);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t chunkEnd = std::min(n, i + kChunk);
    char* out = writer.Need(3 * kChunk + 8);  // at most 3 bytes a unit (4 for a pair)
    while (i < chunkEnd) {
      if (i + 4 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        if ((w & 0xFF80FF80FF80FF80ull) == 0) {  // four ASCII units
          out[0] = static_cast<char>(s[i]);
          out[1] = static_cast<char>(s[i + 1]);
          out[2] = static_cast<char>(s[i + 2]);
          out[3] = static_cast<char>(s[i + 3]);
          out += 4;
          i += 4;
          continue;
        }
      }
      const char16_t u = s[i];
      if (u < 0x80) {
        *out++ = static_cast<char>(u);
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        if (u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
          char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
          if (encode == nullptr) {
            out = PutUtf8(out, cp);
          } else {
            *out++ = '?';  // GBK has nothing outside the BMP
          }
          i += 2;
        } else {
          *out++ = '?';  // a lone surrogate
          ++i;
        }
      } else if (encode != nullptr) {
        out = PutGbk(out, encode[u]);
        ++i;
      } else if (IsEscapeCodePoint(u)) {
        *out++ = static_cast<char>(u - kEscapeBase);
        ++i;
      } else {
        out = PutUtf8(out, u);
        ++i;
      }
    }
    writer.Advance(out);
  }
  return writer.Take();
}

std::string ToUtf8(std::string_view text, int codePage) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (codePage == kCodePageRawBytes) {
    ByteWriter writer(n);
    for (; i < n; ++i) {
      char* out = writer.Need(3);
      writer.Advance(PutUtf8(out, EscapeOrAscii(p[i])));
    }
    return writer.Take();
  }
  if (codePage == kCodePageUtf8) {
    // Valid UTF-8 is copied as it is; only escaped bytes grow.
    ByteWriter writer(n);
    std::size_t copyFrom = 0;
    while (i < n) {
      i += AsciiRun(p + i, n - i);
      if (i >= n) break;
      char32_t cp;
      std::size_t len = Utf8Sequence(p + i, n - i, cp);
      if (len != 0) {
        i += len;
        continue;
      }
      writer.Append(p + copyFrom, i - copyFrom);
      char* out = writer.Need(3);
      writer.Advance(PutUtf8(out, kEscapeBase + p[i]));
      ++i;
      copyFrom = i;
    }
    writer.Append(p + copyFrom, n - copyFrom);
    return writer.Take();
  }
  const char16_t* decode = Gbk().decode.get();
  ByteWriter writer(n + n / 2);
  while (i < n) {
    const std::size_t chunkEnd = std::min(n, i + kChunk);
    char* out = writer.Need(3 * kChunk + 16);  // at most 3 bytes a byte
    while (i < chunkEnd) {
      if (i + 8 <= n) {
        std::uint64_t high = Load8(p + i) & kHighBits;
        if (high == 0) {
          std::memcpy(out, p + i, 8);
          out += 8;
          i += 8;
          continue;
        }
        char16_t units[4];
        if (high == kHighBits && GbkFourPairs(decode, p + i, units)) {
          for (char16_t u : units) out = PutUtf8(out, u);
          i += 8;
          continue;
        }
      }
      if (p[i] < 0x80) {
        *out++ = static_cast<char>(p[i++]);
        continue;
      }
      char16_t units[2];
      char16_t* end = units;
      i += GbkDecode(decode, p + i, n - i, end);
      for (char16_t* u = units; u != end; ++u) out = PutUtf8(out, *u);
    }
    writer.Advance(out);
  }
  return writer.Take();
}

std::string FromUtf8(std::string_view utf8, int codePage) {
  auto p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  // No character grows: UTF-8 to GBK takes at most as many bytes, and an
  // escape's three bytes become one.
  std::string result(n, '\0');
  char* out = result.data();
  const std::uint16_t* encode = codePage == kCodePageUtf8 ? nullptr : Gbk().encode.get();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load8(p + i) & kHighBits) == 0) {
      std::memcpy(out, p + i, 8);
      out += 8;
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      *out++ = static_cast<char>(p[i++]);
      continue;
    }
    // The common case of Chinese text: U+1000..U+CFFF in three bytes, nothing
    // to check beyond the continuation bytes (no overlong form, no surrogate,
    // no escape there).
    if (encode != nullptr && p[i] >= 0xE1 && p[i] <= 0xEC && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
        (p[i + 2] & 0xC0) == 0x80) {
      out = PutGbk(out, encode[(p[i] & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F)]);
      i += 3;
      continue;
    }
    char32_t cp;
    std::size_t len = ReadUtf8Input(p + i, n - i, cp);
    if (cp == 0xFFFFFFFF) {
      *out++ = '?';
    } else if (IsEscapeCodePoint(cp)) {
      *out++ = static_cast<char>(cp - kEscapeBase);
    } else if (encode == nullptr) {
      std::memcpy(out, p + i, len);  // a valid sequence stays as it is
      out += len;
    } else {
      out = PutGbk(out, cp < 0x10000 ? encode[cp] : 0);
    }
    i += len;
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

// ---- line widths -------------------------------------------------------------

// The counting loop's helpers are lambdas called from several places; GCC
// would call them out of line at -O2, which doubles the count's time.
#if defined(__GNUC__)
#define TESSALINE_INLINE __attribute__((always_inline))
#else
#define TESSALINE_INLINE
#endif

LineWidthCounter::LineWidthCounter(std::vector<int>& widths) : LineWidthCounter(widths, WorkingCodePage()) {}

LineWidthCounter::LineWidthCounter(std::vector<int>& widths, int codePage)
    : widths_(widths),
      codePage_(codePage),
      raw_(codePage == kCodePageRawBytes),
      gbk_(codePage == kCodePageGbk ? Gbk().decode.get() : nullptr),
      gbkUnmappedLeadsKnown_(codePage == kCodePageGbk && Gbk().unmappedLeadsKnown) {}

namespace {

#if defined(__SSE2__)
// The GBK pairs of a 16-byte block that starts at a character boundary, from
// masks of its bytes (bit k for byte k): lead, the lead-range bytes
// 0x81..0xFE; trail, the other bytes a pair can end with (0x40..0x7E, 0x80).
// A run of lead-range bytes starts at a character boundary (the byte before
// it ends a character: it is a byte of its own or a trail), and its bytes
// pair up from its start; a lead left over at its end pairs with the byte
// after the run when that is a trail. The runs that start at even and at odd
// positions are told apart by adding their start bits to the mask: the carry
// runs through each such run and clears it (as JSON parsers find runs of
// backslashes). Returns the first bytes of the pairs; a lead at bit 15 that
// starts a character is left out and reported in `pendingAtEnd` (its pair
// may end in the next block).
inline unsigned GbkPairLeads(unsigned lead, unsigned trail, bool& pendingAtEnd) {
  constexpr unsigned kEven = 0x5555u;
  constexpr unsigned kOdd = 0xAAAAu;
  const unsigned starts = lead & ~(lead << 1) & 0xFFFFu;
  const unsigned inEvenRuns = lead & ~(lead + (starts & kEven));
  const unsigned inOddRuns = lead & ~inEvenRuns;
  const unsigned firsts = ((inEvenRuns & kEven) | (inOddRuns & kOdd)) & 0xFFFFu;
  pendingAtEnd = (firsts & 0x8000u) != 0;
  return firsts & ((lead | trail) >> 1);
}
#endif

}  // namespace

// The counting state lives in locals while a piece is counted: the bytes are
// read through an unsigned char pointer, which may alias the members, so the
// compiler would otherwise store and reload them at every byte.
std::size_t LineWidthCounter::Count(const unsigned char* p, std::size_t i, std::size_t n, std::size_t stop,
                                    bool last) {
  std::size_t units = units_;
  bool lineHasBytes = lineHasBytes_;
  bool lastWasCr = lastWasCr_;
  std::vector<int>& widths = widths_;
  const char16_t* const gbk = gbk_;
  const bool raw = raw_;
  const auto endLine = [&](bool crBefore) TESSALINE_INLINE {
    widths.push_back(static_cast<int>(units - (crBefore ? 1 : 0)));
    units = 0;
    lineHasBytes = false;
    lastWasCr = false;
  };
  // One character at p[at]; false, counting nothing, when it may go on in
  // the next piece.
  const auto one = [&](std::size_t& at) TESSALINE_INLINE {
    const unsigned b = p[at];
    if (b < 0x80) {
      if (b == '\n') {
        endLine(lastWasCr);
      } else {
        ++units;
        lineHasBytes = true;
        lastWasCr = b == '\r';
      }
      ++at;
      return true;
    }
    const std::size_t left = n - at;
    std::size_t length;
    if (raw) {
      length = 1;
      ++units;
    } else if (gbk != nullptr) {
      if (left < 2 && !last && IsGbkLead(b)) return false;
      length = GbkCharLength(p + at, left);
      units += length == 2 && gbk[b << 8 | p[at + 1]] == 0 ? 2 : 1;  // an unmapped pair is two units
    } else {
      if (left < 4 && !last) {
        // A lead byte whose sequence would pass the end may go on.
        const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
        if (want > left) return false;
      }
      char32_t cp;
      length = Utf8Sequence(p + at, left, cp);
      units += length == 4 ? 2 : 1;
      if (length == 0) length = 1;
    }
    lineHasBytes = true;
    lastWasCr = false;
    at += length;
    return true;
  };
  // The ASCII bytes [from, to) of the 16-byte block at p + base, its LFs in lf.
  [[maybe_unused]] const auto ascii = [&](std::size_t base, unsigned from, unsigned to, unsigned lf) TESSALINE_INLINE {
    lf &= ((1u << to) - 1u) & ~((1u << from) - 1u);
    while (lf != 0) {
      const auto k = static_cast<unsigned>(__builtin_ctz(lf));
      units += k - from;
      endLine(k > from ? p[base + k - 1] == '\r' : lastWasCr);
      from = k + 1;
      lf &= lf - 1;
    }
    if (to > from) {
      units += to - from;
      lineHasBytes = true;
      lastWasCr = p[base + to - 1] == '\r';
    }
  };
  bool stopped = false;
#if defined(__SSE2__)
  const __m128i kLf = _mm_set1_epi8('\n');
  if (gbk != nullptr) {
    // Thirty-two bytes at a time from masks, as the 16-byte GBK block below
    // counts them, but always a whole block a step: a lead that starts a
    // character at the last byte is counted as one unit and carried into the
    // next block (`carried`), where a trail at its first byte ends the pair
    // (that byte then counts no unit, or one when the pair has no mapping).
    // So the next block's loads never wait on this block's masks.
    const __m128i k80 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i kFF = _mm_set1_epi8(-1);
    const __m128i k3F = _mm_set1_epi8(0x3F);
    const __m128i k7F = _mm_set1_epi8(0x7F);
    const auto wide = [](__m128i m0, __m128i m1) TESSALINE_INLINE {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(m0)) |
             static_cast<std::uint32_t>(_mm_movemask_epi8(m1)) << 16;
    };
    const auto isLead = [&](__m128i x) TESSALINE_INLINE {
      return _mm_and_si128(_mm_cmpgt_epi8(x, k80), _mm_cmplt_epi8(x, kFF));
    };
    const auto isTrail = [&](__m128i x) TESSALINE_INLINE {
      return _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(x, k3F), _mm_cmplt_epi8(x, k7F)), _mm_cmpeq_epi8(x, k80));
    };
    const auto mayLack = [&](__m128i x) TESSALINE_INLINE {
      const __m128i a1af = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(0xA0))),
                                         _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(0xB0))));
      const __m128i f8fe = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(0xF7))),
                                         _mm_cmplt_epi8(x, kFF));
      return _mm_or_si128(a1af, f8fe);
    };
    const auto below = [](unsigned k) TESSALINE_INLINE {
      return static_cast<std::uint32_t>((std::uint64_t{1} << k) - 1u);
    };
    const auto count32 = [](std::uint32_t x) TESSALINE_INLINE { return BitCount16(x) + BitCount16(x >> 16); };
    const bool leadsKnown = gbkUnmappedLeadsKnown_;
    std::uint32_t carried = 0;  // 1 when the byte before p[i] is a lead counted as one unit
    while (i + 32 <= stop) {
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      const std::uint32_t lf32 = wide(_mm_cmpeq_epi8(v0, kLf), _mm_cmpeq_epi8(v1, kLf));
      const std::uint32_t high32 = wide(v0, v1);
      std::uint32_t pairs = 0;
      std::uint32_t unmapped = 0;
      std::uint32_t pending = 0;
      if ((high32 | carried) != 0) {  // a carried lead pairs with an ASCII trail too
        const std::uint32_t trail = wide(isTrail(v0), isTrail(v1));
        std::uint32_t lead32 = wide(isLead(v0), isLead(v1));
        // The carried lead and a trail (a lead-range byte too) at byte 0.
        const std::uint32_t pairIn = carried & (lead32 | trail);
        if (pairIn != 0) {
          pairs = 1;
          unmapped = gbk[p[i - 1] << 8 | p[i]] == 0 ? 1u : 0u;
          lead32 &= ~1u;
        }
        // The runs of lead-range bytes pair up from their starts (see
        // GbkPairLeads); in 64 bits, so that the carry out of bit 31 is dropped.
        const std::uint64_t lead = lead32;
        constexpr std::uint64_t kEven = 0x55555555u;
        constexpr std::uint64_t kOdd = 0xAAAAAAAAu;
        const std::uint64_t starts = lead & ~(lead << 1) & 0xFFFFFFFFu;
        const std::uint64_t inEvenRuns = lead & ~(lead + (starts & kEven));
        const std::uint64_t inOddRuns = lead & ~inEvenRuns;
        const auto firsts = static_cast<std::uint32_t>(((inEvenRuns & kEven) | (inOddRuns & kOdd)) & 0xFFFFFFFFu);
        pending = firsts >> 31;
        const std::uint32_t inner = firsts & ((lead32 | trail) >> 1);  // bit 31 is never set here
        pairs |= inner;
        std::uint32_t toLook = inner;
        if (leadsKnown) {
          // Only the pairs MayLackMapping names can lack a mapping.
          const std::uint32_t d7 = wide(_mm_cmpeq_epi8(v0, _mm_set1_epi8(static_cast<char>(0xD7))),
                                        _mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(0xD7))));
          const std::uint32_t faff = wide(_mm_cmpgt_epi8(v0, _mm_set1_epi8(static_cast<char>(0xF9))),
                                          _mm_cmpgt_epi8(v1, _mm_set1_epi8(static_cast<char>(0xF9))));
          toLook &= wide(mayLack(v0), mayLack(v1)) | (d7 & (faff >> 1));
        }
        while (toLook != 0) {
          const auto k = static_cast<unsigned>(__builtin_ctz(toLook));
          if (gbk[p[i + k] << 8 | p[i + k + 1]] == 0) unmapped |= 1u << k;
          toLook &= toLook - 1;
        }
      }
      unsigned from = 0;
      std::uint32_t lfs = lf32;
      const auto take = [&](unsigned to) TESSALINE_INLINE {
        const std::uint32_t range = below(to) & ~below(from);
        units += (to - from) - count32(pairs & range) + count32(unmapped & range);
      };
      while (lfs != 0) {
        const auto k = static_cast<unsigned>(__builtin_ctz(lfs));
        take(k);
        endLine(k > from ? p[i + k - 1] == '\r' : lastWasCr);
        from = k + 1;
        lfs &= lfs - 1;
      }
      if (from < 32) {
        take(32);
        lineHasBytes = true;
        lastWasCr = p[i + 31] == '\r';
      }
      carried = pending;
      i += 32;
    }
    if (carried != 0) {
      // The carried lead is counted again from its own byte below.
      --i;
      --units;
    }
  }
  while (i + 16 <= stop) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // In raw bytes every byte is a unit, as an ASCII byte is.
    const auto high = raw ? 0u : static_cast<unsigned>(_mm_movemask_epi8(v));
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, kLf)));
    if (high == 0) {
      if (lf == 0) {
        units += 16;
        lineHasBytes = true;
        lastWasCr = p[i + 15] == '\r';
      } else {
        ascii(i, 0, 16, lf);
      }
      i += 16;
      continue;
    }
    if (gbk != nullptr && i + 17 <= n) {
      // The whole block from masks: each pair is one unit less than its
      // bytes, unless it has no mapping (two units, as its two escapes).
      const __m128i k80 = _mm_set1_epi8(static_cast<char>(0x80));
      const __m128i isLead = _mm_and_si128(_mm_cmpgt_epi8(v, k80), _mm_cmplt_epi8(v, _mm_set1_epi8(-1)));
      const __m128i isAsciiTrail = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x3F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
      const __m128i isTrail = _mm_or_si128(isAsciiTrail, _mm_cmpeq_epi8(v, k80));
      const auto leadMask = static_cast<unsigned>(_mm_movemask_epi8(isLead));
      const auto trailMask = static_cast<unsigned>(_mm_movemask_epi8(isTrail));
      bool pendingAtEnd = false;
      const unsigned pairs = GbkPairLeads(leadMask, trailMask, pendingAtEnd);
      unsigned unmapped = 0;
      unsigned toLook = pairs;
      if (gbkUnmappedLeadsKnown_) {
        // Only the pairs MayLackMapping names can lack a mapping.
        const __m128i a1af = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0))),
                                           _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xB0))));
        const __m128i f8fe = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF7))),
                                           _mm_cmplt_epi8(v, _mm_set1_epi8(-1)));
        // D7 only before FA..FE, the five pairs of its row without a mapping.
        const auto d7 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xD7)))));
        const auto faff = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF9)))));
        toLook &= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(a1af, f8fe))) | (d7 & (faff >> 1));
      }
      while (toLook != 0) {
        const auto k = static_cast<unsigned>(__builtin_ctz(toLook));
        if (gbk[p[i + k] << 8 | p[i + k + 1]] == 0) unmapped |= 1u << k;
        toLook &= toLook - 1;
      }
      const unsigned consumed = pendingAtEnd ? 15 : 16;
      unsigned from = 0;
      unsigned lfs = lf & ((1u << consumed) - 1u);
      const auto take = [&](unsigned to) TESSALINE_INLINE {
        const unsigned range = ((1u << to) - 1u) & ~((1u << from) - 1u);
        units += (to - from) - BitCount16(pairs & range) + BitCount16(unmapped & range);
      };
      while (lfs != 0) {
        const auto k = static_cast<unsigned>(__builtin_ctz(lfs));
        take(k);
        endLine(k > from ? p[i + k - 1] == '\r' : lastWasCr);
        from = k + 1;
        lfs &= lfs - 1;
      }
      if (consumed > from) {
        take(consumed);
        lineHasBytes = true;
        lastWasCr = p[i + consumed - 1] == '\r';
      }
      i += consumed;
      continue;
    }
    // ASCII up to the first high byte, the characters from there past the
    // last high byte one by one, then the ASCII rest of the block.
    const auto first = static_cast<unsigned>(__builtin_ctz(high));
    const unsigned lastHigh = 31u - static_cast<unsigned>(__builtin_clz(high));
    ascii(i, 0, first, lf);
    std::size_t at = i + first;
    while (at <= i + lastHigh) {
      if (!one(at)) {
        stopped = true;
        break;
      }
    }
    if (stopped) {
      i = at;
      break;
    }
    if (at < i + 16) {
      ascii(i, static_cast<unsigned>(at - i), 16, lf);
      at = i + 16;
    }
    i = at;
  }
#endif
  while (!stopped && i < stop) {
    if (!one(i)) break;
  }
  units_ = units;
  lineHasBytes_ = lineHasBytes;
  lastWasCr_ = lastWasCr;
  return i;
}

void LineWidthCounter::Feed(std::string_view piece) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  std::size_t start = 0;
  if (carryLength_ != 0) {
    // The character begun in the last pieces, read from its bytes and the
    // first of this one. When this piece is too short to end it (a byte or
    // two), it waits with them for the next.
    unsigned char joined[8];
    const std::size_t carried = carryLength_;
    std::memcpy(joined, carry_, carried);
    const std::size_t more = std::min<std::size_t>(4, piece.size());
    if (more != 0) std::memcpy(joined + carried, p, more);
    carryLength_ = 0;
    // (With four bytes of this piece the character always ends in them.)
    const bool wholePiece = more == piece.size();
    const std::size_t reached = Count(joined, 0, carried + more, carried, !wholePiece);
    if (reached < carried) {
      carryLength_ = carried + more - reached;
      std::memcpy(carry_, joined + reached, carryLength_);
      return;
    }
    start = reached - carried;
  }
  const std::size_t reached = Count(p, start, piece.size(), piece.size(), false);
  carryLength_ = piece.size() - reached;
  if (carryLength_ != 0) std::memcpy(carry_, p + reached, carryLength_);
}

void LineWidthCounter::Finish() {
  if (carryLength_ != 0) {
    const std::size_t n = carryLength_;
    carryLength_ = 0;
    Count(carry_, 0, n, n, true);
  }
  if (lineHasBytes_) {
    widths_.push_back(static_cast<int>(units_));
    units_ = 0;
    lineHasBytes_ = false;
  }
}

DecodedChar DecodeChar(std::string_view text, std::size_t pos, int codePage) {
  DecodedChar c;
  if (pos >= text.size()) return c;
  auto p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t n = text.size() - pos;
  if (p[0] < 0x80) {
    c.codePoint = p[0];
    return c;
  }
  if (codePage == kCodePageRawBytes) {
    c.codePoint = kEscapeBase + p[0];
    return c;
  }
  if (codePage == kCodePageUtf8) {
    char32_t cp;
    const std::size_t len = Utf8Sequence(p, n, cp);
    if (len == 0) {
      c.codePoint = kEscapeBase + p[0];
    } else {
      c.codePoint = cp;
      c.length = len;
      c.units = cp >= 0x10000 ? 2 : 1;
    }
    return c;
  }
  const char16_t* decode = Gbk().decode.get();
  if (GbkCharLength(p, n) == 2) {
    const char16_t pair = decode[p[0] << 8 | p[1]];
    c.length = 2;
    if (pair != 0) {
      c.codePoint = pair;
    } else {
      c.codePoint = kEscapeBase + p[0];
      c.units = 2;
    }
    return c;
  }
  const char16_t single = decode[p[0]];  // the euro sign 0x80
  c.codePoint = single != 0 ? single : kEscapeBase + p[0];
  return c;
}

DecodedChar DecodeChar(std::string_view text, std::size_t pos) { return DecodeChar(text, pos, WorkingCodePage()); }

std::u16string ToUtf16(std::string_view text) { return ToUtf16(text, WorkingCodePage()); }
std::string FromUtf16(std::u16string_view text) { return FromUtf16(text, WorkingCodePage()); }
std::string ToUtf8(std::string_view text) { return ToUtf8(text, WorkingCodePage()); }
std::string FromUtf8(std::string_view utf8) { return FromUtf8(utf8, WorkingCodePage()); }

bool IsValidGbkText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const GbkTables& tables = Gbk();
  const char16_t* decode = tables.decode.get();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step from masks, as the line widths count them (see
  // GbkPairLeads): a lead that starts a character must be followed by a
  // trail; 0xFF is no character; the pairs that may lack a mapping are looked
  // up. A lead that starts a character at a block's last byte is carried into
  // the next block, whose first byte must then be its trail; so every block
  // starts 16 bytes after the last and the loads never wait on the masks.
  const __m128i k80 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i kFF = _mm_set1_epi8(-1);
  unsigned carried = 0;  // 1: the byte before p[i] is a lead that starts a character
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if ((static_cast<unsigned>(_mm_movemask_epi8(v)) | carried) == 0) {
      i += 16;
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, kFF)) != 0) return false;
    auto lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, k80), _mm_cmplt_epi8(v, kFF))));
    const __m128i asciiTrail = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x3F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const auto trail = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(asciiTrail, _mm_cmpeq_epi8(v, k80))));
    if (carried != 0) {
      if (((lead | trail) & 1u) == 0 || decode[p[i - 1] << 8 | p[i]] == 0) return false;
      lead &= ~1u;  // the carried lead's trail
    }
    constexpr unsigned kEven = 0x5555u;
    constexpr unsigned kOdd = 0xAAAAu;
    const unsigned starts = lead & ~(lead << 1) & 0xFFFFu;
    const unsigned inEvenRuns = lead & ~(lead + (starts & kEven));
    const unsigned inOddRuns = lead & ~inEvenRuns;
    const unsigned allFirsts = ((inEvenRuns & kEven) | (inOddRuns & kOdd)) & 0xFFFFu;
    const unsigned firsts = allFirsts & 0x7FFFu;
    const unsigned pairs = firsts & ((lead | trail) >> 1);
    if (pairs != firsts) return false;  // a lead before a byte that is no trail
    unsigned toLook = pairs;
    if (tables.unmappedLeadsKnown) {
      const __m128i a1af = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0))),
                                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xB0))));
      const __m128i f8fe = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF7))), _mm_cmplt_epi8(v, kFF));
      const auto d7 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xD7)))));
      const auto faff = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF9)))));
      toLook &= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(a1af, f8fe))) | (d7 & (faff >> 1));
    }
    for (; toLook != 0; toLook &= toLook - 1) {
      const auto k = static_cast<unsigned>(__builtin_ctz(toLook));
      if (decode[p[i + k] << 8 | p[i + k + 1]] == 0) return false;
    }
    carried = allFirsts >> 15;
    i += 16;
  }
  if (carried != 0) --i;  // the carried lead is read again below
#endif
  while (i < n) {
    if (i + 8 <= n && (Load8(p + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const unsigned b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (IsGbkLead(b)) {
      if (i + 1 >= n || !IsGbkTrail(p[i + 1]) || decode[b << 8 | p[i + 1]] == 0) return false;
      i += 2;
      continue;
    }
    if (decode[b] == 0) return false;  // 0x80 is the euro sign; 0xFF is nothing
    ++i;
  }
  return true;
}

// ---- text that crosses between code pages ---------------------------------------

std::string ConvertCodePage(std::string_view text, int from, int to) {
  if (from == to || AllAscii(text)) return std::string(text);
  return FromUtf16(ToUtf16(text, from), to);
}

std::string DesktopToWorking(std::string_view text) {
  return ConvertCodePage(text, SystemCodePage(), WorkingCodePage());
}

std::string WorkingToDesktop(std::string_view text) {
  return ConvertCodePage(text, WorkingCodePage(), SystemCodePage());
}

bool CanHold(std::u16string_view units, int codePage) {
  const std::uint16_t* encode = codePage == kCodePageUtf8 ? nullptr : Gbk().encode.get();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0x80) continue;
    if (u >= 0xD800 && u <= 0xDFFF) {
      const bool pair = u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (!pair || encode != nullptr) return false;  // a lone surrogate; GBK has nothing outside the BMP
      ++i;
      continue;
    }
    if (encode != nullptr && encode[u] == 0) return false;
  }
  return true;
}

// ---- the 8-bit form ----------------------------------------------------------------

namespace {

struct CodePointRange {
  char32_t first, last;
};
constexpr CodePointRange kEastAsianWide[] = {
#include "core/east_asian_width.inc"
};

constexpr char kWideStandIn[] = "\xA1\xF5";  // U+25A1, the white square, in GBK
constexpr char kNarrowStandIn = '\x80';       // the euro sign's byte, never a lead

// Calls put(bytes, length) for each character of the UTF-8 text p[0, n) in its 8-bit form.
template <class Put>
void ForEachEightBitChar(const unsigned char* p, std::size_t n, Put put) {
  const std::uint16_t* encode = Gbk().encode.get();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = AsciiRun(p + i, n - i);
    if (run != 0) {
      put(reinterpret_cast<const char*>(p + i), run);
      i += run;
      continue;
    }
    char32_t cp;
    const std::size_t length = Utf8Sequence(p + i, n - i, cp);
    i += length == 0 ? 1 : length;
    const std::uint16_t bytes = length != 0 && cp < 0x10000 ? encode[cp] : 0;
    if (bytes >= 0x100) {
      const char pair[2] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
      put(pair, 2);
    } else if (bytes != 0) {
      const char single = static_cast<char>(bytes);
      put(&single, 1);
    } else if (length != 0 && IsEastAsianWide(cp)) {
      put(kWideStandIn, 2);
    } else {
      put(&kNarrowStandIn, 1);
    }
  }
}

}  // namespace

bool IsEastAsianWide(char32_t codePoint) {
  const auto* end = std::end(kEastAsianWide);
  const auto* it = std::upper_bound(std::begin(kEastAsianWide), end, codePoint,
                                    [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != std::begin(kEastAsianWide) && codePoint <= (it - 1)->last;
}

int EightBitCodePage(int codePage) { return codePage == kCodePageRawBytes ? kCodePageRawBytes : kCodePageGbk; }

std::string EightBitForm(std::string_view text) { return EightBitForm(text, WorkingCodePage()); }

std::string EightBitForm(std::string_view text, int codePage) {
  if (codePage != kCodePageUtf8) return std::string(text);
  std::string form;
  form.reserve(text.size());
  ForEachEightBitChar(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      [&](const char* bytes, std::size_t length) { form.append(bytes, length); });
  return form;
}

std::size_t EightBitLength(std::string_view text, int codePage) {
  if (codePage != kCodePageUtf8) return text.size();
  std::size_t length = 0;
  ForEachEightBitChar(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      [&](const char*, std::size_t n) { length += n; });
  return length;
}

}  // namespace tessaline
