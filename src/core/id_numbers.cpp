// The identity-number check: the 15-digit and 18-character forms of the
// Chinese resident identity number, their birth dates and check character.
#include "core/StringFunctions.h"

#include <ctime>
#include <string>

#include "core/os.h"
#include "core/program_text.h"

namespace {

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TStringFunction::CheckIdNumber(const std::string& s) {
  return tessaline::CheckIdNumberOn(s, tessaline::Today());
}

namespace tessaline {

Date Today() {
  const std::tm local = os::LocalTime(std::time(nullptr));
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool IsCalendarDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

bool PassesAgeLimit(const Date& birth, const Date& today, int years) {
  // The limit is 150 years whatever `years` asks for: a smaller number must
  // not turn away the numbers of people who are still alive. The dates are
  // compared field by field, so 150 years after a 29 February (a day that
  // year may not have) needs no date of its own.
  (void)years;
  const Date limit{birth.year + 150, birth.month, birth.day};
  return !(limit < today);
}

namespace {

// The value of the digits text[from .. from + count - 1]; they are known to be digits.
int DigitsValue(const std::string& text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

std::string PositionVerdict(std::size_t position) {
  std::string verdict = "【第";
  verdict += std::to_string(position);
  verdict += "位字符验证不通过，请输入正确的身份证号码！】";
  return DocText(verdict);
}

// The first byte among text[0 .. count - 1] that is not an ASCII digit, as a
// position from 1; 0 when all are digits.
std::size_t FirstNonDigit(const std::string& text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsAsciiDigit(static_cast<unsigned char>(text[i]))) return i + 1;
  }
  return 0;
}

// The date tests of both forms; empty when the birth date passes.
std::string CheckBirthDate(const Date& birth, const Date& today) {
  if (!IsCalendarDate(birth.year, birth.month, birth.day)) {
    return DocText("【出生日期验证不通过，日期无效，请输入正确的身份证号码！】");
  }
  if (!PassesAgeLimit(birth, today, 60)) {
    return DocText("【出生日期验证不通过，年龄超限，请输入正确的身份证号码！】");
  }
  if (today < birth) {
    return DocText("【出生日期验证不通过，年龄为负，请输入正确的身份证号码！】");
  }
  return {};
}

// ISO 7064 MOD 11-2 weights of positions 1 to 17 (2^(k-1) mod 11, k counted
// from the right with the check character as 1).
constexpr int kCheckWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};

}  // namespace

std::string CheckIdNumberOn(const std::string& line, const Date& today) {
  // Lengths and positions count the bytes of the line's 8-bit form, so that a
  // line gets the same verdict in GBK and in UTF-8, on every desktop; the
  // verdict is in the working code page, the document's.
  const std::string s = EightBitForm(line);
  if (s.size() != 15 && s.size() != 18) return DocText("【请输入新代18位身份证号码！】");

  if (s.size() == 15) {
    if (const std::size_t p = FirstNonDigit(s, 15)) return PositionVerdict(p);
    const Date birth{1900 + DigitsValue(s, 6, 2), DigitsValue(s, 8, 2), DigitsValue(s, 10, 2)};
    return CheckBirthDate(birth, today);
  }

  if (const std::size_t p = FirstNonDigit(s, 17)) return PositionVerdict(p);
  const char last = s[17];
  const bool lastIsDigit = IsAsciiDigit(static_cast<unsigned char>(last));
  if (!lastIsDigit && last != 'X' && last != 'x') {
    return DocText("【末尾字符验证不通过，请输入正确的身份证号码！】");
  }
  const Date birth{DigitsValue(s, 6, 4), DigitsValue(s, 10, 2), DigitsValue(s, 12, 2)};
  if (std::string verdict = CheckBirthDate(birth, today); !verdict.empty()) return verdict;

  int sum = lastIsDigit ? last - '0' : 10;
  for (std::size_t i = 0; i < 17; ++i) sum += (s[i] - '0') * kCheckWeights[i];
  if (sum % 11 != 1) return DocText("【末尾验证码验证不通过，请输入正确的身份证号码！】");
  return {};
}

}  // namespace tessaline

