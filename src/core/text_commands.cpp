// The text commands of the library (text_commands.h, and the facade
// StringFunctions.h): the clean-ups, conversions, counters and the padding.
//
// Every command reads the text once as it stands (a view of the memo's
// bytes), writes its result once into a string sized ahead, and the memo
// takes that string as its buffer: no line is copied on its own and no
// second copy of either text is made.
#include "core/StringFunctions.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/byte_scan.h"
#include "core/codepage.h"
#include "core/document_commands.h"
#include "core/column_insert.h"
#include "core/os.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/text_buffer.h"
#include "core/text_lines.h"

namespace tessaline {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// A string for a new text of about `size` bytes, with the room a text buffer
// keeps as its gap. A text of exactly `size` bytes has its pages given at
// once (os::PrepareForWriting), which costs less than a fault a page; the gap
// and an estimate's spare room are left to come when written.
std::string NewText(std::size_t size, bool exact = false) {
  std::string text;
  text.reserve(size + TextBuffer::SpareGap(size));
  if (exact && size >= (std::size_t{1} << 20)) os::PrepareForWriting(text.data(), size);
  return text;
}

// The number of line breaks (CR LF pairs).
std::size_t CountBreaks(std::string_view text) {
  std::size_t count = 0;
  const char* base = text.data();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* hit = std::memchr(base + pos, '\n', text.size() - pos);
    if (hit == nullptr) break;
    const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    if (lf > 0 && base[lf - 1] == '\r') ++count;
    pos = lf + 1;
  }
  return count;
}

// A class of ASCII bytes: b is in it when (b | fold) lies in [low, high].
// Digits: fold 0, '0'..'9'. Letters: fold 0x20 makes 'A'..'Z' into 'a'..'z'
// and leaves every other byte below 0x80 outside 'a'..'z'.
struct AsciiClass {
  unsigned char fold, low, high;
  bool Has(unsigned char b) const {
    return static_cast<unsigned char>((b | fold) - low) <= static_cast<unsigned char>(high - low);
  }
};
constexpr AsciiClass kDigits{0, '0', '9'};
constexpr AsciiClass kLetters{0x20, 'a', 'z'};
constexpr AsciiClass kBlanks{0, ' ', ' '};

#if defined(__SSE2__)
// Bit k set when p[pos + k - 1] is in the lead range 0x81..0xFE (pos >= 1;
// reads p[pos - 1] to p[pos + 14]).
inline unsigned LeadRangeBefore(const unsigned char* p, std::size_t pos) {
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos - 1));
  const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(before, _mm_set1_epi8(static_cast<char>(0x80))),
                                     _mm_cmplt_epi8(before, _mm_set1_epi8(static_cast<char>(0xFF))));
  return static_cast<unsigned>(_mm_movemask_epi8(lead));
}
#endif

// The bits of `candidates` (ASCII bytes among the `count` at p[pos]: 16, or
// fewer at the text's end, which is read no further) that are characters of
// their own. In UTF-8 every ASCII byte is. In GBK an ASCII byte
// of 0x40 and above right after a lead-range byte (0x81..0xFE) is that
// lead's trail byte when the run of lead-range bytes before it is odd: a
// byte outside that range ends a character, and from there the run's bytes
// pair up (every lead byte is also a trail byte), as the walk character by
// character from the text's start finds them.
unsigned OwnCharacters(const unsigned char* p, std::size_t pos, std::size_t count, unsigned candidates, bool gbk) {
  if (!gbk || candidates == 0) return candidates;
  unsigned doubt = 0;
#if defined(__SSE2__)
  if (pos >= 1 && count == 16) {
    doubt = candidates & LeadRangeBefore(p, pos);
  } else
#else
  (void)count;
#endif
  {
    for (unsigned m = candidates; m != 0; m &= m - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(m));
      if (pos + k > 0 && IsGbkLeadByte(p[pos + k - 1])) doubt |= 1u << k;
    }
  }
  for (unsigned m = doubt; m != 0; m &= m - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(m));
    if (GbkLeadRunBefore(p, pos + k) % 2 == 1) candidates &= ~(1u << k);
  }
  return candidates;
}

