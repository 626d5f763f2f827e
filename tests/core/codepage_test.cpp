#include "core/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/program_text.h"
#include "support/environment.h"

namespace tessaline {
namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// UTF-16 to UTF-8 written out here, independently of the code under test, to
// check that the direct bytes -> UTF-8 path agrees with bytes -> UTF-16.
std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Every property that must hold for any byte string in every code page.
void ExpectLossless(std::string_view bytes, int codePage) {
  SCOPED_TRACE("code page " + std::to_string(codePage) + ", bytes " + Hex(bytes));
  std::u16string wide = ToUtf16(bytes, codePage);
  ASSERT_EQ(FromUtf16(wide, codePage), bytes);
  std::string utf8 = ToUtf8(bytes, codePage);
  ASSERT_EQ(FromUtf8(utf8, codePage), bytes);
  ASSERT_EQ(utf8, Utf16ToUtf8(wide));
  const WorkingCodePageScope working(codePage);
  ASSERT_EQ(Utf16Length(bytes), wide.size());
}

class RoundTripTest : public testing::TestWithParam<int> {};

TEST_P(RoundTripTest, EveryOneByteSequence) {
  for (int b = 0; b < 256; ++b) {
    ExpectLossless(std::string(1, static_cast<char>(b)), GetParam());
  }
}

TEST_P(RoundTripTest, EveryTwoByteSequence) {
  for (int v = 0; v < 0x10000; ++v) {
    std::string bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    ExpectLossless(bytes, GetParam());
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Long strings go through the word-at-a-time paths that the short ones never
// reach; converting them whole must give what converting them character by
// character gives.
TEST_P(RoundTripTest, LongStringsAgreeWithCharacterByCharacterConversion) {
  const int codePage = GetParam();
  std::mt19937 random(7);
  std::string highBytes = "\x80\x81\x9E\x9F\xA1\xB0\xBF\xC2\xD6\xE4\xEF\xF0\xF4\xFE\xFF";
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::size_t length = 1 + random() % 300;
    for (std::size_t i = 0; i < length; ++i) {
      switch (random() % 4) {
        case 0: bytes += static_cast<char>(random() % 256); break;
        case 1: bytes += static_cast<char>(0x20 + random() % 0x60); break;
        default: bytes += highBytes[random() % highBytes.size()]; break;
      }
    }
    ExpectLossless(bytes, codePage);
    if (testing::Test::HasFatalFailure()) return;

    const WorkingCodePageScope working(codePage);
    std::u16string pieces;
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t len = CharLength(bytes, i, codePage);
      ASSERT_GE(len, 1u);
      ASSERT_LE(i + len, bytes.size());
      for (std::size_t k = i + 1; k < i + len; ++k) EXPECT_FALSE(IsCharBoundary(bytes, k)) << Hex(bytes) << " @" << k;
      EXPECT_TRUE(IsCharBoundary(bytes, i)) << Hex(bytes) << " @" << i;
      pieces += ToUtf16(std::string_view(bytes).substr(i, len), codePage);
      i += len;
    }
    ASSERT_EQ(ToUtf16(bytes, codePage), pieces) << Hex(bytes);
  }
}

TEST_P(RoundTripTest, ChineseTextOfEveryAlignment) {
  // A run of Chinese characters with ASCII and line breaks between them, shifted
  // by one byte at a time so that every word alignment is met.
  const int codePage = GetParam();
  std::string chinese = codePage == kCodePageGbk ? "\xD6\xD0\xCE\xC4\xB0\xA1\xA1\xA1\xD6\x61"
                                                 : "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80";
  std::string base;
  for (int i = 0; i < 6; ++i) base += chinese + chinese + "ab\r\n";
  for (std::size_t shift = 0; shift < 9; ++shift) {
    ExpectLossless(std::string(shift, 'x') + base, codePage);
    ExpectLossless(base + std::string(shift, 'x'), codePage);
  }
}

// DecodeChar reads one character where it stands: its length is
// CharLength's, its width and code point those of its conversion (the first
// unit's escape for a GBK pair without a mapping, which converts to two).
TEST_P(RoundTripTest, DecodeCharAgreesWithConversion) {
  const int codePage = GetParam();
  auto check = [codePage](const std::string& bytes) {
    const DecodedChar c = DecodeChar(bytes, 0, codePage);
    ASSERT_EQ(c.length, CharLength(bytes, 0, codePage)) << Hex(bytes);
    const std::u16string wide = ToUtf16(std::string_view(bytes).substr(0, c.length), codePage);
    ASSERT_EQ(c.units, wide.size()) << Hex(bytes);
    char32_t first = wide[0];
    if (first >= 0xD800 && first <= 0xDBFF) first = 0x10000 + ((first - 0xD800) << 10) + (wide[1] - 0xDC00);
    ASSERT_EQ(c.codePoint, first) << Hex(bytes);
  };
  for (int v = 0; v < 0x10000; ++v) {
    check(std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)});
    if (testing::Test::HasFatalFailure()) return;
  }
  for (const char* s : {"a", "\x80", "\xE4\xB8\xAD", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\x9E\x80",
                        "\xF0\x9F\x98", "\xED\xA0\x80"}) {
    check(s);
  }
  // The working code page is the default.
  const WorkingCodePageScope working(codePage);
  EXPECT_EQ(DecodeChar("\xD6\xD0", 0).length, codePage == kCodePageGbk ? 2u : 1u);
  EXPECT_EQ(DecodeChar("x\xD6\xD0", 1).codePoint, codePage == kCodePageGbk ? U'\u4E2D' : kEscapeBase + 0xD6);
}

