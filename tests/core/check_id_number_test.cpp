// The identity-number check: every verdict, in the order of its tests, in GBK
// and in UTF-8 (the verdict is text of the system code page).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/StringFunctions.h"
#include "core/codepage.h"

namespace {

using tessaline::CheckIdNumberOn;

// A calendar date as the cases write it: three numbers.
struct Date {
  int year = 1;
  int month = 1;
  int day = 1;
  operator std::chrono::year_month_day() const {
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}};
  }
  bool operator==(const Date&) const = default;
};

Date FromCalendar(const std::chrono::year_month_day& d) {
  return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
          static_cast<int>(static_cast<unsigned>(d.day()))};
}

const char* const kLength = "【请输入新代18位身份证号码！】";
const char* const kLastChar = "【末尾字符验证不通过，请输入正确的身份证号码！】";
const char* const kInvalidDate = "【出生日期验证不通过，日期无效，请输入正确的身份证号码！】";
const char* const kAgeLimit = "【出生日期验证不通过，年龄超限，请输入正确的身份证号码！】";
const char* const kNegativeAge = "【出生日期验证不通过，年龄为负，请输入正确的身份证号码！】";
const char* const kCheckCode = "【末尾验证码验证不通过，请输入正确的身份证号码！】";

std::string Position(int p) {
  return "【第" + std::to_string(p) + "位字符验证不通过，请输入正确的身份证号码！】";
}

// The check character of 17 digits by ISO 7064 MOD 11-2, from its definition:
// positions counted from the right with the check character as number 1, the
// weight of number k is 2^(k-1) mod 11, and the weighted sum of all 18 values
// leaves the remainder 1 on division by 11.
char CheckCharacter(const std::string& digits17) {
  int sum = 0;
  for (int i = 0; i < 17; ++i) {
    const int k = 18 - i;  // position i + 1 from the left
    int weight = 1;
    for (int e = 0; e < k - 1; ++e) weight = weight * 2 % 11;
    sum += (digits17[static_cast<std::size_t>(i)] - '0') * weight;
  }
  const int value = ((1 - sum) % 11 + 11) % 11;
  return value == 10 ? 'X' : static_cast<char>('0' + value);
}

// An 18-character number of the address 110105, the birth date `yyyymmdd`
// and the sequence `seq`, with its right check character.
std::string Id18(const std::string& yyyymmdd, const std::string& seq = "123") {
  const std::string digits = "110105" + yyyymmdd + seq;
  return digits + CheckCharacter(digits);
}

std::string WithLast(std::string id, char last) {
  id.back() = last;
  return id;
}

// A different wrong check character for the number.
std::string WrongCheck(const std::string& id) { return WithLast(id, id.back() == '0' ? '1' : '0'); }

std::string Id15(const std::string& yymmdd) { return "110105" + yymmdd + "123"; }

// `value` in `width` decimal digits with leading zeros (value >= 0).
std::string Digits(int value, std::size_t width) {
  std::string text = std::to_string(value);
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

std::string DateText(const Date& d) { return Digits(d.year, 4) + Digits(d.month, 2) + Digits(d.day, 2); }

Date NextDay(const Date& d) {
  if (d.day < tessaline::DaysInMonth(d.year, d.month)) return {d.year, d.month, d.day + 1};
  if (d.month < 12) return {d.year, d.month + 1, 1};
  return {d.year + 1, 1, 1};
}

class CheckIdNumberTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { tessaline::SetSystemCodePage(GetParam()); }
  // A verdict (UTF-8 here) as the check returns it, in the system code page.
  static std::string Verdict(const std::string& utf8) { return tessaline::FromUtf8(utf8); }
};

struct Case {
  const char* name;
  std::string number;   // bytes of the code page
  Date today;
  std::string verdict;  // UTF-8; empty for a valid number
};

const Date kToday{2024, 6, 15};

