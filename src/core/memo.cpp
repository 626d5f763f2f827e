// The bulk reads of Memo, built on the line list alone, so that every memo
// has them; a memo that holds its text itself overrides them with one scan.
#include "core/memo.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/codepage.h"
#include "core/text_lines.h"

namespace tessaline {

// Every LF belongs to a CR LF pair exactly when no LF opens the text and at
// every later position "this byte is LF" implies "the byte before it is CR"
// (a CR without an LF is a character, which is no concern here). That test
// needs no branch per byte, so it runs 16 bytes at a time (20 MB of 20-byte
// lines in about 1 ms instead of 9 ms of a search per line), and every 4 KB
// it stops at the first unpaired LF.
bool HasOnlyCrLfBreaks(std::string_view s) {
  const std::size_t n = s.size();
  if (n == 0) return true;
  if (s.front() == '\n') return false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 1;
  while (i < n) {
    const std::size_t end = std::min(n, i + kBlock);
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i unpaired = _mm_setzero_si128();
    for (; i + 16 <= end; i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      unpaired = _mm_or_si128(unpaired, _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(here, lf)));
    }
    if (_mm_movemask_epi8(unpaired) != 0) return false;
#endif
    bool odd = false;
    for (; i < end; ++i) odd |= p[i] == '\n' && p[i - 1] != '\r';
    if (odd) return false;
  }
  return true;
}

std::string NormalizeLineBreaks(std::string_view s) {
  if (HasOnlyCrLfBreaks(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / 16 + 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += c;
  }
  return out;
}

void Memo::ReadText(const std::function<void(std::string_view text)>& read) {
  const std::string text = Text();
  read(text);
}

void Memo::ForEachLine(const std::function<void(std::string_view line, bool hasBreak)>& each) {
  ReadText([&each](std::string_view text) {
    LineWalker walker(text);
    TextLine line;
    while (walker.Next(line)) each(line.text, line.hasBreak);
  });
}

void Memo::AssignText(std::string&& text, bool undoable) {
  if (undoable) {
    SelectAll();
    ReplaceSel(text, true);
  } else {
    SetText(text);
  }
}

bool Memo::IsBlank() const {
  const TextPos count = LineCount();
  for (TextPos i = 0; i < count; ++i) {
    for (unsigned char c : Line(i)) {
      if (c > 32) return false;
    }
  }
  return true;  // the breaks between the lines are CR LF, codes 13 and 10
}

std::vector<std::string> Memo::Lines() const {
  const TextPos count = LineCount();
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (TextPos i = 0; i < count; ++i) lines.push_back(Line(i));
  return lines;
}

std::vector<int> Memo::LineWidths() const {
  const TextPos count = LineCount();
  std::vector<int> widths;
  widths.reserve(static_cast<std::size_t>(count));
  for (TextPos i = 0; i < count; ++i) widths.push_back(static_cast<int>(Utf16Length(Line(i))));
  return widths;
}

int Memo::MaxLineWidth() const {
  const TextPos count = LineCount();
  int widest = 0;
  for (TextPos i = 0; i < count; ++i) widest = std::max(widest, static_cast<int>(Utf16Length(Line(i))));
  return widest;
}

}  // namespace tessaline
