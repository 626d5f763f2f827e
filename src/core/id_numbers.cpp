// The identity-number check: the 15-digit and 18-character forms of the
// Chinese resident identity number, their birth dates and check character,
// on the calendar of std::chrono; and the check of every line of a document.
#include "core/StringFunctions.h"

#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/os.h"
#include "core/program_text.h"
#include "core/text_buffer.h"
#include "core/text_lines.h"

namespace tessaline {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// What the check found, the first failing test deciding: a verdict of the
// table below, or the position verdict for positions 1..17.
enum Verdict : unsigned char {
  kValid = 0,
  // 1..17: the position of the first byte that is not a digit.
  kLength = 18,
  kLastCharacter,
  kInvalidDate,
  kAgeLimit,
  kNegativeAge,
  kCheckCode,
  kVerdicts
};

// A verdict's text, in the working code page (the document's).
std::string VerdictText(Verdict verdict) {
  switch (verdict) {
    case kLength: return DocText("【请输入新代18位身份证号码！】");
    case kLastCharacter: return DocText("【末尾字符验证不通过，请输入正确的身份证号码！】");
    case kInvalidDate: return DocText("【出生日期验证不通过，日期无效，请输入正确的身份证号码！】");
    case kAgeLimit: return DocText("【出生日期验证不通过，年龄超限，请输入正确的身份证号码！】");
    case kNegativeAge: return DocText("【出生日期验证不通过，年龄为负，请输入正确的身份证号码！】");
    case kCheckCode: return DocText("【末尾验证码验证不通过，请输入正确的身份证号码！】");
    case kValid:
    case kVerdicts: return {};
    default:  // a position
      return DocText("【第" + std::to_string(static_cast<int>(verdict)) + "位字符验证不通过，请输入正确的身份证号码！】");
  }
}

// All verdicts' texts, made once for a check of many lines.
class VerdictTexts {
 public:
  VerdictTexts() {
    for (int v = 0; v < kVerdicts; ++v) texts_[static_cast<std::size_t>(v)] = VerdictText(static_cast<Verdict>(v));
  }
  const std::string& operator[](Verdict verdict) const { return texts_[verdict]; }

 private:
  std::array<std::string, kVerdicts> texts_;
};

// The value of the digits text[from .. from + count - 1]; they are known to be digits.
unsigned DigitsValue(std::string_view text, std::size_t from, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return value;
}

// The first byte among text[0 .. count - 1] that is not an ASCII digit, as a
// position from 1; 0 when all are digits.
std::size_t FirstNonDigit(std::string_view text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsAsciiDigit(static_cast<unsigned char>(text[i]))) return i + 1;
  }
  return 0;
}

// The date tests of both forms, on the birth date's fields (two or four
// digits each, so every field fits the calendar's types).
Verdict CheckBirthDate(unsigned y, unsigned m, unsigned d, const year_month_day& today) {
  if (!IsCalendarDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))) return kInvalidDate;
  const year_month_day birth{year{static_cast<int>(y)}, month{m}, day{d}};
  if (!PassesAgeLimit(birth, today, 60)) return kAgeLimit;
  if (today < birth) return kNegativeAge;
  return kValid;
}

// ISO 7064 MOD 11-2 weights of positions 1 to 17 (2^(k-1) mod 11, k counted
// from the right with the check character as 1).
constexpr int kCheckWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};

Verdict Check(std::string_view s, const year_month_day& today) {
  if (s.size() != 15 && s.size() != 18) return kLength;

  if (s.size() == 15) {
    if (const std::size_t p = FirstNonDigit(s, 15)) return static_cast<Verdict>(p);
    return CheckBirthDate(1900 + DigitsValue(s, 6, 2), DigitsValue(s, 8, 2), DigitsValue(s, 10, 2), today);
  }

  if (const std::size_t p = FirstNonDigit(s, 17)) return static_cast<Verdict>(p);
  const char last = s[17];
  const bool lastIsDigit = IsAsciiDigit(static_cast<unsigned char>(last));
  if (!lastIsDigit && last != 'X' && last != 'x') return kLastCharacter;
  if (const Verdict date = CheckBirthDate(DigitsValue(s, 6, 4), DigitsValue(s, 10, 2), DigitsValue(s, 12, 2), today);
      date != kValid) {
    return date;
  }
  int sum = lastIsDigit ? last - '0' : 10;
  for (std::size_t i = 0; i < 17; ++i) sum += (s[i] - '0') * kCheckWeights[i];
  return sum % 11 == 1 ? kValid : kCheckCode;
}

}  // namespace

year_month_day Today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm local = os::LocalTime(now);
  return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                        day{static_cast<unsigned>(local.tm_mday)}};
}

bool IsLeapYear(int y) { return year{y}.is_leap(); }

int DaysInMonth(int y, int m) {
  if (m < 1 || m > 12) return 0;
  return static_cast<int>(static_cast<unsigned>((year{y} / month{static_cast<unsigned>(m)} / std::chrono::last).day()));
}

bool IsCalendarDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  return year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok();
}

bool PassesAgeLimit(const year_month_day& birth, const year_month_day& today, int years) {
  // The limit is 150 years whatever `years` asks for: a smaller number must
  // not turn away the numbers of people who are still alive. The dates
  // compare field by field, so 150 years after a 29 February (a day that
  // year may not have) needs no date of its own.
  (void)years;
  const year_month_day limit = birth + std::chrono::years{150};
  return !(limit < today);
}

std::string CheckIdNumberOn(std::string_view line, const year_month_day& today) {
  // Lengths and positions count the bytes of the line's 8-bit form, so that a
  // line gets the same verdict in GBK and in UTF-8, on every desktop; the
  // verdict is in the working code page, the document's.
  const Verdict verdict = Check(EightBitForm(line), today);
  return VerdictText(verdict);
}

IdCheckResult CheckIdNumbersText(std::string_view text, const year_month_day& today,
                                 const CommandProgress& progress) {
  IdCheckResult result;
  // First every line's verdict (a byte a line) and the size of the result,
  // then the result written at its size.
  ProgressMeter checking(progress, 2 * text.size());
  std::vector<Verdict> verdicts;
  const VerdictTexts texts;
  std::size_t added = 0;
  {
    LineWalker walker(text);
    TextLine line;
    while (walker.Next(line)) {
      checking.At(line.start);
      if (line.text.empty()) continue;
      result.written = true;
      const Verdict verdict = Check(EightBitForm(line.text), today);
      added += texts[verdict].size();
      verdicts.push_back(verdict);
    }
  }
  if (added == 0) return result;
  std::string out;
  out.reserve(text.size() + added + TextBuffer::SpareGap(text.size() + added));
  os::PrepareForWriting(out.data(), text.size() + added);  // written whole: its pages at once
  ProgressMeter writing(progress, 2 * text.size(), text.size());
  LineWalker walker(text);
  TextLine line;
  std::size_t next = 0;  // the verdict of the next non-empty line
  std::size_t copied = 0;
  while (walker.Next(line)) {
    writing.At(line.start);
    if (line.text.empty()) continue;
    const Verdict verdict = verdicts[next++];
    if (verdict == kValid) continue;
    const std::size_t end = line.start + line.text.size();
    out.append(text.substr(copied, end - copied)).append(texts[verdict]);
    copied = end;
  }
  out.append(text.substr(copied));
  writing.Finish();
  result.text = std::move(out);
  return result;
}

}  // namespace tessaline

std::string TStringFunction::CheckIdNumber(const std::string& s) {
  return tessaline::CheckIdNumberOn(s, tessaline::Today());
}