// Hands the removal of a class of ASCII characters over in blocks:
// onBlock(pos, keep, count) for the `count` (16, or fewer at the end) bytes
// at pos, bit k of keep set when byte pos + k stays. Each byte is decided
// where it stands (OwnCharacters), sixteen at a time, whatever the text
// holds around it: a removed character is always one ASCII byte.
template <typename OnBlock>
void WalkRemoval(std::string_view text, AsciiClass removed, ProgressMeter& meter, OnBlock onBlock) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Only a class that reaches 0x40 can hold a trail byte.
  const bool gbk = WorkingCodePage() == kCodePageGbk && (removed.high | removed.fold) >= 0x40;
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i fold = _mm_set1_epi8(static_cast<char>(removed.fold));
  const __m128i low = _mm_set1_epi8(static_cast<char>(removed.low));
  const __m128i span = _mm_set1_epi8(static_cast<char>(removed.high - removed.low));
  for (; pos + 16 <= size; pos += 16) {
    meter.At(pos);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
    const __m128i offset = _mm_sub_epi8(_mm_or_si128(v, fold), low);
    const __m128i in = _mm_cmpeq_epi8(_mm_max_epu8(offset, span), span);  // offset <= span, unsigned: ASCII only
    unsigned gone = static_cast<unsigned>(_mm_movemask_epi8(in));
    // Only a byte after one of the lead range can be a trail byte.
    if (gbk && gone != 0 && (pos == 0 || (gone & LeadRangeBefore(p, pos)) != 0)) {
      gone = OwnCharacters(p, pos, 16, gone, true);
    }
    onBlock(pos, ~gone & 0xFFFFu, std::size_t{16});
  }
#endif
  if (pos < size) {
    unsigned candidates = 0;
    for (std::size_t k = 0; pos + k < size; ++k) {
      if (p[pos + k] < 0x80 && removed.Has(p[pos + k])) candidates |= 1u << k;
    }
    const std::size_t count = size - pos;
    onBlock(pos, ~OwnCharacters(p, pos, count, candidates, gbk) & ((1u << count) - 1), count);
  }
}

// The bytes a removal takes: the class's bytes counted sixteen at a time in
// the vector registers, less those that OwnCharacters gives back (the trail
// bytes of GBK pairs among the letters, which are few).
std::size_t CountRemoved(std::string_view text, AsciiClass removed, ProgressMeter& meter) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const bool gbk = WorkingCodePage() == kCodePageGbk && (removed.high | removed.fold) >= 0x40;
  std::size_t count = 0;
  std::size_t givenBack = 0;
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i fold = _mm_set1_epi8(static_cast<char>(removed.fold));
  const __m128i low = _mm_set1_epi8(static_cast<char>(removed.low));
  const __m128i span = _mm_set1_epi8(static_cast<char>(removed.high - removed.low));
  const __m128i zero = _mm_setzero_si128();
  while (pos + 16 <= size) {
    meter.At(pos);
    // At most 255 blocks, so that no byte of the sums overflows.
    const std::size_t end = std::min(size, pos + 255 * 16);
    __m128i sums = zero;
    for (; pos + 16 <= end; pos += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      const __m128i offset = _mm_sub_epi8(_mm_or_si128(v, fold), low);
      const __m128i in = _mm_cmpeq_epi8(_mm_max_epu8(offset, span), span);  // as WalkRemoval decides
      sums = _mm_sub_epi8(sums, in);  // a byte of the class is -1
      if (gbk) {
        const auto candidates = static_cast<unsigned>(_mm_movemask_epi8(in));
        if (candidates != 0 && (pos == 0 || (candidates & LeadRangeBefore(p, pos)) != 0)) {
          givenBack += BitCount16(candidates & ~OwnCharacters(p, pos, 16, candidates, true));
        }
      }
    }
    const __m128i total = _mm_sad_epu8(sums, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
  }
#endif
  for (; pos < size; pos += 16) {
    const std::size_t n = std::min<std::size_t>(16, size - pos);
    unsigned candidates = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (p[pos + k] < 0x80 && removed.Has(p[pos + k])) candidates |= 1u << k;
    }
    count += BitCount16(OwnCharacters(p, pos, n, candidates, gbk));
  }
  return count - givenBack;
}

