// The text commands of the library (the facade is StringFunctions.h): the
// clean-ups, conversions, counters and the padding. Every command that
// rewrites the whole document builds the new text in one pass over the memo's text or its bulk line list
// and hands it to the memo in one call, so the work stays linear in the text.
#include "core/StringFunctions.h"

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
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/textfile.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";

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

// The undoable whole-text replacement: the whole text selected and replaced
// with the undo flag set, so the memo's Undo brings the old text back.
void ReplaceWholeText(TStringFunction& library, tessaline::Memo& memo, const std::string& text) {
  memo.SelectAll();
  library.ReplaceSelection(memo, text);
}

// Walks the characters of `text` and hands the removal over in pieces:
// onBlock(pos, keep) for 16 ASCII bytes at pos (bit k of keep: byte pos + k
// stays), onKept(pos, length) for one character that stays. At a character
// boundary a byte below 0x80 is a character of its own; a block of 16 such
// bytes is classed at once, and only where a byte of 0x80 or above appears
// the walk goes character by character (the removed characters are all ASCII).
template <typename OnBlock, typename OnKept>
void WalkRemoval(std::string_view text, AsciiClass removed, OnBlock onBlock, OnKept onKept) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i fold = _mm_set1_epi8(static_cast<char>(removed.fold));
  const __m128i low = _mm_set1_epi8(static_cast<char>(removed.low));
  const __m128i span = _mm_set1_epi8(static_cast<char>(removed.high - removed.low));
  while (pos + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
    if (_mm_movemask_epi8(v) == 0) {
      const __m128i offset = _mm_sub_epi8(_mm_or_si128(v, fold), low);
      const __m128i in = _mm_cmpeq_epi8(_mm_max_epu8(offset, span), span);  // offset <= span, unsigned
      onBlock(pos, ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFFu);
      pos += 16;
      continue;
    }
    const std::size_t end = pos + 16;  // character by character past this block
    while (pos < end && pos < size) {
      const std::size_t length = p[pos] < 0x80 ? 1 : tessaline::CharLength(text, pos);
      if (length > 1 || !removed.Has(p[pos])) onKept(pos, length);
      pos += length;
    }
  }
#endif
  while (pos < size) {
    const std::size_t length = p[pos] < 0x80 ? 1 : tessaline::CharLength(text, pos);
    if (length > 1 || !removed.Has(p[pos])) onKept(pos, length);
    pos += length;
  }
}

// Every single-byte character of the class, removed: one pass counts what
// stays, a second writes it into a string of that size. Nothing removed
// gives nothing (and no copy): the caller then leaves the memo alone.
std::optional<std::string> RemoveSingleByteCharacters(std::string_view text, AsciiClass removed) {
  std::size_t kept = 0;
  WalkRemoval(
      text, removed, [&](std::size_t, unsigned keep) { kept += tessaline::BitCount16(keep); },
      [&](std::size_t, std::size_t length) { kept += length; });
  if (kept == text.size()) return std::nullopt;
  std::string result(kept, '\0');
  char* out = result.data();
  WalkRemoval(
      text, removed,
      [&](std::size_t pos, unsigned keep) {
        if (keep == 0xFFFFu) {
          std::memcpy(out, text.data() + pos, 16);
          out += 16;
          return;
        }
        for (; keep != 0; keep &= keep - 1) *out++ = text[pos + static_cast<std::size_t>(std::countr_zero(keep))];
      },
      [&](std::size_t pos, std::size_t length) {
        std::memcpy(out, text.data() + pos, length);
        out += length;
      });
  return result;
}

// Removes the ASCII characters that `isRemoved` picks (the digits, or the
// letters) from the memo's text. The rule removes them one kind after the
// other ("1234567890", "a".."z" then "A".."Z"), each as a replace-all at
// character boundaries; one pass that removes them all gives the same text.
// A digit is never a trail byte, so every digit goes either way. A letter
// right after a GBK lead byte is that lead's trail byte (a pair, mapped or
// not, codepage.h), so a removed letter never follows a lone lead byte, no
// removal merges two neighbours, and the characters that stay are the same.
// In UTF-8 an ASCII byte is never part of a sequence.
// The memo receives the end result in one outright assignment, and only when
// something was removed: the same end text and undo state as one assignment
// per removed kind (each of those empties the undo memory; an equal text
// changes nothing), with one change event instead of one per kind.
void RemoveCharacters(tessaline::Memo& memo, AsciiClass removed) {
  const std::optional<std::string> result = RemoveSingleByteCharacters(memo.Text(), removed);
  if (result) memo.SetText(*result);
}

using tessaline::Cp;

}  // namespace

void TStringFunction::ReplaceSelection(tessaline::Memo& memo, const std::string& text) {
  memo.ReplaceSel(text, true);
}

void TStringFunction::DeleteBlankLines(tessaline::Memo& memo) {
  if (memo.LineCount() == 0) return;
  const std::vector<std::string> lines = memo.Lines();
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + kLineBreak.size();
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    if (tessaline::IsBlank(line)) continue;
    text += line;
    text += kLineBreak;
  }
  ReplaceWholeText(*this, memo, text);
}

