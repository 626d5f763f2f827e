// The whole-document commands as they were built on the memo's line list
// (one std::string per line) and on whole-text copies, kept here unchanged as
// the reference the streaming commands are compared with: same text, same
// undo state, same selection, byte for byte. Nothing here is used by the
// program; only the memo primitives and the few library routines whose own
// behaviour is not under test (ColumnSet, InsertModeFromText, the code page's
// character rules, the string-list split, the encoders) are shared.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"
#include "core/column_insert.h"
#include "core/file_encoding.h"
#include "core/line_cleanup.h"
#include "core/memo.h"
#include "core/program_text.h"
#include "core/textfile.h"

namespace reference {

// The cast matters: where char is signed, the bytes of multi-byte characters are negative and
// would otherwise pass as 32 or less.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// An empty view counts as blank too, so DeleteBlankLines drops empty lines as well as those
// holding only spaces and control bytes.
inline bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), IsTrimmed);
}

// The second scan stops at begin, so a line of nothing but blanks gives an empty string rather
// than a negative length.
inline std::string Trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsTrimmed(s[begin])) ++begin;
  while (end > begin && IsTrimmed(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

inline std::string TrimRight(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  return std::string(s.substr(0, end));
}

// Replace-all at character boundaries, left to right, inserted text not searched again.
inline std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view replacement) {
  const std::size_t m = find.size();
  // An empty search string changes nothing; returning here also keeps find[0] below within range.
  if (m == 0 || s.size() < m) return std::string(s);
  const int codePage = tessaline::SystemCodePage();
  // Failure table of the Knuth-Morris-Pratt search: fail[i] is the length of the longest proper
  // prefix of find that also ends at i. For "aab" it is 0, 1, 0. It lets the scan go on after a
  // mismatch without moving back in s.
  std::vector<std::size_t> fail(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && find[i] != find[k]) k = fail[k - 1];
    if (find[i] == find[k]) ++k;
    fail[i] = k;
  }
  std::string result;
  std::size_t copied = 0;
  // Start of a character in s, only ever moved forward by whole characters. It trails the scan and
  // is brought up to date when a candidate match needs checking.
  std::size_t boundary = 0;
  std::size_t matched = 0;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    // With nothing matched yet, memchr jumps straight to the next possible first byte; if there is
    // none, the rest of s is copied by the final append.
    if (matched == 0) {
      const void* hit = std::memchr(s.data() + i, find[0], n - i);
      if (hit == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    }
    while (matched > 0 && s[i] != find[matched]) matched = fail[matched - 1];
    if (s[i] == find[matched]) ++matched;
    ++i;
    if (matched < m) continue;
    std::size_t start = i - m;
    while (boundary < start) boundary += tessaline::CharLength(s, boundary, codePage);
    // The candidate begins inside a multi-byte character, so it is no real match. Falling back to
    // fail[m - 1], not to zero, keeps an overlapping candidate that may begin on a true boundary.
    if (boundary != start) {
      matched = fail[m - 1];
      continue;
    }
    result.append(s.data() + copied, start - copied);
    result.append(replacement);
    // An accepted match restarts everything behind itself, so matches never overlap: replacing
    // "aa" by "b" in "aaa" gives "ba".
    copied = i;
    boundary = i;
    matched = 0;
  }
  // An accepted match ends at least one byte into s, so zero here means that nothing was replaced.
  if (copied == 0) return std::string(s);
  result.append(s.data() + copied, n - copied);
  return result;
}