// Removes the ASCII characters of a class (the digits, the letters, the
// blanks). The rule removes them one kind after the other ("1234567890",
// "a".."z" then "A".."Z"), each as a replace-all at character boundaries;
// one pass that removes them all gives the same text. A digit or a blank is
// never a trail byte, so every one goes either way. A letter right after a
// GBK lead byte is that lead's trail byte (a pair, mapped or not,
// codepage.h), so a removed letter never follows a lone lead byte, no
// removal merges two neighbours, and the characters that stay are the same.
// In UTF-8 an ASCII byte is never part of a sequence. One pass counts what
// stays, a second writes it into a string of that size; nothing removed
// gives nothing (and no copy).
std::optional<std::string> RemoveSingleByteCharacters(std::string_view text, AsciiClass removed,
                                                      ProgressMeter& counting, ProgressMeter& writing) {
  const std::size_t kept = text.size() - CountRemoved(text, removed, counting);
  if (kept == text.size()) return std::nullopt;
  // Room for a block past the end: a run of kept bytes is stored as the
  // sixteen bytes from its start and advances the output by its length (the
  // next store overwrites the rest), and a byte-wise copy stores every byte
  // and advances by the kept ones, without a branch a byte.
  std::string result = NewText(kept + 16, true);
  result.resize(kept + 16);
  char* out = result.data();
  const std::size_t size = text.size();
  WalkRemoval(text, removed, writing, [&](std::size_t pos, unsigned keep, std::size_t count) {
    if (count == 16 && keep == 0xFFFFu) {
      std::memcpy(out, text.data() + pos, 16);
      out += 16;
      return;
    }
    if (pos + 32 <= size) {
      // The kept runs (a removed class comes in runs: a number, a word),
      // each stored whole; the sixteen bytes from a run's start lie inside
      // the text.
      while (keep != 0) {
        const auto start = static_cast<std::size_t>(std::countr_zero(keep));
        const auto run = static_cast<std::size_t>(std::countr_one(keep >> start));
        std::memcpy(out, text.data() + pos + start, 16);
        out += run;
        keep &= ~(((1u << run) - 1u) << start);
      }
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      *out = text[pos + k];
      out += (keep >> k) & 1u;
    }
  });
  result.resize(kept);
  return result;
}

std::optional<std::string> RemoveSingleByteCharacters(std::string_view text, AsciiClass removed,
                                                      const CommandProgress& progress) {
  ProgressMeter counting(progress, 2 * text.size());
  ProgressMeter writing(progress, 2 * text.size(), text.size());
  std::optional<std::string> result = RemoveSingleByteCharacters(text, removed, counting, writing);
  if (result) writing.Finish();
  return result;
}

// ---- find and replace --------------------------------------------------------------

