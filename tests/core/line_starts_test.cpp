// The line index against a plain vector of 64-bit starts, on documents of
// many gigabytes described by their line starts alone (no bytes are held):
// edits anywhere, breaks coming and going, lines of 4 GiB and more, starts
// on both sides of every multiple of 2^32.
#include "core/line_starts.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using Starts = std::vector<std::uint64_t>;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// The same edit on the reference: starts in (start, start + removed) go,
// later ones move, `added` come in.
void Edit(Starts& starts, std::uint64_t start, std::uint64_t removed, std::uint64_t inserted, const Starts& added) {
  Starts out;
  for (const std::uint64_t s : starts) {
    if (s <= start) out.push_back(s);
  }
  out.insert(out.end(), added.begin(), added.end());
  for (const std::uint64_t s : starts) {
    if (s > start + removed) out.push_back(s - removed + inserted);
  }
  starts = out;
}

// Everything the index answers, against the reference: each start, and the
// count at or before each start, just before it, and at a few positions in
// between.
void ExpectSameAs(const LineStarts& index, const Starts& starts, std::mt19937_64& random) {
  ASSERT_EQ(index.Count(), starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) ASSERT_EQ(index.At(k), starts[k]) << "start " << k;
  const auto expected = [&starts](std::uint64_t pos) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
  };
  for (std::size_t k = 0; k < starts.size(); k += 1 + starts.size() / 200) {
    ASSERT_EQ(index.CountAtOrBefore(starts[k]), k + 1);
    ASSERT_EQ(index.CountAtOrBefore(starts[k] - 1), expected(starts[k] - 1));
  }
  const std::uint64_t end = starts.empty() ? 100 : starts.back() + 100;
  for (int i = 0; i < 50; ++i) {
    const std::uint64_t pos = random() % end;
    ASSERT_EQ(index.CountAtOrBefore(pos), expected(pos)) << "pos " << pos;
  }
  ASSERT_EQ(index.CountAtOrBefore(0), expected(0));
  // Around every multiple of 2^32, where a start's 32 bits wrap.
  for (std::uint64_t m = std::uint64_t{1} << 32; m < end; m += std::uint64_t{1} << 32) {
    for (const std::uint64_t pos : {m - 2, m - 1, m, m + 1}) {
      ASSERT_EQ(index.CountAtOrBefore(pos), expected(pos)) << "pos " << pos;
    }
  }
}

// New starts for an edit: ascending in (start, start + inserted].
Starts NewStarts(std::mt19937_64& random, std::uint64_t start, std::uint64_t inserted, std::size_t count) {
  Starts added;
  if (inserted == 0) return added;
  for (std::size_t i = 0; i < count; ++i) added.push_back(start + 1 + random() % inserted);
  std::sort(added.begin(), added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());
  return added;
}

struct Shape {
  const char* name;
  unsigned seed;
  std::size_t lines;      // starts in the document at first
  std::uint64_t spacing;  // bytes between starts at first (lines of this length)
  std::uint64_t maxEdit;  // bytes inserted or removed in one edit, at most
  std::size_t maxBreaks;  // breaks inserted in one edit, at most
  int locality;           // percent of edits next to the previous one
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class LineStartsTest : public testing::TestWithParam<Shape> {};

TEST_P(LineStartsTest, AgreesWithAVectorOfStartsAfterEveryEdit) {
  const Shape& shape = GetParam();
  std::mt19937_64 random(shape.seed);
  Starts starts;
  for (std::size_t i = 1; i <= shape.lines; ++i) starts.push_back(i * shape.spacing);
  LineStarts index;
  index.Replace(0, 0, shape.lines * shape.spacing + 10, starts);
  ExpectSameAs(index, starts, random);

  std::uint64_t length = shape.lines * shape.spacing + 10;
  std::uint64_t at = length / 2;
  for (int step = 0; step < 300; ++step) {
    if (static_cast<int>(random() % 100) >= shape.locality) at = random() % (length + 1);
    at = std::min(at, length);
    const std::uint64_t removed = std::min<std::uint64_t>(random() % (shape.maxEdit + 1), length - at);
    const std::uint64_t inserted = random() % (shape.maxEdit + 1);
    const Starts added = NewStarts(random, at, inserted, random() % (shape.maxBreaks + 1));
    index.Replace(at, removed, inserted, added);
    Edit(starts, at, removed, inserted, added);
    length = length - removed + inserted;
    at += inserted;
    ASSERT_NO_FATAL_FAILURE(ExpectSameAs(index, starts, random)) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineStartsTest,
    testing::Values(
        // Short lines, typing and breaks near one place, as in an editor.
        Shape{"TypingInShortLines", 1, 20000, 20, 3, 2, 90},
        // Many breaks at once (a paste), edits anywhere.
        Shape{"PastesAnywhere", 2, 9000, 65, 2000, 5000, 20},
        // A document of 6 GiB of lines of 1 MiB: starts across every 4 GiB.
        Shape{"SixGigabytes", 3, 6144, std::uint64_t{1} << 20, 3 * kGiB, 50, 50},
        // Lines of 5 GiB: no two starts fit one 32-bit span.
        Shape{"LinesOfFiveGigabytes", 4, 8, 5 * kGiB, 6 * kGiB, 3, 30},
        // A few lines whose edits grow them past 4 GiB and shrink them again.
        Shape{"LinesGrowingPastFourGigabytes", 5, 3000, 4000, 5 * kGiB, 0, 60},
        // Starts a few bytes apart on both sides of 4 GiB and 8 GiB.
        Shape{"StartsAcrossTheWrap", 7, 3000, (std::uint64_t{1} << 32) / 1500 + 1, 64, 40, 70}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// The index of a text: the starts after its LF bytes, in chunks at their size.
TEST(LineStartsTextTest, StartsOfAText) {
  std::string text;
  Starts starts;
  for (int i = 0; i < 10000; ++i) {
    text += std::string(static_cast<std::size_t>(i % 7), 'x') + "\n";
    starts.push_back(text.size());
  }
  text += "tail";
  const LineStarts index(text);
  std::mt19937_64 random(6);
  ExpectSameAs(index, starts, random);
  // Made in one pass: the last chunk has room for a full chunk at most.
  EXPECT_LT(index.MemoryBytes(), (starts.size() + LineStarts::kChunk) * sizeof(std::uint32_t) + 1024);
  LineStarts edited = index;
  edited.Replace(5, 0, "a\nb\n");
  Edit(starts, 5, 0, 4, {7, 9});
  ExpectSameAs(edited, starts, random);
}

}  // namespace
}  // namespace tessaline
