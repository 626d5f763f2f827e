// The runtime's generator: its sequence from seed 0 and the bounds of Next.
#include "core/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using tessaline::RuntimeRandom;

// The first draws of an unseeded program, worked out by hand from
// seed := seed * 0x08088405 + 1 and (seed * 255) >> 32.
TEST(RuntimeRandom, SequenceFromSeedZero) {
  RuntimeRandom random;
  EXPECT_EQ(random.Seed(), 0u);
  std::vector<std::int32_t> draws;
  for (int i = 0; i < 9; ++i) draws.push_back(random.Next(255));
  EXPECT_EQ(draws, (std::vector<std::int32_t>{0, 8, 219, 51, 69, 171, 81, 41, 94}));
  for (int i = 9; i < 1000; ++i) random.Next(255);
  EXPECT_EQ(random.Seed(), 0x76F3B998u);
}

// The seed before the one that comes out as `next`: the multiplier is odd, so
// it has an inverse modulo 2^32 (found by Newton's iteration).
std::uint32_t SeedBefore(std::uint32_t next) {
  std::uint32_t inverse = RuntimeRandom::kMultiplier;
  for (int i = 0; i < 5; ++i) inverse *= 2u - RuntimeRandom::kMultiplier * inverse;
  return (next - 1u) * inverse;
}

struct BoundCase {
  const char* name;
  std::uint32_t nextSeed;  // the seed the draw works with
  std::int32_t range;
  std::int32_t expected;
};

class RuntimeRandomBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RuntimeRandomBounds, DrawStaysBelowTheRange) {
  const BoundCase& c = GetParam();
  RuntimeRandom random(SeedBefore(c.nextSeed));
  EXPECT_EQ(random.Next(c.range), c.expected);
  EXPECT_EQ(random.Seed(), c.nextSeed);
}

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeRandomBounds,
    ::testing::Values(BoundCase{"LargestSeedGives254", 0xFFFFFFFFu, 255, 254},
                      BoundCase{"SmallestSeedGives0", 0u, 255, 0},
                      BoundCase{"HalfwayGivesHalfTheRange", 0x80000000u, 255, 127},
                      BoundCase{"RangeOneIsAlwaysZero", 0xFFFFFFFFu, 1, 0},
                      BoundCase{"LargestRange", 0xFFFFFFFFu, kMaxInt, kMaxInt - 1},
                      BoundCase{"ZeroRangeGivesZero", 0xFFFFFFFFu, 0, 0},
                      BoundCase{"NegativeRangeGivesZero", 0xFFFFFFFFu, -5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Over many draws every channel value 0..254 comes, and 255 never.
TEST(RuntimeRandom, ColourChannelsCoverZeroTo254Only) {
  RuntimeRandom random;
  std::array<int, 256> seen{};
  for (int i = 0; i < 1'000'000; ++i) {
    std::int32_t value = random.Next(255);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 254);
    ++seen[static_cast<std::size_t>(value)];
  }
  for (int value = 0; value < 255; ++value) EXPECT_GT(seen[static_cast<std::size_t>(value)], 0) << value;
  EXPECT_EQ(seen[255], 0);
}

}  // namespace