// The matches of `find` in s that start at a character boundary, left to
// right, each search going on after the previous match: onMatch(start) for
// each. Knuth-Morris-Pratt, so that the pass stays linear whatever the
// pattern; between partial matches memchr jumps to the next first byte, a
// megabyte at a time so that the progress is told. onMatch may write into
// s below the match's start (a removal in place): the search reads nothing
// before the end of the last match again.
template <typename OnMatch>
void ForEachMatch(std::string_view s, std::string_view find, ProgressMeter& meter, OnMatch onMatch) {
  const std::size_t m = find.size();
  const std::size_t n = s.size();
  if (m == 0 || n < m) return;
  const int codePage = WorkingCodePage();
  std::vector<std::size_t> fail(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && find[i] != find[k]) k = fail[k - 1];
    if (find[i] == find[k]) ++k;
    fail[i] = k;
  }
  std::size_t boundary = 0;  // a character start; walked forward lazily
  std::size_t matched = 0;   // bytes of find matched before s[i]
  for (std::size_t i = 0; i < n;) {
    meter.At(i);
    if (matched == 0) {
      const std::size_t span = std::min<std::size_t>(n - i, kProgressStep);
      const void* hit = std::memchr(s.data() + i, find[0], span);
      if (hit == nullptr) {
        i += span;
        continue;
      }
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    }
    while (matched > 0 && s[i] != find[matched]) matched = fail[matched - 1];
    if (s[i] == find[matched]) ++matched;
    ++i;
    if (matched < m) continue;
    const std::size_t start = i - m;
    while (boundary < start) boundary += CharLength(s, boundary, codePage);
    if (boundary != start) {  // starts inside a character: not a match
      matched = fail[m - 1];
      continue;
    }
    onMatch(start);
    boundary = i;  // the rest is read afresh from the end of the match
    matched = 0;
  }
}

// Removes every match of `find` from `text` in place; false when there was none.
bool RemoveAllInPlace(std::string& text, std::string_view find, ProgressMeter& meter) {
  char* data = text.data();
  std::size_t written = 0;  // text[0, written) is the result so far
  std::size_t copied = 0;   // text[copied, ...) is not yet in it
  bool any = false;
  ForEachMatch(text, find, meter, [&](std::size_t start) {
    std::memmove(data + written, data + copied, start - copied);
    written += start - copied;
    copied = start + find.size();
    any = true;
  });
  if (!any) return false;
  std::memmove(data + written, data + copied, text.size() - copied);
  text.resize(written + text.size() - copied);
  return true;
}

// Every match replaced, into a new string of `size` bytes (0: at most the
// text's size, the replacement being no longer than the match); none when
// nothing matched.
std::optional<std::string> ReplaceAllInto(std::string_view text, std::string_view find, std::string_view replacement,
                                          ProgressMeter& meter, std::size_t size) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // text[0, copied) is in out
  ForEachMatch(text, find, meter, [&](std::size_t start) {
    if (!out) out = NewText(size != 0 ? size : text.size(), size != 0);
    out->append(text.substr(copied, start - copied)).append(replacement);
    copied = start + find.size();
  });
  if (!out) return std::nullopt;
  out->append(text.substr(copied));
  return out;
}

// ---- case ---------------------------------------------------------------------------

// Appends `text` with the 26 ASCII letters of [From, From + 25] that are
// characters of their own (OwnCharacters) moved to [To, To + 25], in one
// pass: a piece at a time copied into the end of `out` and converted there,
// sixteen bytes at a time, while it is in the cache.
template <char From, char To>
void AppendChangedCase(std::string& out, std::string_view text, ProgressMeter& meter) {
  constexpr std::size_t kPiece = 64 * 1024;
  const bool gbk = WorkingCodePage() == kCodePageGbk;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const auto letters = [p](std::size_t pos, std::size_t count) {
    unsigned bits = 0;
    for (std::size_t k = 0; k < count; ++k) bits |= (p[pos + k] >= From && p[pos + k] <= From + 25) ? 1u << k : 0u;
    return bits;
  };
  for (std::size_t pos = 0; pos < n;) {
    meter.At(pos);
    const std::size_t end = std::min(n, pos + kPiece);
    const std::size_t base = out.size();
    out.append(text.substr(pos, end - pos));
    auto* q = reinterpret_cast<unsigned char*>(out.data() + base);
    std::size_t i = pos;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(From);
    const __m128i span = _mm_set1_epi8(25);
    const __m128i flip = _mm_set1_epi8(From ^ To);
    for (; i + 16 <= end; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i in = _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, low), span), span);  // v - From <= 25
      const auto all = static_cast<unsigned>(_mm_movemask_epi8(in));
      if (all == 0) continue;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + (i - pos)), _mm_xor_si128(v, _mm_and_si128(in, flip)));
      // The few letters that are trail bytes of a GBK pair go back; only a
      // letter after a byte of the lead range can be one.
      if (!gbk || (i >= 1 && (all & LeadRangeBefore(p, i)) == 0)) continue;
      const unsigned trails = all & ~OwnCharacters(p, i, 16, all, gbk);
      for (unsigned m = trails; m != 0; m &= m - 1) q[i - pos + static_cast<std::size_t>(std::countr_zero(m))] = p[i + static_cast<std::size_t>(std::countr_zero(m))];
    }