// LineWidthCounter against Utf16Length line by line, on random texts with
// breaks (CR LF, LF, lone CR), long ASCII runs and every kind of character,
// fed whole and in two pieces split at every position.
TEST_P(RoundTripTest, LineWidthCounterAgreesWithUtf16LengthOfEachLine) {
  const int codePage = GetParam();
  const WorkingCodePageScope working(codePage);
  const std::vector<std::string> pieces = {
      "\r\n", "\n", "\r", "abcdefghijklmnopqrstuvwxyz0123456789", "x", "\xD6\xD0", "\x81", "\x81\x81",
      "\xFE\xFE", "\x80", "\xFF", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE2\x82", "\x9F", "\t",
      // Runs of Chinese longer than a block, pairs without a mapping (A1 40, D7 FA, AA A1), a lead
      // before an ASCII trail and before 0x80, 0xFF inside a run.
      "\xD5\xC5\xC8\xFD\xB1\xB1\xBE\xA9\xD6\xD0\xCE\xC4\xB0\xA1\xC4\xE3\xBA\xC3", "\xA1\x40", "\xD7\xFA",
      "\xAA\xA1", "\xB0" "a", "\xB0\x80", "\xB0\xFF\xB0", "'"};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t n = random() % 60; n > 0; --n) text += pieces[random() % pieces.size()];
    std::vector<int> want;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t lf = text.find('\n', start);
      const bool last = lf == std::string::npos;
      if (last) lf = text.size();
      std::size_t end = lf;
      if (!last && end > start && text[end - 1] == '\r') --end;
      want.push_back(static_cast<int>(Utf16Length(std::string_view(text).substr(start, end - start))));
      start = lf + 1;
    }
    for (std::size_t split = 0; split <= text.size(); ++split) {
      std::vector<int> got;
      LineWidthCounter counter(got);
      counter.Feed(std::string_view(text).substr(0, split));
      counter.Feed(std::string_view(text).substr(split));
      counter.Finish();
      ASSERT_EQ(got, want) << Hex(text) << " split at " << split;
    }
  }
}

// LineWidthCounter fed in small pieces, of one to five bytes: a character of
// up to four bytes then straddles several of them.
TEST_P(RoundTripTest, LineWidthCounterTakesPiecesOfAnySize) {
  SetSystemCodePage(GetParam());
  const std::vector<std::string> pieces = {"\r\n", "\n", "\r", "abc", "\xD6\xD0", "\x81", "\xE4\xB8\xAD",
                                           "\xF0\x9F\x98\x80", "\xE2\x82", "\x9F", "\xB0" "a", "\xFF"};
  std::mt19937 random(4);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t n = random() % 40; n > 0; --n) text += pieces[random() % pieces.size()];
    std::vector<int> want;
    {
      LineWidthCounter counter(want);
      counter.Feed(text);
      counter.Finish();
    }
    for (std::size_t size = 1; size <= 5; ++size) {
      std::vector<int> got;
      LineWidthCounter counter(got);
      for (std::size_t at = 0; at < text.size(); at += size) counter.Feed(std::string_view(text).substr(at, size));
      counter.Finish();
      ASSERT_EQ(got, want) << Hex(text) << " in pieces of " << size;
    }
  }
}