// Shifts the 26 ASCII letters starting at From to those starting at To and leaves all else alone.
// The byte length never changes, which ConvertCase relies on to restore a selection.
template <char From, char To>
std::string ChangeCase(std::string_view s) {
  std::string result(s);
  const int codePage = tessaline::SystemCodePage();
  for (std::size_t i = 0; i < result.size();) {
    char c = result[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= From && c <= From + 25) result[i] = static_cast<char>(c - From + To);
      ++i;
    } else {
      // Multi-byte characters are stepped over whole, because in a double-byte code page the
      // second byte can have the value of an ASCII letter and changing it would make another
      // character.
      i += tessaline::CharLength(result, i, codePage);
    }
  }
  return result;
}
inline std::string UpperCase(std::string_view s) { return ChangeCase<'a', 'A'>(s); }
inline std::string LowerCase(std::string_view s) { return ChangeCase<'A', 'a'>(s); }

// Lowers everything first, then raises a letter at the start or right after a space. Tabs and
// punctuation start no word: "foo-bar BAZ" becomes "Foo-bar Baz". The lead byte of a multi-byte
// character clears wordStart, so its second byte is not taken for a first letter.
inline std::string CapitalizeWords(const std::string& s) {
  std::string result = LowerCase(s);
  bool wordStart = true;
  for (char& c : result) {
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(static_cast<unsigned char>(c) & ~0x20u);
    wordStart = c == ' ';
  }
  return result;
}

// Goes through the selection, unlike the commands that call SetText. The two routes are not
// interchangeable here, as undo state and selection are part of the comparison.
inline void ReplaceWholeText(tessaline::Memo& memo, const std::string& text) {
  memo.SelectAll();
  memo.ReplaceSel(text, true);
}

// ---- the library's memo commands ------------------------------------------------

inline void DeleteBlankLines(tessaline::Memo& memo) {
  // A memo without lines is left untouched, with no replacement made at all.
  if (memo.LineCount() == 0) return;
  std::string text;
  for (const std::string& line : memo.Lines()) {
    if (IsBlank(line)) continue;
    text += line;
    // Each kept line gets its own break, so the result ends in one even if the document did not:
    // "a", "", "b" becomes "a\r\nb\r\n".
    text += "\r\n";
  }
  ReplaceWholeText(memo, text);
}

// Two passes, first the ASCII space and then the ideographic space U+3000. The text is written
// back even when neither occurs.
inline void DeleteSpaces(tessaline::Memo& memo) {
  std::string text = ReplaceAll(memo.Text(), " ", "");
  text = ReplaceAll(text, tessaline::Cp("\u3000"), "");
  ReplaceWholeText(memo, text);
}

// One replace-all and one assignment per character, in the order given.
inline void RemoveEach(tessaline::Memo& memo, std::string_view characters) {
  for (const char c : characters) {
    // The text is read again for each character because the previous round may have assigned a new
    // one.
    const std::string text = memo.Text();
    const std::string removed = ReplaceAll(text, std::string(1, c), "");
    // Characters that do not occur cause no assignment. Removing digits from "a1b2" assigns twice,
    // first "ab2" and then "ab".
    if (removed != text) memo.SetText(removed);
  }
}
inline void DeleteDigits(tessaline::Memo& memo) { RemoveEach(memo, "1234567890"); }
inline void DeleteLetters(tessaline::Memo& memo) {
  RemoveEach(memo, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

template <typename Convert>
void ConvertCase(tessaline::Memo& memo, Convert convert) {
  // The selection is noted before the replacement, which may move it. Start and length still fit
  // afterwards because both conversions keep the byte count.
  const int start = static_cast<int>(memo.SelStart());
  const int length = static_cast<int>(memo.SelLength());
  const std::string selected = memo.SelText();
  if (!selected.empty()) {
    memo.ReplaceSel(convert(selected), true);
    memo.SetSelStart(start);
    memo.SetSelLength(length);
    return;
  }
  // Without a selection the whole text is converted, and the earlier caret position is not put
  // back.
  memo.SelectAll();
  memo.ReplaceSel(convert(memo.Text()), true);
}
inline void ConvertToUpper(tessaline::Memo& memo) { ConvertCase(memo, UpperCase); }
inline void ConvertToLower(tessaline::Memo& memo) { ConvertCase(memo, LowerCase); }

inline void CapitalizeLines(tessaline::Memo& memo) {
  std::string text;
  // Each line is capitalized in its own call, so its first letter starts a word whatever the line
  // before ended with.
  for (const std::string& each : memo.Lines()) text += CapitalizeWords(each + "\r\n");
  ReplaceWholeText(memo, text);
}

inline void InsertLineNumbers(tessaline::Memo& memo) {
  std::string text;
  // Numbering starts at 0: the lines "a" and "b" become "0 a" and "1 b", and empty lines are
  // numbered too.
  long long index = 0;
  for (const std::string& line : memo.Lines()) {
    text += std::to_string(index++);
    text += ' ';
    text += line;
    text += "\r\n";
  }
  ReplaceWholeText(memo, text);
}

// Nothing is put between the lines, so the last word of one runs into the first of the next.
inline void JoinLines(tessaline::Memo& memo) {
  std::string text;
  for (const std::string& line : memo.Lines()) text += line;
  ReplaceWholeText(memo, text);
}

// ---- the counters of the statistics ------------------------------------------------

inline long long CountHighBytes(const std::string& s) {
  // Counts bytes, not characters: a double-byte character with both bytes above 126 adds two. Byte
  // 127 is included.
  return std::count_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) > 126; });
}