#endif
    for (; i < end; i += 16) {
      const std::size_t count = std::min<std::size_t>(16, end - i);
      for (unsigned m = OwnCharacters(p, i, count, letters(i, count), gbk); m != 0; m &= m - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(m));
        q[i - pos + k] = static_cast<unsigned char>(p[i + k] - From + To);
      }
    }
    pos = end;
  }
}

void AppendDecimal(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 characters hold every 64-bit value
  out.append(buffer, end);
}

// The digits of all of 0 .. count - 1 written in decimal.
std::uint64_t DigitsOfIndices(std::uint64_t count) {
  std::uint64_t digits = 0;
  std::uint64_t low = 0;
  std::uint64_t high = 10;
  for (std::uint64_t width = 1; low < count; ++width, low = high, high *= 10) {
    digits += width * (std::min(count, high) - low);
    if (high > UINT64_MAX / 10) break;
  }
  return digits;
}

// ---- the statistics -------------------------------------------------------------------

std::int64_t CountBytes(std::string_view text, unsigned char low, unsigned char high) {
  std::int64_t count = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    count += static_cast<unsigned char>(b - low) <= static_cast<unsigned char>(high - low);
  }
  return count;
}

}  // namespace

// ---- the pure commands ------------------------------------------------------------------

std::string DeleteBlankLinesText(std::string_view text, const CommandProgress& progress) {
  std::string out = NewText(text.size() + kLineBreak.size());
  ProgressMeter meter(progress, text.size());
  LineWalker walker(text);
  TextLine line;
  while (walker.Next(line)) {
    meter.At(line.start);
    if (AllAtMost32(line.text)) continue;
    out.append(line.text).append(kLineBreak);
  }
  meter.Finish();
  return out;
}

std::optional<std::string> DeleteSpacesText(std::string_view text, const CommandProgress& progress) {
  // The blanks first (a blank is a character of its own wherever it stands),
  // then the ideographic spaces of what is left: removing a blank can bring
  // two bytes together into one, as removing them one after the other does.
  // The second removal works in place on the first's result.
  const std::string ideographicSpace = DocText("\u3000");
  const std::uint64_t n = text.size();
  ProgressMeter counting(progress, 3 * n);
  ProgressMeter writing(progress, 3 * n, n);
  std::optional<std::string> result = RemoveSingleByteCharacters(text, kBlanks, counting, writing);
  ProgressMeter spaces(progress, 3 * n, 2 * n);
  if (result) {
    RemoveAllInPlace(*result, ideographicSpace, spaces);
  } else {
    result = ReplaceAllInto(text, ideographicSpace, "", spaces, 0);
  }
  spaces.Finish();
  return result;
}

std::string UpperCaseText(std::string_view text, const CommandProgress& progress) {
  std::string out = NewText(text.size(), true);
  ProgressMeter meter(progress, text.size());
  AppendChangedCase<'a', 'A'>(out, text, meter);
  meter.Finish();
  return out;
}

std::string LowerCaseText(std::string_view text, const CommandProgress& progress) {
  std::string out = NewText(text.size(), true);
  ProgressMeter meter(progress, text.size());
  AppendChangedCase<'A', 'a'>(out, text, meter);
  meter.Finish();
  return out;
}