// LineWidthCounter against the width of each line counted one character at a
// time (DecodeChar) and converted (ToUtf16), on texts made to cross the 16-
// and 32-byte blocks of the count anywhere: long runs of lead-range bytes of
// every length, trails of each kind after them, pairs without a mapping, a
// lone lead before a break and at the end, ASCII runs longer than a block
// after them, shifted by 0..40 ASCII bytes and
// with a break moved over every offset; each fed whole and in two pieces split
// at every position.
TEST_P(RoundTripTest, LineWidthCounterAgreesWithACharacterAtATimeAcrossBlocks) {
  const int codePage = GetParam();
  const WorkingCodePageScope working(codePage);
  std::mt19937 random(936);
  const auto leadRun = [&](std::size_t length) {
    std::string run;
    for (std::size_t k = 0; k < length; ++k) run += static_cast<char>(0x81 + random() % 0x7E);
    return run;
  };
  const std::vector<std::string> pieces = {
      "\n", "\r\n", "\r", "\x81\n", "\xB0\r\n", "\xFE\r", "abc", "@", "~", "\x7F", "\x80", "\xFF", "\x40",
      "\xA1\x40", "\xD7\xFA", "\xD7\xFE", "\xAA\xA1", "\xF8\xA1", "\xFE\xFE", "\xA2\xA1", "\xA6\xF0", "\xE4\xB8\xAD",
      "\xF0\x9F\x98\x80", "\xD5\xC5\xC8\xFD", "'",
      // Whole ASCII blocks after a lead, starting with a trail and with a non-trail.
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "0123456789012345678901234567890123456789"};
  const auto widthsOf = [](std::string_view text) {
    std::vector<int> widths;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t lf = text.find('\n', start);
      const bool last = lf == std::string_view::npos;
      if (last) lf = text.size();
      std::size_t end = lf;
      if (!last && end > start && text[end - 1] == '\r') --end;
      const std::string_view line = text.substr(start, end - start);
      std::size_t units = 0;
      for (std::size_t at = 0; at < line.size();) {
        const DecodedChar c = DecodeChar(line, at);
        units += c.units;
        at += c.length;
      }
      EXPECT_EQ(units, ToUtf16(line).size()) << Hex(line);
      widths.push_back(static_cast<int>(units));
      start = lf + 1;
    }
    return widths;
  };
  const auto check = [&](const std::string& text) {
    const std::vector<int> want = widthsOf(text);
    {
      std::vector<int> got;
      LineWidthCounter counter(got);
      counter.Feed(text);
      counter.Finish();
      ASSERT_EQ(got, want) << Hex(text) << " whole";
    }
    for (std::size_t split = 0; split <= text.size(); ++split) {
      std::vector<int> got;
      LineWidthCounter counter(got);
      counter.Feed(std::string_view(text).substr(0, split));
      counter.Feed(std::string_view(text).substr(split));
      counter.Finish();
      ASSERT_EQ(got, want) << Hex(text) << " split at " << split;
    }
  };
  for (std::size_t shift = 0; shift <= 40; ++shift) {
    for (int round = 0; round < 12; ++round) {
      std::string text(shift, 'x');
      for (std::size_t n = 1 + random() % 12; n > 0; --n) {
        if (random() % 2 == 0) {
          text += leadRun(1 + random() % 70);
        } else {
          text += pieces[random() % pieces.size()];
        }
      }
      if (round % 3 == 0) text += "\xC4";  // a lone lead at the end
      check(text);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  // Each kind of pair and a lone lead at every offset of the first blocks,
  // after ASCII and after a run of leads.
  for (const char* pair : {"\xD7\xFA", "\xD7\xFE", "\xA1\x40", "\xAA\xA1", "\xF8\xA1", "\xFE\xFE", "\xA2\xA1",
                           "\xB0\x41", "\xB0\x80", "\xB0\xFF", "\xB0\x0A", "\xB0\x0D\x0A"}) {
    for (std::size_t shift = 0; shift <= 70; ++shift) {
      check(std::string(shift, 'x') + pair + std::string(40, 'y'));
      check(std::string(shift % 2, 'x') + std::string(shift, '\xC4') + pair + std::string(40, 'y'));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  const std::string base = leadRun(100);
  for (const char* lineBreak : {"\n", "\r\n"}) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      check(base.substr(0, at) + lineBreak + base.substr(at));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, RoundTripTest, testing::Values(kCodePageGbk, kCodePageUtf8, kCodePageRawBytes),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == kCodePageGbk    ? std::string("Gbk")
                                  : info.param == kCodePageUtf8 ? std::string("Utf8")
                                                                : std::string("RawBytes");
                         });

TEST(RoundTripUtf8Test, LongerSequences) {
  const std::vector<std::string> cases = {
      "\xE4\xB8\xAD",                  // 中
      "\xEF\xBF\xBF",                  // U+FFFF
      "\xEF\x9E\x80",                  // U+F780, the first escape code point
      "\xEF\x9F\xBF",                  // U+F7FF, the last one
      "\xEF\x9D\xBF",                  // U+F77F, just below the escape range
      "\xED\xA0\x80",                  // a surrogate
      "\xE0\x80\xAF",                  // overlong "/"
      "\xF0\x9F\x98\x80",              // U+1F600
      "\xF4\x8F\xBF\xBF",              // U+10FFFF
      "\xF4\x90\x80\x80",              // above U+10FFFF
      "\xF0\x80\x80\xAF",              // overlong
      "\xF0\x9F\x98",                  // cut short
      "\xE4\xB8\xAD\xE4",              // cut short after a whole character
      "\xEF\x9E\x80\xEF\x9E\x80\x41",  // escapes of escapes
  };
  for (const std::string& bytes : cases) {
    ExpectLossless(bytes, kCodePageUtf8);
    ExpectLossless(bytes, kCodePageGbk);
  }
}

// ---- decoding: what each sequence becomes --------------------------------------

struct DecodeCase {
  int codePage;
  std::string bytes;
  std::u16string wide;
  std::vector<std::size_t> charLengths;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.codePage << " [" << Hex(c.bytes) << "]"; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, UnitsAndCharacters) {
  const DecodeCase& c = GetParam();
  SetSystemCodePage(c.codePage);
  EXPECT_EQ(ToUtf16(c.bytes, c.codePage), c.wide);
  EXPECT_EQ(Utf16Length(c.bytes), c.wide.size());
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < c.bytes.size(); i += lengths.back()) lengths.push_back(CharLength(c.bytes, i));
  EXPECT_EQ(lengths, c.charLengths);
  std::size_t start = 0;
  for (std::size_t len : c.charLengths) {
    EXPECT_TRUE(IsCharBoundary(c.bytes, start));
    for (std::size_t k = 1; k < len; ++k) EXPECT_FALSE(IsCharBoundary(c.bytes, start + k)) << start + k;
    start += len;
  }
  EXPECT_TRUE(IsCharBoundary(c.bytes, c.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Gbk, DecodeTest,
    testing::Values(
        DecodeCase{kCodePageGbk, "", u"", {}},
        DecodeCase{kCodePageGbk, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587", {2, 2}},  // 中文
        DecodeCase{kCodePageGbk, "\x80", u"\u20AC", {1}},                       // the euro sign
        DecodeCase{kCodePageGbk, "\x81\x40", u"\u4E02", {2}},                   // the first pair
        // Trail bytes with a letter's code belong to their character.
        DecodeCase{kCodePageGbk, "\x81\x61" "a", u"\u4E64a", {2, 1}},
        DecodeCase{kCodePageGbk, "\x81\x41" "A", u"\u4E04A", {2, 1}},
        // A trail byte that is also a lead byte: 啊 then the ideographic space.
        DecodeCase{kCodePageGbk, "\xB0\xA1\xA1\xA1", u"\u554A\u3000", {2, 2}},
        DecodeCase{kCodePageGbk, "\xA1\xA1\xA1", u"\u3000\uF7A1", {2, 1}},
        DecodeCase{kCodePageGbk, "a\xA1\xA1\xA1\xA1" "b", u"a\u3000\u3000b", {1, 2, 2, 1}},
        // A lead byte without a trail byte is escaped alone.
        DecodeCase{kCodePageGbk, "\xB0", u"\uF7B0", {1}},
        DecodeCase{kCodePageGbk, "\xB0\x7F", u"\uF7B0\x7F", {1, 1}},
        DecodeCase{kCodePageGbk, "\xB0\x30\xB0\xA1", u"\uF7B0" "0\u554A", {1, 1, 2}},
        DecodeCase{kCodePageGbk, "\xB0\xFF", u"\uF7B0\uF7FF", {1, 1}},
        DecodeCase{kCodePageGbk, "\xFF\xB0\xA1", u"\uF7FF\u554A", {1, 2}},
        // The pairs without a character are private-use code points, as in
        // Windows: the three user-defined areas first, then the other empty
        // cells in byte order, one column each.
        DecodeCase{kCodePageGbk, "\xAA\xA1", u"\uE000", {2}},
        DecodeCase{kCodePageGbk, "\xAF\xFE", u"\uE233", {2}},
        DecodeCase{kCodePageGbk, "\xF8\xA1", u"\uE234", {2}},
        DecodeCase{kCodePageGbk, "\xFE\xFE", u"\uE4C5", {2}},
        DecodeCase{kCodePageGbk, "\xA1\x40", u"\uE4C6", {2}},
        DecodeCase{kCodePageGbk, "\xA7\xA0", u"\uE765", {2}},
        DecodeCase{kCodePageGbk, "\xA2\xAB", u"\uE766", {2}},
        DecodeCase{kCodePageGbk, "\xD7\xFA", u"\uE810", {2}},
        DecodeCase{kCodePageGbk, "\xFE\x50", u"\uE815", {2}},
        DecodeCase{kCodePageGbk, "\xFE\xA0", u"\uE864", {2}},
        DecodeCase{kCodePageGbk, "\xAA\xA1\xA1", u"\uE000\uF7A1", {2, 1}},
        DecodeCase{kCodePageGbk, "\xFE\x70z", u"\uE835z", {2, 1}}));

// Every GBK pair is one character of one unit; the 2,149 without a character
// of their own take U+E000..U+E864, each once, and encode back to their pair.
TEST(GbkPrivateUseTest, EveryPairIsOneUnitAndThePrivateUsePairsFillE000ToE864) {
  std::vector<int> seen(0x865, 0);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string wide = ToUtf16(pair, kCodePageGbk);
      ASSERT_EQ(wide.size(), 1u) << Hex(pair);
      if (wide[0] >= 0xE000 && wide[0] <= 0xF8FF) {
        ASSERT_LE(wide[0], 0xE864) << Hex(pair);
        ++seen[wide[0] - 0xE000];
        EXPECT_EQ(Hex(FromUtf16(wide, kCodePageGbk)), Hex(pair));
      }
    }
  }
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], 1) << "U+" << std::hex << 0xE000 + k;
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeTest,
    testing::Values(
        DecodeCase{kCodePageUtf8, "a\xC3\xA9", u"a\u00E9", {1, 2}},
        DecodeCase{kCodePageUtf8, "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587", {3, 3}},
        DecodeCase{kCodePageUtf8, "\xF0\x9F\x98\x80" "a", u"\U0001F600a", {4, 1}},  // two columns
        DecodeCase{kCodePageUtf8, "\xEF\x9E\x80", u"\uF7EF\uF79E\uF780", {1, 1, 1}},
        DecodeCase{kCodePageUtf8, "\xEF\x9D\xBF", u"\uF77F", {3}},
        DecodeCase{kCodePageUtf8, "\xC0\xAF", u"\uF7C0\uF7AF", {1, 1}},
        DecodeCase{kCodePageUtf8, "\xED\xA0\x80", u"\uF7ED\uF7A0\uF780", {1, 1, 1}},
        DecodeCase{kCodePageUtf8, "\xF4\x90\x80\x80", u"\uF7F4\uF790\uF780\uF780", {1, 1, 1, 1}},
        DecodeCase{kCodePageUtf8, "\xE4\xB8" "a", u"\uF7E4\uF7B8" "a", {1, 1, 1}},
        DecodeCase{kCodePageUtf8, "\x80\xE4\xB8\xAD", u"\uF780\u4E2D", {1, 3}},
        // GBK bytes read as UTF-8: every byte an escape.
        DecodeCase{kCodePageUtf8, "\xD6\xD0", u"\uF7D6\uF7D0", {1, 1}}));