// The range leaves out the space and control characters and does not overlap that of
// CountHighBytes.
inline long long CountVisibleAscii(const std::string& s) {
  return std::count_if(s.begin(), s.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 33 && code <= 126;
  });
}

// Counts characters, not bytes: the text goes to UTF-16 and each non-ASCII character is converted
// back alone, counting if it needs more than one byte.
inline long long CountWideChars(const std::string& s) {
  const std::u16string wide = tessaline::ToUtf16(s);
  long long count = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t unit = wide[i];
    if (unit < 0x80) continue;
    std::size_t units = 1;
    // A surrogate pair is taken as one character, since neither half can be converted alone; the
    // low half is then skipped.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      units = 2;
    }
    if (tessaline::FromUtf16(std::u16string_view(wide).substr(i, units)).size() > 1) ++count;
    i += units - 1;
  }
  return count;
}

// ---- find and replace: the memo's text replaced outright when something matched ----

inline void FindAndReplace(tessaline::Memo& memo, const std::string& find, const std::string& replacement) {
  const std::string text = memo.Text();
  const std::string replaced = ReplaceAll(text, find, replacement);
  // An empty search string, no match, or a replacement equal to what it replaces leaves the memo
  // and its undo state alone.
  if (replaced != text) memo.SetText(replaced);
}

// ---- lines written back as one outright change --------------------------------------

inline std::string JoinWithBreaks(const std::vector<std::string>& lines, bool finalBreak) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines, so the last one depends on finalBreak: "a" and "b" give "a\r\nb"
    // without it. An empty list gives empty text either way.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  if (finalBreak && !lines.empty()) text += "\r\n";
  return text;
}

// Line indexes start at 0, so lineCount is one past the last listed line. A start position for it
// means that the text goes on behind a final break, which the line list alone does not show.
// Callers must ask before they rewrite the memo.
inline bool EndsWithBreak(const tessaline::Memo& memo, int lineCount) {
  return lineCount > 0 && memo.LineIndex(lineCount) >= 0;
}

// Three outcomes: changed text is assigned whole, lines written back with equal text only clear
// the undo state, and with neither flag set the memo is not touched.
inline void WriteLinesOutright(tessaline::Memo& memo, const std::vector<std::string>& lines, bool finalBreak,
                               bool changed, bool written) {
  if (changed) {
    memo.SetText(JoinWithBreaks(lines, finalBreak));
  } else if (written) {
    memo.ClearUndo();
  }
}

