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

// Every byte value at every offset of runs up to 40 bytes, against a walk
// one byte at a time.
TEST(GbkLeadRunBefore, StopsAtTheLastByteOutsideTheLeadRange) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string run(size, '\xB0');
    EXPECT_EQ(tessaline::GbkLeadRunBefore(reinterpret_cast<const unsigned char*>(run.data()), size), size);
    for (std::size_t at = 0; at < size; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text = run;
        text[at] = static_cast<char>(b);
        const bool lead = b >= 0x81 && b <= 0xFE;
        const std::size_t want = lead ? size : size - 1 - at;
        ASSERT_EQ(tessaline::GbkLeadRunBefore(reinterpret_cast<const unsigned char*>(text.data()), size), want)
            << "size " << size << ", byte " << b << " at " << at;
      }
    }
  }
}

TEST(AllAtMost32, EveryByteValueAtEveryOffset) {
  for (std::size_t size = 0; size <= 24; ++size) {
    const std::string blank(size, ' ');
    EXPECT_TRUE(tessaline::AllAtMost32(blank));
    for (std::size_t at = 0; at < size; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text = blank;
        text[at] = static_cast<char>(b);
        if (at > 0) text[at - 1] = '\x20';  // the largest blank, next to it
        ASSERT_EQ(tessaline::AllAtMost32(text), b <= 32) << "size " << size << ", byte " << b << " at " << at;
      }
    }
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