// The whole table of code page 936, decoding and encoding, as one
// fingerprint: the Linux build (glibc's iconv and the private-use rule) and the
// Windows build (the system's own conversion, checked under Wine) must arrive
// at the same table, so the same figure is expected on both.
std::uint64_t Fnv1a(std::uint64_t hash, std::uint64_t value) {
  for (int k = 0; k < 4; ++k) {
    hash ^= (value >> (16 * k)) & 0xFFFF;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

TEST(GbkTableTest, TheSameTableOnEverySystem) {
  std::uint64_t decoded = 0xCBF29CE484222325ull;
  for (unsigned v = 0x80; v <= 0xFFFF; ++v) {
    std::string bytes = v < 0x100 ? std::string(1, static_cast<char>(v))
                                  : std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    if (v >= 0x100 && v < 0x8100) continue;
    for (char16_t u : ToUtf16(bytes, kCodePageGbk)) decoded = Fnv1a(decoded, u);
  }
  std::uint64_t encoded = 0xCBF29CE484222325ull;
  for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    for (unsigned char b : FromUtf16(std::u16string(1, static_cast<char16_t>(u)), kCodePageGbk)) {
      encoded = Fnv1a(encoded, b);
    }
  }
  EXPECT_EQ(decoded, 92347476922867079ull);
  EXPECT_EQ(encoded, 7601265756555316218ull);
}

// ---- encoding ---------------------------------------------------------------

struct EncodeCase {
  int codePage;
  std::u16string wide;
  std::string bytes;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, FromUtf16AndFromUtf8) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(Hex(FromUtf16(c.wide, c.codePage)), Hex(c.bytes));
  EXPECT_EQ(Hex(FromUtf8(Utf16ToUtf8(c.wide), c.codePage)), Hex(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    All, EncodeTest,
    testing::Values(
        EncodeCase{kCodePageGbk, u"a\u4E2D\u6587", "a\xD6\xD0\xCE\xC4"},
        EncodeCase{kCodePageGbk, u"\u20AC", "\x80"},
        EncodeCase{kCodePageGbk, u"\u3000", "\xA1\xA1"},
        EncodeCase{kCodePageGbk, u"\u0E01", "?"},       // Thai: not in GBK
        EncodeCase{kCodePageGbk, u"\U0001F600", "?"},   // outside the BMP: one '?'
        // One '?' per character GBK cannot hold: the bullet (GBK has only the
        // middle dot, which it shows much like it), and each of two emoji
        // (surrogate pairs).
        EncodeCase{kCodePageGbk, u"x\u2022\U0001F600\U0001F601y", "x???y"},
        EncodeCase{kCodePageGbk, u"\u00B7", "\xA1\xA4"},
        EncodeCase{kCodePageGbk, u"\uF7B0\uF7A1", "\xB0\xA1"},  // escapes give their bytes
        EncodeCase{kCodePageGbk, u"\uF77F", "?"},       // below the escape range
        EncodeCase{kCodePageUtf8, u"\u4E2D\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        EncodeCase{kCodePageUtf8, u"\uF780\uF7FF", "\x80\xFF"},
        EncodeCase{kCodePageUtf8, u"\uF77F", "\xEF\x9D\xBF"}));

TEST(EncodeTest, LoneSurrogatesAndBadUtf8BecomeQuestionMarks) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    EXPECT_EQ(FromUtf16(std::u16string(u"a") + char16_t(0xD800) + u"b", codePage), "a?b");
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xDC00)), codePage), "?");
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD83D)), codePage), "?");
    EXPECT_EQ(FromUtf8("a\xFF" "b\xC3", codePage), "a?b?");
    EXPECT_EQ(FromUtf8("\xED\xA0\x80", codePage), "???");
  }
}

