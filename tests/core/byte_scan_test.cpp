// The shared byte scans: the ASCII run stops at the first byte of 0x80 and
// above wherever it stands in or across the 8-byte words; the bit count of a
// block mask agrees with std::popcount on every 16-bit mask.
#include "core/byte_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "core/codepage.h"

namespace {

using tessaline::AllAscii;
using tessaline::AsciiRun;
using tessaline::BitCount16;

TEST(AsciiRun, StopsAtTheFirstHighByteAtEveryOffset) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string ascii(size, 'a');
    EXPECT_EQ(AsciiRun(ascii), size);
    EXPECT_TRUE(AllAscii(ascii));
    for (std::size_t at = 0; at < size; ++at) {
      for (const char high : {'\x80', '\xFF'}) {
        std::string text = ascii;
        text[at] = high;
        if (at + 1 < size) text[size - 1] = '\xC0';  // a later high byte changes nothing
        EXPECT_EQ(AsciiRun(text), at) << "size " << size << ", at " << at;
        EXPECT_FALSE(AllAscii(text));
      }
    }
  }
}

TEST(AsciiRun, CountsFromAnUnalignedStart) {
  const std::string text = "xxxxxxxxxxxxxxxxxxxxxxxx\x81";
  for (std::size_t from = 0; from < text.size(); ++from) {
    EXPECT_EQ(AsciiRun(std::string_view(text).substr(from)), text.size() - 1 - from);
  }
}

TEST(BitCount16, AgreesWithPopcountOnEveryMask) {
  for (unsigned mask = 0; mask <= 0xFFFFu; ++mask) {
    ASSERT_EQ(BitCount16(mask), static_cast<std::size_t>(std::popcount(mask))) << mask;
  }
  EXPECT_EQ(BitCount16(0x1FFFFu), 16u);  // bits above the block's 16 do not count
}

TEST(IsEscapeCodePoint, TheRangeOfTheEscapedBytes) {
  EXPECT_FALSE(tessaline::IsEscapeCodePoint(tessaline::kEscapeBase + 0x7F));
  EXPECT_TRUE(tessaline::IsEscapeCodePoint(tessaline::kEscapeBase + 0x80));
  EXPECT_TRUE(tessaline::IsEscapeCodePoint(tessaline::kEscapeBase + 0xFF));
  EXPECT_FALSE(tessaline::IsEscapeCodePoint(tessaline::kEscapeBase + 0x100));
}

}  // namespace