// The identity check over every line: a non-empty line is written back with
// its verdict appended (`check` gives the verdict of one line).
inline void CheckIdNumbers(tessaline::Memo& memo, const std::function<std::string(const std::string&)>& check) {
  const int count = static_cast<int>(memo.LineCount());
  if (count == 0) return;
  const bool finalBreak = EndsWithBreak(memo, count);
  std::vector<std::string> lines = memo.Lines();
  bool changed = false;
  bool written = false;
  for (std::string& line : lines) {
    if (line.empty()) continue;
    // Set before the verdict is known, so a document whose lines all pass still loses its undo
    // state through WriteLinesOutright.
    written = true;
    const std::string verdict = check(line);
    if (!verdict.empty()) {
      line += verdict;
      changed = true;
    }
  }
  WriteLinesOutright(memo, lines, finalBreak, changed, written);
}

// The selection-matched clean-up: every document line whose blank-free form
// equals that of a selected line takes the cleaned form of the last such
// selected line; empty lines on either side match nothing.
inline std::string BlankFree(std::string_view line) {
  std::string out;
  for (const char c : line) {
    // Only the space is dropped. Tabs stay in the key, so lines that differ by a tab do not match.
    if (c != ' ') out += c;
  }
  return out;
}

// Leading and trailing runs shrink to one space too, they do not vanish: "  a   b" becomes " a b".
inline std::string CollapseBlankRuns(std::string_view line) {
  std::string out;
  int run = 0;
  for (const char c : line) {
    if (c == ' ') {
      if (++run == 1) out.push_back(' ');
    } else {
      out.push_back(c);
      run = 0;
    }
  }
  return out;
}

inline void CleanMatchedLines(tessaline::Memo& memo, const std::vector<std::string>& selectedLines,
                              tessaline::LineCleanupKind kind) {
  if (selectedLines.empty()) return;
  std::unordered_map<std::string, std::string> forms;
  for (const std::string& selected : selectedLines) {
    // Only truly empty lines are skipped. A selected line of spaces has the empty key and so
    // matches every document line made only of spaces.
    if (selected.empty()) continue;
    // Assignment overwrites an earlier entry, which makes the last selected line win. With "a  b"
    // and then "ab" selected, both have the key "ab", and a document line "a b" becomes "ab".
    forms[BlankFree(selected)] =
        kind == tessaline::LineCleanupKind::TrimLineEnd ? TrimRight(selected) : CollapseBlankRuns(selected);
  }
  const int count = static_cast<int>(memo.LineCount());
  const bool finalBreak = EndsWithBreak(memo, count);
  std::vector<std::string> lines = memo.Lines();
  bool matched = false;
  bool changed = false;
  for (std::string& line : lines) {
    if (line.empty()) continue;
    const auto it = forms.find(BlankFree(line));
    if (it == forms.end()) continue;
    // A match counts even when the line already has the cleaned form; the undo state is then
    // cleared without a text change.
    matched = true;
    if (line != it->second) {
      line = it->second;
      changed = true;
    }
  }
  if (matched) WriteLinesOutright(memo, lines, finalBreak, changed, true);
}

// ---- the identity-number check, with its calendar of plain fields ----------------

struct Date {
  // The defaulted comparison goes by declaration order, so year, month and day must stay in this
  // order for dates to sort by time. The fields may hold impossible values until IsCalendarDate
  // has checked them.
  int year = 1;
  int month = 1;
  int day = 1;
  friend auto operator<=>(const Date&, const Date&) = default;
};

inline bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days for a month out of range makes every day fail in IsCalendarDate, and protects the
  // table index below.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

inline bool IsCalendarDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

// The limit day itself still passes: a birth on 1870-05-01 is accepted up to 2020-05-01 and
// refused from the next day. A limit of 29 February in a common year does no harm, as it is only
// compared.
inline bool PassesAgeLimit(const Date& birth, const Date& today) {
  const Date limit{birth.year + 150, birth.month, birth.day};
  return !(limit < today);
}