void TStringFunction::DeleteSpaces(tessaline::Memo& memo) {
  std::string text = tessaline::ReplaceAll(memo.Text(), " ", "");
  text = tessaline::ReplaceAll(text, tessaline::DocText("\u3000"), "");
  ReplaceWholeText(*this, memo, text);
}

void TStringFunction::DeleteDigits(tessaline::Memo& memo) {
  RemoveCharacters(memo, kDigits);  // "1234567890"
}

void TStringFunction::DeleteLetters(tessaline::Memo& memo) {
  RemoveCharacters(memo, kLetters);  // a..z, A..Z
}

std::string TStringFunction::TrimLineEnd(const std::string& s) { return tessaline::TrimRight(s); }

namespace {

// Upper or lower case of the selection (the same range selected again
// afterwards) or, with nothing selected, of the whole text.
template <typename Convert>
void ConvertCase(TStringFunction& library, tessaline::Memo& memo, Convert convert) {
  const int start = memo.SelStart();
  const int length = memo.SelLength();
  const std::string selected = memo.SelText();
  if (!selected.empty()) {
    library.ReplaceSelection(memo, convert(selected));
    memo.SetSelStart(start);
    memo.SetSelLength(length);
    return;
  }
  memo.SelectAll();
  library.ReplaceSelection(memo, convert(memo.Text()));
}

}  // namespace

void TStringFunction::ConvertToUpper(tessaline::Memo& memo) {
  ConvertCase(*this, memo, [](const std::string& s) { return tessaline::UpperCase(s); });
}

void TStringFunction::ConvertToLower(tessaline::Memo& memo) {
  ConvertCase(*this, memo, [](const std::string& s) { return tessaline::LowerCase(s); });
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

void TStringFunction::CapitalizeLines(tessaline::Memo& memo) {
  const std::vector<std::string> lines = memo.Lines();
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + kLineBreak.size();
  std::string text;
  text.reserve(size);
  std::string line;
  for (const std::string& each : lines) {
    line.assign(each);
    line += kLineBreak;
    text += CapitalizeWords(line);
  }
  ReplaceWholeText(*this, memo, text);
}

void TStringFunction::InsertLineNumbers(tessaline::Memo& memo) {
  ReplaceWholeText(*this, memo, tessaline::NumberedLinesText(memo.Lines(), 0));
}

void TStringFunction::CommentSelection(tessaline::Memo& memo) {
  const std::string selected = memo.SelText();
  const int start = memo.SelStart();
  const int length = memo.SelLength();
  if (selected.empty()) return;
  memo.SetSelText("//" + selected);
  // The marked text with its mark: the old start, two bytes longer.
  memo.SetSelStart(start);
  memo.SetSelLength(length + 2);
}

void TStringFunction::JoinLines(tessaline::Memo& memo) {
  const std::vector<std::string> lines = memo.Lines();
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) text += line;
  ReplaceWholeText(*this, memo, text);
}

int TStringFunction::CountHighBytes(const std::string& s) {
  int count = 0;
  for (const char c : s) count += static_cast<unsigned char>(c) > 126;
  return count;
}

int TStringFunction::CountWideChars(const std::string& s) {
  const std::u16string wide = tessaline::ToUtf16(s);
  int count = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t unit = wide[i];
    if (unit < 0x80) continue;  // ASCII encodes as its own single byte in every code page
    // A character outside the BMP is one character in two units; it is
    // converted back as the pair, since a surrogate alone has no encoding.
    std::size_t units = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      units = 2;
    }
    if (tessaline::FromUtf16(std::u16string_view(wide).substr(i, units)).size() > 1) ++count;
    i += units - 1;
  }
  return count;
}

int TStringFunction::CountVisibleAscii(const std::string& s) {
  int count = 0;
  for (const char c : s) {
    const auto code = static_cast<unsigned char>(c);
    count += code >= 33 && code <= 126;
  }
  return count;
}

void TStringFunction::SelectCaretLine(tessaline::Memo& memo) {
  const int line = memo.LineFromChar(memo.SelStart());
  const int start = memo.LineIndex(line);
  memo.SetSelStart(start);
  memo.SetSelLength(static_cast<int>(memo.Line(line).size()));
}

std::string TStringFunction::PadToColumn(std::string line, std::string content, std::string mode, int width) {
  const long long missing = static_cast<long long>(width) - static_cast<long long>(tessaline::Utf16Length(line));
  std::string pad;
  if (missing >= 1 && !content.empty()) {
    const auto copies = static_cast<std::size_t>(missing);
    if (content.size() > (pad.max_size() - line.size()) / copies) {
      throw std::length_error("PadToColumn: padded line too long");
    }
    pad.reserve(content.size() * copies);
    for (std::size_t i = 0; i < copies; ++i) pad += content;
  }
  if (mode == Cp("前补")) return pad + line;
  return line + pad;
}