TEST_P(CheckIdNumberTest, VerdictsInTheOrderOfTheTests) {
  const std::string chinese = tessaline::FromUtf8("中");
  const std::string fullWidthOne = tessaline::FromUtf8("１");
  // Lengths and positions count the 8-bit form, GBK's bytes, under both code
  // pages: a Chinese character is two, whether the text holds it in two bytes or three.
  std::string sixChinese;
  for (int i = 0; i < 6; ++i) sixChinese += chinese;
  std::string nineChinese;
  for (int i = 0; i < 9; ++i) nineChinese += chinese;
  const std::string valid = Id18("19900101");

  const std::vector<Case> cases = {
      // length
      {"empty", "", kToday, kLength},
      {"17 digits", "11010519900101123", kToday, kLength},
      {"19 digits", valid + "1", kToday, kLength},
      {"a valid number and a blank", valid + " ", kToday, kLength},
      {"16 digits", "1101051990010112", kToday, kLength},
      {"14 blanks", std::string(14, ' '), kToday, kLength},
      {"six Chinese characters: 12 bytes (18 of UTF-8)", sixChinese, kToday, kLength},
      // position verdicts, counted in bytes
      {"15 digits and three blanks", Id15("900101") + "   ", kToday, Position(16)},
      {"a letter at position 3", "11a105900101123", kToday, Position(3)},
      {"a letter at 3 before an impossible date", "11a105" "19901340" "123" "4", kToday, Position(3)},
      {"nine Chinese characters: 18 bytes (27 of UTF-8)", nineChinese, kToday, Position(1)},
      {"a Chinese character after two digits", "11" + chinese + std::string(14, '1'), kToday, Position(3)},
      {"a full-width digit", "1101" + fullWidthOne + std::string(12, '1'), kToday, Position(5)},
      {"15 blanks", std::string(15, ' '), kToday, Position(1)},
      {"18 blanks", std::string(18, ' '), kToday, Position(1)},
      {"position 17", "1101051990010112X1", kToday, Position(17)},
      // the last character, before the date
      {"17 digits and a blank", "11010519900101123 ", kToday, kLastChar},
      {"last character Y", WithLast(valid, 'Y'), kToday, kLastChar},
      {"last character Chinese byte", WithLast(valid, '\xB0'), kToday, kLastChar},
      {"bad last character before an impossible date", WithLast(Id18("19900230"), 'Z'), kToday, kLastChar},
      // calendar date, before the check code
      {"30 February 1990", Id18("19900230"), kToday, kInvalidDate},
      {"30 February 1990, wrong check", WrongCheck(Id18("19900230")), kToday, kInvalidDate},
      {"year 0000", Id18("00000101"), kToday, kInvalidDate},
      {"month 13", Id18("19901301"), kToday, kInvalidDate},
      {"month 00", Id18("19900001"), kToday, kInvalidDate},
      {"day 00", Id18("19900100"), kToday, kInvalidDate},
      {"31 April", Id18("19990431"), kToday, kInvalidDate},
      {"29 February 1900", Id18("19000229"), kToday, kInvalidDate},
      {"15 digits: 29 February 1900", Id15("000229"), kToday, kInvalidDate},
      {"15 digits: 32 January", Id15("900132"), kToday, kInvalidDate},
      {"invalid date in the future", Id18("20991301"), kToday, kInvalidDate},
      // valid dates
      {"29 February 2000", Id18("20000229"), kToday, ""},
      {"15 digits: 1 January 1990", Id15("900101"), kToday, ""},
      {"15 digits: 29 February 1996", Id15("960229"), kToday, ""},
      // the age limit: more than 150 years fails, before the test against today
      {"exactly 150 years", Id18("18740615"), kToday, ""},
      {"150 years and a day", Id18("18740614"), kToday, kAgeLimit},
      {"150 years and a day, wrong check", WrongCheck(Id18("18740614")), kToday, kAgeLimit},
      {"year 0001", Id18("00010101"), kToday, kAgeLimit},
      {"61 years: the 60 does not narrow the limit", Id18("19630101"), kToday, ""},
      {"today 29 Feb, born 28 Feb 150 years before", Id18("18740228"), {2024, 2, 29}, kAgeLimit},
      {"today 29 Feb, born 1 March 150 years before", Id18("18740301"), {2024, 2, 29}, ""},
      {"born 29 Feb, today 28 Feb 150 years on", Id18("18760229"), {2026, 2, 28}, ""},
      {"born 29 Feb, today 1 March 150 years on", Id18("18760229"), {2026, 3, 1}, kAgeLimit},
      {"15 digits: over 150 years", Id15("091231"), {2060, 1, 1}, kAgeLimit},
      {"15 digits: exactly 150 years", Id15("100101"), {2060, 1, 1}, ""},
      // the test against today
      {"born today", Id18(DateText(kToday)), kToday, ""},
      {"born tomorrow", Id18("20240616"), kToday, kNegativeAge},
      {"born tomorrow, wrong check", WrongCheck(Id18("20240616")), kToday, kNegativeAge},
      {"born 9999-12-31", Id18("99991231"), kToday, kNegativeAge},
      {"15 digits: born after today", Id15("900102"), {1990, 1, 1}, kNegativeAge},
      {"15 digits: born today", Id15("900101"), {1990, 1, 1}, ""},
      // the check code
      {"valid", valid, kToday, ""},
      {"wrong check character", WrongCheck(valid), kToday, kCheckCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.number);
    EXPECT_EQ(CheckIdNumberOn(c.number, c.today), c.verdict.empty() ? "" : Verdict(c.verdict));
  }
}

