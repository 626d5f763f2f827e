// The runtime's pseudo-random generator: a 32-bit linear congruential
// generator that starts from seed 0 and that the program never seeds, so every
// start draws the same sequence.
//
//   seed := seed * 0x08088405 + 1   (modulo 2^32)
//   Random(n) = (seed * n) >> 32    (the 64-bit product of the new seed and n)
//
// Random(n) for n >= 1 lies in 0 .. n - 1. No Qt, no global state besides
// the one instance below.
#pragma once

#include <cstdint>

namespace tessaline {

class RuntimeRandom {
 public:
  static constexpr std::uint32_t kMultiplier = 0x08088405u;

  constexpr explicit RuntimeRandom(std::uint32_t seed = 0) : seed_(seed) {}

  constexpr std::uint32_t Seed() const { return seed_; }
  constexpr void SetSeed(std::uint32_t seed) { seed_ = seed; }

  // Advances the seed and answers a number from 0 to range - 1; a range
  // below 1 gives 0 (the seed advances all the same).
  constexpr std::int32_t Next(std::int32_t range) {
    seed_ = seed_ * kMultiplier + 1u;
    if (range < 1) return 0;
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(seed_) * static_cast<std::uint32_t>(range)) >> 32);
  }

 private:
  std::uint32_t seed_;
};

// The program's one generator (seed 0 at start).
RuntimeRandom& GlobalRandom();
// A number from 0 to range - 1 from the program's generator.
inline std::int32_t Random(std::int32_t range) { return GlobalRandom().Next(range); }

}  // namespace tessaline