std::string CapitalizeLinesText(std::string_view text, const CommandProgress& progress) {
  // Each line followed by CR LF: the text itself, and a break after a last
  // line that has none. Lower-cased whole (no character runs across a break),
  // then every letter at the start of a line or after a blank made a
  // capital, as the lines one by one would have it: a line starts after the
  // LF of a CR LF, and the flag is set by a blank and cleared by anything else.
  const bool addBreak = !text.empty() && !text.ends_with(kLineBreak);
  std::string out = NewText(text.size() + (addBreak ? kLineBreak.size() : 0), true);
  ProgressMeter meter(progress, text.size());
  AppendChangedCase<'A', 'a'>(out, text, meter);
  if (addBreak) out.append(kLineBreak);
  // Walking bytes is the same as walking characters here: every byte of a
  // double-byte or multi-byte character is 0x80 or above or follows such a
  // byte, so it is never a blank, never changed, and it clears the flag.
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  const std::size_t n = out.size();
  bool wordStart = true;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (wordStart && c >= 'a' && c <= 'z') p[i] = static_cast<unsigned char>(c & ~0x20u);
    wordStart = c == ' ' || (c == '\n' && i > 0 && p[i - 1] == '\r');
  }
  meter.Finish();
  return out;
}

std::string InsertLineNumbersText(std::string_view text, const CommandProgress& progress, std::uint64_t firstIndex) {
  const std::size_t breaks = CountBreaks(text);
  const bool tail = !text.empty() && !text.ends_with(kLineBreak);
  const std::uint64_t lines = breaks + (tail ? 1 : 0);
  // Exactly: each line's bytes, its number, a blank and CR LF.
  const std::size_t size =
      text.size() - breaks * kLineBreak.size() +
      static_cast<std::size_t>(lines * (1 + kLineBreak.size()) + DigitsOfIndices(firstIndex + lines) -
                               DigitsOfIndices(firstIndex));
  std::string out = NewText(size, true);
  ProgressMeter meter(progress, text.size());
  LineWalker walker(text);
  TextLine line;
  std::uint64_t index = firstIndex;
  while (walker.Next(line)) {
    meter.At(line.start);
    AppendDecimal(out, index++);
    out += ' ';
    out.append(line.text).append(kLineBreak);
  }
  meter.Finish();
  return out;
}

std::string JoinLinesText(std::string_view text, const CommandProgress& progress) {
  std::string out = NewText(text.size() - CountBreaks(text) * kLineBreak.size(), true);
  ProgressMeter meter(progress, text.size());
  LineWalker walker(text);
  TextLine line;
  while (walker.Next(line)) {
    meter.At(line.start);
    out.append(line.text);
  }
  meter.Finish();
  return out;
}

std::optional<std::string> DeleteDigitsText(std::string_view text, const CommandProgress& progress) {
  return RemoveSingleByteCharacters(text, kDigits, progress);  // "1234567890"
}

std::optional<std::string> DeleteLettersText(std::string_view text, const CommandProgress& progress) {
  return RemoveSingleByteCharacters(text, kLetters, progress);  // a..z, A..Z
}

std::optional<std::string> ReplaceAllText(std::string_view text, std::string_view find, std::string_view replacement,
                                          const CommandProgress& progress) {
  if (replacement.size() <= find.size()) {
    ProgressMeter meter(progress, text.size());
    std::optional<std::string> out = ReplaceAllInto(text, find, replacement, meter, 0);
    meter.Finish();
    return out;
  }
  // A longer replacement: the matches counted first, so that the result is
  // made at its size at once.
  std::size_t matches = 0;
  ProgressMeter counting(progress, 2 * text.size());
  ForEachMatch(text, find, counting, [&matches](std::size_t) { ++matches; });
  if (matches == 0) return std::nullopt;
  ProgressMeter meter(progress, 2 * text.size(), text.size());
  std::optional<std::string> out =
      ReplaceAllInto(text, find, replacement, meter, text.size() + matches * (replacement.size() - find.size()));
  meter.Finish();
  return out;
}