TEST(ToUtf8Test, ValidUtf8IsCopiedUnchangedInTheUtf8CodePage) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line \xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \xF0\x9F\x98\x80\r\n";
  EXPECT_EQ(ToUtf8(text, kCodePageUtf8), text);
  EXPECT_EQ(FromUtf8(text, kCodePageUtf8), text);
}

TEST(SystemCodePageTest, SelectsOnlyKnownCodePagesAndConvertsWithIt) {
  SetSystemCodePage(kCodePageUtf8);
  EXPECT_EQ(SystemCodePage(), kCodePageUtf8);
  SetSystemCodePage(1252);
  EXPECT_EQ(SystemCodePage(), kCodePageUtf8);
  EXPECT_EQ(ToUtf16("\xE4\xB8\xAD"), u"\u4E2D");
  EXPECT_EQ(CharLength("\xE4\xB8\xAD", 0), 3u);
  SetSystemCodePage(kCodePageGbk);
  EXPECT_EQ(SystemCodePage(), kCodePageGbk);
  EXPECT_EQ(ToUtf16("\xD6\xD0"), u"\u4E2D");
  EXPECT_EQ(FromUtf16(u"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(ToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(FromUtf8("\xE4\xB8\xAD"), "\xD6\xD0");
  EXPECT_EQ(CharLength("\xD6\xD0", 0), 2u);
}

// ---- the code page a locale asks for ------------------------------------------

struct LocaleCase {
  const char* name;
  int codePage;
};

class LocaleNameTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNameTest, CodePage) {
  EXPECT_EQ(CodePageFromLocaleName(GetParam().name), GetParam().codePage) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(All, LocaleNameTest,
                         testing::Values(LocaleCase{"zh_CN.UTF-8", kCodePageUtf8},
                                         LocaleCase{"en_US.utf8", kCodePageUtf8},
                                         LocaleCase{"C.UTF-8", kCodePageUtf8},
                                         LocaleCase{"zh_CN.Utf-8@pinyin", kCodePageUtf8},
                                         LocaleCase{"zh_CN.GBK", kCodePageGbk},
                                         LocaleCase{"zh_CN.gb2312", kCodePageGbk},
                                         LocaleCase{"gb2312", kCodePageGbk},
                                         LocaleCase{"zh_CN.GB18030", kCodePageGbk},
                                         LocaleCase{"zh_CN.cp936", kCodePageGbk},
                                         LocaleCase{"C", kCodePageGbk},
                                         LocaleCase{"POSIX", kCodePageGbk},
                                         LocaleCase{"", kCodePageGbk},
                                         LocaleCase{"UTF-8", kCodePageGbk},  // no dot: no code set named
                                         LocaleCase{"en_US.ISO-8859-1", kCodePageGbk}));

// Sets the three locale variables for one test and restores them after it.
class LocaleEnvironmentTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      saved_.push_back(test_support::GetEnv(name));
      test_support::UnsetEnv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) test_support::SetEnv(kNames[i], *saved_[i]);
      else test_support::UnsetEnv(kNames[i]);
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironmentTest, TheFirstSetVariableDecides) {
  EXPECT_EQ(CodePageFromEnvironment(), kCodePageGbk);  // none set
  test_support::SetEnv("LANG", "zh_CN.UTF-8");
  EXPECT_EQ(CodePageFromEnvironment(), kCodePageUtf8);
  test_support::SetEnv("LC_CTYPE", "zh_CN.GBK");
  EXPECT_EQ(CodePageFromEnvironment(), kCodePageGbk);
  test_support::SetEnv("LC_ALL", "");  // empty counts as not set
  EXPECT_EQ(CodePageFromEnvironment(), kCodePageGbk);
  test_support::SetEnv("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(CodePageFromEnvironment(), kCodePageUtf8);
  test_support::SetEnv("LC_ALL", "C");
  EXPECT_EQ(CodePageFromEnvironment(), kCodePageGbk);
}

// ---- the working code page ----------------------------------------------------------

// The rules without a code page read the working code page: the innermost
// scope's, else the system's; each thread has its own, and the program's
// own texts (Cp) stay in the system code page inside any scope.
TEST(WorkingCodePageTest, ScopesNestPerThreadAndLeaveTheDesktopsTextsAlone) {
  SetSystemCodePage(kCodePageGbk);
  EXPECT_EQ(WorkingCodePage(), kCodePageGbk);
  {
    const WorkingCodePageScope utf8(kCodePageUtf8);
    EXPECT_EQ(WorkingCodePage(), kCodePageUtf8);
    EXPECT_EQ(SystemCodePage(), kCodePageGbk);
    EXPECT_EQ(CharLength("\xE4\xB8\xAD", 0), 3u);
    EXPECT_EQ(Utf16Length("\xE4\xB8\xAD"), 1u);
    EXPECT_EQ(FromUtf8("中"), "\xE4\xB8\xAD");
    EXPECT_EQ(Cp("中"), "\xD6\xD0");
    EXPECT_EQ(DocText("中"), "\xE4\xB8\xAD");
    EXPECT_EQ(DesktopToWorking("\xD6\xD0"), "\xE4\xB8\xAD");
    EXPECT_EQ(WorkingToDesktop("\xE4\xB8\xAD"), "\xD6\xD0");
    {
      const WorkingCodePageScope raw(kCodePageRawBytes);
      EXPECT_EQ(WorkingCodePage(), kCodePageRawBytes);
      EXPECT_EQ(CharLength("\xD6\xD0", 0), 1u);
      const WorkingCodePageScope unknown(1252);  // not a code page of ours: nothing changes
      EXPECT_EQ(WorkingCodePage(), kCodePageRawBytes);
    }
    EXPECT_EQ(WorkingCodePage(), kCodePageUtf8);
    int otherThread = 0;
    std::thread([&otherThread] { otherThread = WorkingCodePage(); }).join();
    EXPECT_EQ(otherThread, kCodePageGbk);  // a new thread starts in the system code page
  }
  EXPECT_EQ(WorkingCodePage(), kCodePageGbk);
  SetSystemCodePage(kCodePageUtf8);
  EXPECT_EQ(WorkingCodePage(), kCodePageUtf8);
  SetSystemCodePage(kCodePageRawBytes);  // the desktop is never raw bytes
  EXPECT_EQ(SystemCodePage(), kCodePageUtf8);
  SetSystemCodePage(kCodePageGbk);
}

// Raw bytes: every byte a character of one column, a byte of 0x80 and above
// shown as its escape; what enters it is encoded as GBK, '?' where GBK has
// nothing.
TEST(RawBytesTest, EveryByteIsACharacterAndWhatEntersIsGbk) {
  const std::string bytes = "a\xD6\xD0\xE4\xB8\xAD\x81\x41\xFF";
  EXPECT_EQ(Utf16Length(bytes, kCodePageRawBytes), bytes.size());
  for (std::size_t i = 0; i <= bytes.size(); ++i) EXPECT_TRUE(IsCharBoundary(bytes, i, kCodePageRawBytes));
  EXPECT_EQ(ToUtf16(bytes, kCodePageRawBytes),
            (std::u16string{u'a', 0xF7D6, 0xF7D0, 0xF7E4, 0xF7B8, 0xF7AD, 0xF781, u'A', 0xF7FF}));
  EXPECT_EQ(DecodeChar(bytes, 1, kCodePageRawBytes).codePoint, kEscapeBase + 0xD6);
  EXPECT_EQ(DecodeChar(bytes, 1, kCodePageRawBytes).length, 1u);
  EXPECT_EQ(FromUtf8("中©", kCodePageRawBytes), "\xD6\xD0?");
  EXPECT_EQ(FromUtf16(u"\u4E2D\uF7FF", kCodePageRawBytes), "\xD6\xD0\xFF");
  std::vector<int> widths;
  LineWidthCounter counter(widths, kCodePageRawBytes);
  counter.Feed(std::string(40, '\xD6') + "\r\n\xE4\xB8\xAD");
  counter.Finish();
  EXPECT_EQ(widths, (std::vector<int>{40, 3}));
}

// What a code page can hold, and text carried across: the same code page
// gives the text as it is; what the target lacks becomes '?'.
TEST(CrossingTest, CanHoldAndConvert) {
  EXPECT_TRUE(CanHold(u"abc\u4E2D\u20AC\uE000", kCodePageGbk));
  EXPECT_FALSE(CanHold(u"\u00A9", kCodePageGbk));                  // ©
  EXPECT_FALSE(CanHold(u"\U0001F600", kCodePageGbk));              // an emoji
  EXPECT_TRUE(CanHold(u"\u00A9\U0001F600", kCodePageUtf8));
  EXPECT_FALSE(CanHold(std::u16string(1, char16_t{0xD800}), kCodePageUtf8));  // a lone surrogate
  EXPECT_TRUE(CanHold(u"\u4E2D\uF7FF", kCodePageRawBytes));        // GBK's characters and the escapes
  EXPECT_FALSE(CanHold(u"\u00A9", kCodePageRawBytes));
  EXPECT_EQ(ConvertCodePage("\xD6\xD0x", kCodePageGbk, kCodePageUtf8), "\xE4\xB8\xADx");
  EXPECT_EQ(ConvertCodePage("\xC2\xA9\xE4\xB8\xAD", kCodePageUtf8, kCodePageGbk), "?\xD6\xD0");
  EXPECT_EQ(ConvertCodePage("\xFF\xD6", kCodePageGbk, kCodePageGbk), "\xFF\xD6");
}

// GBK validity, counted sixteen bytes at a time, against its definition:
// every byte decodes to a character (no escape), on random texts of Chinese,
// symbol rows that may lack a mapping, lone leads, leads before non-trails,
// 0x80 and 0xFF, shifted over every block offset.
TEST(GbkValidityTest, AgreesWithTheDecodingAtEveryOffset) {
  const std::vector<std::string> pieces = {"ab", "\xD6\xD0", "\xB0\xA1\xCE\xC4", "\x81\x41", "\xA1\xA1", "\xA1\x40",
                                           "\xD7\xFA", "\xAA\xA1", "\xFE\xFE", "\x80", "\xFF", "\xD6", "\xD6\x7F",
                                           "\xD6\x20", "0123456789abcdef", "\r\n"};
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 17, 'x');
    for (std::size_t k = random() % 24; k > 0; --k) text += pieces[random() % pieces.size()];
    const std::u16string wide = ToUtf16(text, kCodePageGbk);
    const bool valid = std::none_of(wide.begin(), wide.end(), [](char16_t u) { return IsEscapeCodePoint(u); });
    ASSERT_EQ(IsValidGbkText(text), valid) << Hex(text);
  }
}