// Returns the first failing verdict, or an empty string when the date passes. Validity comes
// first, so the two comparisons only see real dates.
inline std::string CheckBirthDate(const Date& birth, const Date& today) {
  if (!IsCalendarDate(birth.year, birth.month, birth.day)) {
    return tessaline::Cp("【出生日期验证不通过，日期无效，请输入正确的身份证号码！】");
  }
  if (!PassesAgeLimit(birth, today)) return tessaline::Cp("【出生日期验证不通过，年龄超限，请输入正确的身份证号码！】");
  if (today < birth) return tessaline::Cp("【出生日期验证不通过，年龄为负，请输入正确的身份证号码！】");
  return {};
}

inline std::string CheckIdNumberOn(const std::string& line, const Date& today) {
  // Lengths and positions count the bytes of the line's 8-bit form.
  const std::string s = tessaline::EightBitForm(line);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Reads count decimal digits starting at from. It does no checking, so it may only be called
  // once those positions are known to hold digits.
  const auto value = [&s](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const auto position = [](std::size_t p) {
    return tessaline::Cp("【第" + std::to_string(p) + "位字符验证不通过，请输入正确的身份证号码！】");
  };
  if (s.size() != 15 && s.size() != 18) return tessaline::Cp("【请输入新代18位身份证号码！】");
  // The long form has 17 plain digits, since its last character may be X; the short form is digits
  // throughout.
  const std::size_t digits = s.size() == 15 ? 15 : 17;
  for (std::size_t i = 0; i < digits; ++i) {
    if (!digit(s[i])) return position(i + 1);
  }
  // The short form has a two-digit year, taken as 19xx, and no check character: 850312 at offset 6
  // is 1985-03-12. Its check ends here.
  if (s.size() == 15) return CheckBirthDate(Date{1900 + value(6, 2), value(8, 2), value(10, 2)}, today);
  const char last = s[17];
  if (!digit(last) && last != 'X' && last != 'x') {
    return tessaline::Cp("【末尾字符验证不通过，请输入正确的身份证号码！】");
  }
  if (std::string verdict = CheckBirthDate(Date{value(6, 4), value(10, 2), value(12, 2)}, today); !verdict.empty()) {
    return verdict;
  }
  // The weights are the powers of two from 2^17 down to 2^1, modulo 11.
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  // The check character enters with weight 1, X counting as 10, and the total must leave 1 modulo
  // 11. If the 17 digits weigh 167, X gives 177 = 16 * 11 + 1 and passes, while 0 leaves 2 and
  // fails.
  int sum = digit(last) ? last - '0' : 10;
  for (std::size_t i = 0; i < 17; ++i) sum += (s[i] - '0') * kWeights[i];
  if (sum % 11 != 1) return tessaline::Cp("【末尾验证码验证不通过，请输入正确的身份证号码！】");
  return {};
}

// ---- the column insertion ---------------------------------------------------------

struct LineSpan {
  // A view into the walker's text, valid only as long as that text lives; the break itself is not
  // part of it.
  std::string_view line;
  bool hasBreak;
};

// Only CR LF ends a line; a lone CR or LF stays inside it. "a\nb\r\nc" yields "a\nb" with a break
// and "c" without. Text that ends in a break yields no empty line after it.
class LineWalker {
 public:
  explicit LineWalker(std::string_view text) : text_(text) {}
  bool Next(LineSpan& span) {
    if (pos_ >= text_.size()) return false;
    const char* base = text_.data();
    std::size_t from = pos_;
    for (;;) {
      const void* hit = std::memchr(base + from, '\n', text_.size() - from);
      if (hit == nullptr) {
        span = {text_.substr(pos_), false};
        pos_ = text_.size();
        return true;
      }
      std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      // The first test keeps the look back for CR within the current line, and so from reading
      // before the start of the text.
      if (lf > pos_ && base[lf - 1] == '\r') {
        span = {text_.substr(pos_, lf - 1 - pos_), true};
        pos_ = lf + 1;
        return true;
      }
      // The search moves past a bare LF while pos_ stays, so the line grows across it.
      from = lf + 1;
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Trims as Trim does but without a copy; the result points into the caller's text.
inline std::string_view TrimmedView(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return s.substr(begin, end - begin);
}

// Columns start at 1 and count UTF-16 units of the original line; inserted content is not counted.
// "abcd" with columns 2 and 4 and content "|" gives "a|bc|d". Position and column carry over
// between targets and never go back, so the columns must come in ascending order.
inline void AppendRebuiltLine(std::string& out, std::string_view line, const tessaline::ColumnSet& columns,
                              std::string_view content) {
  const int codePage = tessaline::SystemCodePage();
  const char* p = line.data();
  const std::size_t n = line.size();
  std::size_t pos = 0;
  std::size_t copied = 0;
  std::int64_t column = 1;
  for (const std::int64_t target : columns.Columns()) {
    while (column < target && pos < n) {
      if (static_cast<unsigned char>(p[pos]) < 0x80) {
        ++pos;
        ++column;
        continue;
      }
      const std::size_t length = tessaline::CharLength(line, pos, codePage);
      const auto units =
          static_cast<std::int64_t>(length == 1 ? 1 : tessaline::Utf16Length(line.substr(pos, length)));
      // A character of two units that would straddle the target is not split; the content goes in
      // front of it.
      if (column + units > target) break;
      pos += length;
      column += units;
    }
    // The line is too short for this target, and so for later ones. A target just past the end is
    // still served: "ab" with column 3 gives "ab|".
    if (column < target && pos >= n) break;
    out.append(p + copied, pos - copied);
    copied = pos;
    out.append(content);
  }
  out.append(p + copied, n - copied);
}

inline std::string PadToColumn(const std::string& line, const std::string& content, const std::string& mode,
                               int width) {
  const long long missing = static_cast<long long>(width) - static_cast<long long>(tessaline::Utf16Length(line));
  std::string pad;
  // One copy of the content is added per missing column: "ab" with width 5 and content "*" gets
  // three, as "***ab" when padding in front.
  if (missing >= 1 && !content.empty()) {
    for (long long i = 0; i < missing; ++i) pad += content;
  }
  if (mode == tessaline::Cp("前补")) return pad + line;
  return line + pad;
}

struct ColumnInsertOutcome {
  bool overflow = false;
  // Zero-based, and meaningful only when overflow is set; text is then left empty.
  std::size_t overflowLine = 0;
  std::string text;
};

// Both passes, one after the other, each over the whole text.
inline ColumnInsertOutcome InsertColumns(std::string_view text, const tessaline::ColumnInsertRequest& request) {
  using tessaline::InsertMode;
  ColumnInsertOutcome result;
  const InsertMode mode = tessaline::InsertModeFromText(request.modeText);
  const bool columnPass = request.columns.has_value();
  const bool modePass = mode != InsertMode::kNone;
  if (text.empty() || (!columnPass && !modePass)) {
    result.text = std::string(text);
    return result;
  }
  std::string columnText;
  if (columnPass) {
    LineWalker walker(text);
    LineSpan span;
    while (walker.Next(span)) {
      // The qualified name keeps argument-dependent lookup from also searching tessaline, the
      // namespace of ColumnSet.
      reference::AppendRebuiltLine(columnText, TrimmedView(span.line), *request.columns, request.content);
      if (span.hasBreak) columnText.append("\r\n");
    }
    if (!modePass) {
      result.text = std::move(columnText);
      return result;
    }
    // The second pass walks the first one's result. The view needs columnText alive to the end,
    // which is why it is declared outside this block.
    text = columnText;
  }
  const std::string& content = request.content;
  const std::size_t contentColumns = tessaline::Utf16Length(content);
  const std::int64_t width = static_cast<std::int64_t>(request.maxColumn) - 1;
  std::string out;
  LineWalker walker(text);
  LineSpan span;
  std::size_t index = 0;
  while (walker.Next(span)) {
    const std::string_view trimmed = TrimmedView(span.line);
    switch (mode) {
      case InsertMode::kNone:
        out.append(trimmed);
        break;
      case InsertMode::kFront:
        out.append(content).append(trimmed);
        break;
      case InsertMode::kBack:
        out.append(trimmed).append(content);
        break;
      case InsertMode::kBothEnds:
        out.append(content);
        // An empty line gets the content once, not twice.
        if (!trimmed.empty()) out.append(trimmed).append(content);
        break;
      case InsertMode::kPadFront:
      case InsertMode::kPadBack: {
        const std::size_t columns = tessaline::Utf16Length(trimmed);
        // Tested before any padding and for empty lines too; the first line over the limit ends
        // the run. With maxColumn 10 and one-column content, a line of 10 overflows, one of 9 is
        // copied as it is, and one of 5 gets 4 copies.
        if (static_cast<std::int64_t>(columns) + static_cast<std::int64_t>(contentColumns) > request.maxColumn) {
          result.overflow = true;
          result.overflowLine = index;
          return result;
        }
        const auto lineColumns = static_cast<std::int64_t>(columns);
        if (lineColumns > 0 && lineColumns < width) {
          out.append(PadToColumn(std::string(trimmed), content, request.modeText, static_cast<int>(width)));
        } else {
          out.append(trimmed);
        }
        break;
      }
    }
    if (span.hasBreak) out.append("\r\n");
    ++index;
  }
  result.text = std::move(out);
  return result;
}

// ---- the web page of save as ------------------------------------------------------

// The page made from the document's text as a text file holds it (the file
// read back as a string list, which ends at a byte 0), in the document's
// encoding: the bytes written to the page's file.
inline tessaline::EncodedFile HtmlPageBytes(std::string_view memoText, const tessaline::FileFormat& format) {
  const std::vector<std::string> source = tessaline::SplitStringListText(memoText);
  std::vector<std::string> page;
  page.emplace_back("<html>");
  // The charset named here and the encoding of the bytes returned below both come from format, so
  // the page declares what it is written in.
  page.push_back(std::string("<head><meta charset=\"") + tessaline::HtmlCharset(format.encoding) + "\"></head>");
  page.emplace_back("<body>");
  for (const std::string& line : source) {
    std::string html;
    // Going byte by byte is enough, because the three escaped characters lie below the second-byte
    // range of the usual double-byte code pages. One pass also means that the "&" of an inserted
    // entity is not escaped again.
    for (const char c : line) {
      switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        default: html += c;
      }
    }
    html += "<br>";
    page.push_back(std::move(html));
  }
  page.emplace_back("</body>");
  page.emplace_back("</html>");
  return tessaline::EncodeText(tessaline::JoinStringList(page), format);
}

// ---- the load ---------------------------------------------------------------------

// The load as four passes: the whole file read, the binary test, the format
// decided and the text converted, then split into the memo's lines.
inline tessaline::LoadedDocument LoadDocument(const std::string& path) {
  std::string bytes = tessaline::ReadWholeFile(path);
  // The test needs the raw bytes, so it comes before they are moved into the decoder.
  if (tessaline::LooksBinary(bytes)) throw tessaline::EBinaryFile(path);
  tessaline::DecodedFile decoded = tessaline::DecodeFileBytes(std::move(bytes));
  // A failed conversion surfaces as an exception, so a returned document always holds decoded
  // text.
  if (decoded.outcome == tessaline::DecodeOutcome::kCannotOpen) throw tessaline::EUnconvertibleFile(path);
  tessaline::LoadedDocument document;
  document.format = decoded.format;
  document.memoText = tessaline::TextFileLinesToMemoText(decoded.text);
  return document;
}

}  // namespace reference