std::int64_t CountHighBytes(std::string_view text) { return CountBytes(text, 127, 255); }

std::int64_t CountVisibleAscii(std::string_view text) { return CountBytes(text, 33, 126); }

std::int64_t CountWideChars(std::string_view text) {
  // Character by character, as the text's UTF-16 units would be taken one by
  // one (a surrogate pair as one character) and converted back: whether a
  // unit takes more than one byte is asked once per unit value. An ASCII byte
  // is one byte in every code page; a pair without a character is two units
  // of single bytes (codepage.h), as is every escaped byte.
  const int codePage = WorkingCodePage();
  std::vector<signed char> wide(0x10000, -1);  // per BMP unit: -1 not yet asked
  std::int64_t count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos += AsciiRun(p + pos, text.size() - pos);
    if (pos >= text.size()) break;
    const DecodedChar c = DecodeChar(text, pos, codePage);
    pos += c.length;
    if (c.units == 2) {
      // UTF-8 outside the BMP: a pair, four bytes back. GBK: a pair without a
      // character, two single bytes back.
      count += codePage == kCodePageUtf8 ? 1 : 0;
      continue;
    }
    if (c.codePoint < 0x80 || c.codePoint > 0xFFFF) continue;
    signed char& known = wide[c.codePoint];
    if (known < 0) {
      const std::u16string unit(1, static_cast<char16_t>(c.codePoint));
      known = FromUtf16(unit, codePage).size() > 1 ? 1 : 0;
    }
    count += known;
  }
  return count;
}

}  // namespace tessaline

// ---- the facade --------------------------------------------------------------------------

namespace {

using tessaline::Memo;

// The undoable whole-text replacement with a command's result; an unchanged
// text (no result) leaves the memo as an equal replacement does: the whole
// text selected, then the caret at its end.
void ReplaceWholeText(Memo& memo, std::optional<std::string> result, std::size_t length) {
  if (result) {
    memo.AssignText(std::move(*result), true);
    return;
  }
  memo.SelectAll();
  memo.SetSelStart(static_cast<tessaline::TextPos>(length));
}

// Runs a command on the memo's text in place.
template <typename Command>
auto OnText(Memo& memo, Command command) {
  std::optional<decltype(command(std::string_view()))> result;
  std::size_t length = 0;
  memo.ReadText([&](std::string_view text) {
    length = text.size();
    result.emplace(command(text));
  });
  return std::make_pair(std::move(*result), length);
}

}  // namespace

void TStringFunction::ReplaceSelection(Memo& memo, const std::string& text) { memo.ReplaceSel(text, true); }

void TStringFunction::DeleteBlankLines(Memo& memo, const tessaline::CommandProgress& progress) {
  if (memo.LineCount() == 0) return;
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::DeleteBlankLinesText(t, progress); });
  memo.AssignText(std::move(text), true);
  (void)length;
}

void TStringFunction::DeleteSpaces(Memo& memo, const tessaline::CommandProgress& progress) {
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::DeleteSpacesText(t, progress); });
  ReplaceWholeText(memo, std::move(text), length);
}

void TStringFunction::DeleteDigits(Memo& memo, const tessaline::CommandProgress& progress) {
  // One outright assignment, only when something was removed: the same end
  // text and undo state as one assignment per removed digit (each of those
  // empties the undo memory; an equal text changes nothing).
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::DeleteDigitsText(t, progress); });
  if (text) memo.AssignText(std::move(*text), false);
  (void)length;
}

void TStringFunction::DeleteLetters(Memo& memo, const tessaline::CommandProgress& progress) {
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::DeleteLettersText(t, progress); });
  if (text) memo.AssignText(std::move(*text), false);
  (void)length;
}

std::string TStringFunction::TrimLineEnd(const std::string& s) { return tessaline::TrimRight(s); }