// Exactly one check character of the eleven passes for a number; "x" stands
// for "X".
TEST_P(CheckIdNumberTest, CheckCharacters) {
  std::string numberWithX;
  for (int seq = 0; seq < 1000 && numberWithX.empty(); ++seq) {
    const std::string id = Id18("19851107", Digits(seq, 3));
    if (id.back() == 'X') numberWithX = id;
  }
  ASSERT_FALSE(numberWithX.empty());
  EXPECT_EQ(CheckIdNumberOn(numberWithX, kToday), "");
  EXPECT_EQ(CheckIdNumberOn(WithLast(numberWithX, 'x'), kToday), "");

  for (const std::string& id : {Id18("19900101"), Id18("20000229", "007"), numberWithX}) {
    SCOPED_TRACE(id);
    int passing = 0;
    for (const char last : std::string("0123456789X")) {
      const std::string verdict = CheckIdNumberOn(WithLast(id, last), kToday);
      if (verdict.empty()) {
        ++passing;
        EXPECT_EQ(last, id.back());
      } else {
        EXPECT_EQ(verdict, Verdict(kCheckCode));
      }
    }
    EXPECT_EQ(passing, 1);
  }
}

// CheckIdNumber runs against the local clock's today.
TEST_P(CheckIdNumberTest, TheRealClock) {
  Date today = FromCalendar(tessaline::Today());
  std::string bornToday, bornTomorrow;
  do {  // taken again should the day change in between
    today = FromCalendar(tessaline::Today());
    bornToday = StringFunction->CheckIdNumber(Id18(DateText(today)));
    bornTomorrow = StringFunction->CheckIdNumber(Id18(DateText(NextDay(today))));
  } while (today != FromCalendar(tessaline::Today()));
  EXPECT_TRUE(tessaline::IsCalendarDate(today.year, today.month, today.day));
  EXPECT_EQ(bornToday, "");
  EXPECT_EQ(bornTomorrow, Verdict(kNegativeAge));
}

INSTANTIATE_TEST_SUITE_P(CodePages, CheckIdNumberTest, testing::Values(936, 65001),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == tessaline::kCodePageGbk ? std::string("Gbk") : std::string("Utf8");
                         });

// The verdict is text of the system code page: in GBK its bytes are GBK.
TEST(CheckIdNumberEncodingTest, GbkVerdictIsGbk) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  const std::string verdict = CheckIdNumberOn("1", kToday);
  EXPECT_EQ(tessaline::ToUtf8(verdict, tessaline::kCodePageGbk), kLength);
  EXPECT_NE(verdict, kLength);
}

TEST(CalendarTest, DaysInMonthAndCalendarDates) {
  struct DaysCase {
    int year, month, days;
  };
  for (const DaysCase& c : std::vector<DaysCase>{{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28},
                                                 {2023, 1, 31}, {2023, 4, 30}, {2023, 12, 31}, {2023, 0, 0},
                                                 {2023, 13, 0}}) {
    EXPECT_EQ(tessaline::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
  struct DateCase {
    int year, month, day;
    bool valid;
  };
  for (const DateCase& c : std::vector<DateCase>{{1, 1, 1, true},
                                                 {9999, 12, 31, true},
                                                 {0, 1, 1, false},
                                                 {10000, 1, 1, false},
                                                 {2000, 2, 29, true},
                                                 {2100, 2, 29, false},
                                                 {2023, 6, 0, false},
                                                 {2023, 6, 31, false}}) {
    EXPECT_EQ(tessaline::IsCalendarDate(c.year, c.month, c.day), c.valid) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
