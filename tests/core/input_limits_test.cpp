/*
 * Checks how long input is shortened for display: text is kept up to 200 characters and ten lines,
 * and a single "…" stands for whatever is cut. One table of cases runs under both GBK and UTF-8,
 * so the limits must count characters, not bytes. The code page is shared state that FromUtf8
 * converts into, so a test sets it before building its texts.
 */
#include "core/input_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codepage.h"
#include "core/rtl.h"

namespace tessaline {
namespace {

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;  // in UTF-8; "…" is the mark of a cut
};
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteTest : public testing::TestWithParam<std::tuple<QuoteCase, int>> {};

TEST_P(QuoteTest, CutsAtTheCharacterAndLineLimits) {
  const auto& [c, codePage] = GetParam();
  SetSystemCodePage(codePage);
  EXPECT_EQ(QuoteForMessage(FromUtf8(c.text)), FromUtf8(c.quoted));
}

const std::string k200 = Repeat("x", 200);
// 400 bytes in GBK and 600 in UTF-8, so a limit counted in bytes would cut it.
const std::string k200Chinese = Repeat("中", 200);
const std::string kTenLines = Repeat("1\r\n", 9) + "10";

// "a\rb\n" six times is twelve lines, so the cut falls after the fifth "b", the tenth line. Nine
// breaks plus 200 characters pass whole, because breaks count only towards the lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteTest,
    testing::Combine(
        testing::Values(QuoteCase{"Empty", "", ""},
                        QuoteCase{"Short", "'x' 中文", "'x' 中文"},
                        QuoteCase{"ExactlyTheCharacters", k200, k200},
                        QuoteCase{"OneCharacterMore", k200 + "y", k200 + "…"},
                        QuoteCase{"ChineseCountsOneEach", k200Chinese, k200Chinese},
                        QuoteCase{"ChineseCutWhole", k200Chinese + "文", k200Chinese + "…"},
                        QuoteCase{"ExactlyTheLines", kTenLines, kTenLines},
                        QuoteCase{"AFinalBreakStartsNoLine", kTenLines + "\r\n", kTenLines + "\r\n"},
                        QuoteCase{"OneLineMore", kTenLines + "\r\n11", kTenLines + "…"},
                        QuoteCase{"LoneBreaksEndLinesToo", Repeat("a\rb\n", 6), "a\rb\na\rb\na\rb\na\rb\na\rb…"},
                        QuoteCase{"BreaksAreNotCharacters", Repeat("\r\n", 9) + k200, Repeat("\r\n", 9) + k200},
                        QuoteCase{"AMegabyteOfLines", Repeat("123456\r\n", 1 << 17),
                                  Repeat("123456\r\n", 9) + "123456…"}),
        testing::Values(kCodePageGbk, kCodePageUtf8)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == kCodePageGbk ? "_Gbk" : "_Utf8");
    });

// The conversion error quotes its input as far as a message box shows it.
TEST(QuoteTest, ConversionErrorQuotesALongInputCut) {
  SetSystemCodePage(kCodePageGbk);
  // A million bytes, but three characters a line: ten lines hold 30, so the line limit cuts first.
  const std::string input = Repeat("12,\r\n", 200000);
  try {
    StrToInt64(input);
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'" + Repeat("12,\r\n", 9) + "12," + FromUtf8("…") + "' is not a valid integer value");
  }
}

TEST(PasteCutTest, NamesTheLimit) {
  SetSystemCodePage(kCodePageUtf8);
  EXPECT_EQ(PasteCutText(), "粘贴的内容过长，已截断为 65536 个字符。");
}

}  // namespace
}  // namespace tessaline