namespace {

// Upper or lower case of the selection (the same range selected again
// afterwards) or, with nothing selected, of the whole text.
template <typename ConvertSelection, typename ConvertText>
void ConvertCase(TStringFunction& library, Memo& memo, ConvertSelection selection, ConvertText whole) {
  const tessaline::TextPos start = memo.SelStart();
  const tessaline::TextPos length = memo.SelLength();
  if (length > 0) {
    const std::string selected = memo.SelText();
    library.ReplaceSelection(memo, selection(selected));
    memo.SetSelStart(start);
    memo.SetSelLength(length);
    return;
  }
  auto [text, total] = OnText(memo, whole);
  memo.AssignText(std::move(text), true);
  (void)total;
}

}  // namespace

void TStringFunction::ConvertToUpper(Memo& memo, const tessaline::CommandProgress& progress) {
  ConvertCase(
      *this, memo, [](const std::string& s) { return tessaline::UpperCase(s); },
      [&progress](std::string_view t) { return tessaline::UpperCaseText(t, progress); });
}

void TStringFunction::ConvertToLower(Memo& memo, const tessaline::CommandProgress& progress) {
  ConvertCase(
      *this, memo, [](const std::string& s) { return tessaline::LowerCase(s); },
      [&progress](std::string_view t) { return tessaline::LowerCaseText(t, progress); });
}

bool TStringFunction::IsLowerLetter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 'a' && code <= 'z';
}

char TStringFunction::UpperLetter(char c) { return static_cast<char>(static_cast<unsigned char>(c) & ~0x20u); }

std::string TStringFunction::CapitalizeWords(const std::string& s) {
  std::string result = tessaline::LowerCase(s);
  // Walking bytes is the same as walking characters here: every byte of a
  // double-byte or multi-byte character is 0x80 or above or follows such a
  // byte, so it is never a blank, never changed, and it clears the flag.
  bool wordStart = true;
  for (char& c : result) {
    if (wordStart && IsLowerLetter(c)) c = UpperLetter(c);
    wordStart = c == ' ';
  }
  return result;
}

void TStringFunction::CapitalizeLines(Memo& memo, const tessaline::CommandProgress& progress) {
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::CapitalizeLinesText(t, progress); });
  memo.AssignText(std::move(text), true);
  (void)length;
}

void TStringFunction::InsertLineNumbers(Memo& memo, const tessaline::CommandProgress& progress) {
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::InsertLineNumbersText(t, progress); });
  memo.AssignText(std::move(text), true);
  (void)length;
}

void TStringFunction::CommentSelection(Memo& memo) {
  const std::string selected = memo.SelText();
  const tessaline::TextPos start = memo.SelStart();
  const tessaline::TextPos length = memo.SelLength();
  if (selected.empty()) return;
  memo.SetSelText("//" + selected);
  // The marked text with its mark: the old start, two bytes longer.
  memo.SetSelStart(start);
  memo.SetSelLength(length + 2);
}

void TStringFunction::JoinLines(Memo& memo, const tessaline::CommandProgress& progress) {
  auto [text, length] = OnText(memo, [&progress](std::string_view t) { return tessaline::JoinLinesText(t, progress); });
  memo.AssignText(std::move(text), true);
  (void)length;
}

std::int64_t TStringFunction::CountHighBytes(std::string_view s) { return tessaline::CountHighBytes(s); }

std::int64_t TStringFunction::CountWideChars(std::string_view s) { return tessaline::CountWideChars(s); }

std::int64_t TStringFunction::CountVisibleAscii(std::string_view s) { return tessaline::CountVisibleAscii(s); }

void TStringFunction::SelectCaretLine(Memo& memo) {
  const tessaline::TextPos line = memo.LineFromChar(memo.SelStart());
  const tessaline::TextPos start = memo.LineIndex(line);
  memo.SetSelStart(start);
  memo.SetSelLength(static_cast<tessaline::TextPos>(memo.Line(line).size()));
}

std::string TStringFunction::PadToColumn(std::string line, std::string content, std::string mode, int width) {
  std::string out;
  tessaline::AppendPadded(out, line, content, mode == tessaline::Cp("前补"), width);
  return out;
}