// ---- the 8-bit form ------------------------------------------------------------------

struct EightBitCase {
  const char* name;
  int codePage;
  std::string text;
  std::string form;
};

void PrintTo(const EightBitCase& c, std::ostream* os) { *os << c.name; }

class EightBitFormTest : public testing::TestWithParam<EightBitCase> {};

// GBK's bytes for what GBK holds; for what it lacks two bytes for a wide
// character, one for a narrow one; GBK and raw bytes are their own form.
TEST_P(EightBitFormTest, GbkBytesOrAStandInOfTheSameSize) {
  const EightBitCase& c = GetParam();
  EXPECT_EQ(Hex(EightBitForm(c.text, c.codePage)), Hex(c.form));
  EXPECT_EQ(EightBitLength(c.text, c.codePage), c.form.size());
  const WorkingCodePageScope working(c.codePage);
  EXPECT_EQ(Hex(EightBitForm(c.text)), Hex(c.form));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitFormTest,
    testing::Values(
        EightBitCase{"Utf8Chinese", kCodePageUtf8, "a\xE4\xB8\xAD\xE2\x82\xAC", "a\xD6\xD0\x80"},  // 中, €
        EightBitCase{"Utf8CopyrightIsNarrow", kCodePageUtf8, "\xC2\xA9x", "\x80x"},
        EightBitCase{"Utf8BulletIsNarrow", kCodePageUtf8, "\xE2\x80\xA2", "\x80"},
        EightBitCase{"Utf8HangulIsWide", kCodePageUtf8, "\xED\x95\x9C", "\xA1\xF5"},
        EightBitCase{"Utf8EmojiIsWide", kCodePageUtf8, "\xF0\x9F\x98\x80", "\xA1\xF5"},
        EightBitCase{"Utf8IdeographGbkLacks", kCodePageUtf8, "\xF0\xA0\x80\x80", "\xA1\xF5"},  // U+20000
        EightBitCase{"Utf8StrayByte", kCodePageUtf8, "\xFF" "1", "\x80" "1"},
        EightBitCase{"Utf8LongAscii", kCodePageUtf8, std::string(40, '7') + "\xE4\xB8\xAD",
                     std::string(40, '7') + "\xD6\xD0"},
        EightBitCase{"GbkIsItself", kCodePageGbk, "\xD6\xD0\x81\x41\xFF", "\xD6\xD0\x81\x41\xFF"},
        EightBitCase{"RawIsItself", kCodePageRawBytes, "\xE4\xB8\xAD\xFF", "\xE4\xB8\xAD\xFF"}),
    [](const testing::TestParamInfo<EightBitCase>& info) { return std::string(info.param.name); });

TEST(EastAsianWidthTest, WideAndFullwidthRanges) {
  for (const char32_t wide : {U'\u1100', U'\u3000', U'\u4E2D', U'\uAC00', U'\uD7A3', U'\uFF01', U'\uFF5E',
                              U'\U0001F600', U'\U00020000', U'\U0003FFFD'}) {
    EXPECT_TRUE(IsEastAsianWide(wide)) << std::hex << static_cast<unsigned>(wide);
  }
  for (const char32_t narrow : {U'A', U'\u00A9', U'\u2022', U'\u20AC', U'\uFF61', U'\uFFE8', U'\U0001F1E6',
                                U'\U00040000', U'\U0010FFFF'}) {
    EXPECT_FALSE(IsEastAsianWide(narrow)) << std::hex << static_cast<unsigned>(narrow);
  }
}

}  // namespace
}  // namespace tessaline
