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
