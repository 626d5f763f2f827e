// Small scans over bytes that the text walks of the core and the memo views
// share: the ASCII run at the start of a text, and the set bits of a 16-byte
// block's mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessaline {

// The number of leading bytes of p[0..n) below 0x80, checked a word at a time.
inline std::size_t AsciiRun(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

inline std::size_t AsciiRun(std::string_view text) {
  return AsciiRun(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Every byte below 0x80 (an empty text too).
inline bool AllAscii(std::string_view text) { return AsciiRun(text) == text.size(); }

// The number of trailing bytes of p[0..n) in the GBK lead range 0x81..0xFE,
// eight at a time: a word qualifies when every byte has its top bit set and
// none is 0x80 or 0xFF. Finds a character boundary before a position in a
// long run of Chinese text without a byte-by-byte walk.
inline std::size_t GbkLeadRunBefore(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t k01 = 0x0101010101010101ull;
  constexpr std::uint64_t k80 = 0x8080808080808080ull;
  const auto hasZeroByte = [](std::uint64_t v) { return ((v - k01) & ~v & k80) != 0; };
  std::size_t i = n;
  while (i >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i - 8, 8);
    if ((w & k80) != k80 || hasZeroByte(w ^ k80) || hasZeroByte(~w)) break;
    i -= 8;
  }
  while (i > 0 && p[i - 1] >= 0x81 && p[i - 1] <= 0xFE) --i;
  return n - i;
}

// True when every byte of text is of code 0..32 (blanks and control codes),
// eight at a time: a byte of 33..127 carries into its top bit when 0x5F is
// added, a byte of 128 and above has it set (a carry into the next byte only
// comes from such a byte).
inline bool AllAtMost32(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (((w + 0x5F5F5F5F5F5F5F5Full) | w) & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i) {
    if (p[i] > 32) return false;
  }
  return true;
}

// The set bits of a 16-bit mask (a block's movemask), in a few register
// operations: std::popcount becomes a library call on x86-64 without the
// POPCNT instruction, which costs more than the classing of the block.
constexpr std::size_t BitCount16(unsigned x) {
  x &= 0xFFFFu;
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return static_cast<std::size_t>((x + (x >> 8)) & 0x1Fu);
}

}  // namespace tessaline
