#include "core/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {
namespace {

// Everything the buffer answers, against a std::string holding the same bytes.
void ExpectSameAs(const TextBuffer& buffer, const std::string& text) {
  ASSERT_EQ(buffer.Length(), text.size());
  ASSERT_EQ(buffer.Text(), text);
  ASSERT_EQ(std::string(buffer.Part1()) + std::string(buffer.Part2()), text);
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  ASSERT_EQ(buffer.LineCountWithLast(), starts.size());
  ASSERT_EQ(buffer.CountLF() + 1, starts.size());
  for (std::size_t line = 0; line < starts.size(); ++line) {
    ASSERT_EQ(buffer.LineStart(line), starts[line]) << "line " << line;
  }
  ASSERT_EQ(buffer.LineStart(starts.size()), text.size());
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    const auto line = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    ASSERT_EQ(buffer.LineOfPosition(pos), line) << "pos " << pos;
  }
}

std::string RandomText(std::mt19937& random, std::size_t maxLength) {
  static const char* const pieces[] = {"a", "bc", "\n", "\r\n", "xyz\n", "\xD6\xD0", "\n\n", "0123456789"};
  std::string s;
  const std::size_t count = random() % (maxLength + 1);
  for (std::size_t i = 0; i < count; ++i) s += pieces[random() % (sizeof pieces / sizeof pieces[0])];
  return s;
}

struct DifferentialCase {
  unsigned seed;
  std::size_t initial;   // pieces in the starting text
  std::size_t maxEdit;   // pieces in one inserted text
  int locality;          // percent of edits near the previous one (typing, walks)
};

class TextBufferDifferentialTest : public testing::TestWithParam<DifferentialCase> {};

// Random edits, near each other and far apart, growing past the gap and
// shrinking, each checked against the same edit of a std::string: the bytes,
// both parts, and every line start and line lookup.
TEST_P(TextBufferDifferentialTest, AgreesWithAStringAfterEveryEdit) {
  const DifferentialCase& c = GetParam();
  std::mt19937 random(c.seed);
  std::string text = RandomText(random, c.initial);
  TextBuffer buffer(text);
  ExpectSameAs(buffer, text);
  std::size_t last = 0;
  for (int step = 0; step < 400; ++step) {
    std::size_t start;
    if (static_cast<int>(random() % 100) < c.locality) {
      start = std::min(text.size(), last + random() % 3);
      if (start >= 2 && random() % 2 == 0) start -= 2;
    } else {
      start = random() % (text.size() + 1);
    }
    std::size_t length = random() % 3 == 0 ? 0 : random() % 12;
    length = std::min(length, text.size() - start);
    const std::string inserted = RandomText(random, c.maxEdit);
    SCOPED_TRACE("step " + std::to_string(step) + ": replace " + std::to_string(start) + "+" + std::to_string(length) +
                 " by " + std::to_string(inserted.size()) + " bytes");
    buffer.Replace(start, length, inserted);
    text.replace(start, length, inserted);
    last = start + inserted.size();
    ExpectSameAs(buffer, text);
    if (testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TextBufferDifferentialTest,
                         testing::Values(DifferentialCase{1, 0, 3, 50}, DifferentialCase{2, 40, 2, 90},
                                         DifferentialCase{3, 200, 6, 10}, DifferentialCase{4, 10, 40, 30},
                                         DifferentialCase{5, 300, 1, 100}));

TEST(TextBufferTest, ClampsStartAndLengthToTheBuffer) {
  TextBuffer buffer("ab\ncd");
  buffer.Replace(99, 5, "!");
  EXPECT_EQ(buffer.Text(), "ab\ncd!");
  buffer.Replace(4, 99, "\n");
  EXPECT_EQ(buffer.Text(), "ab\nc\n");
  EXPECT_EQ(buffer.LineCountWithLast(), 3u);
  EXPECT_EQ(buffer.LineStart(2), 5u);
  EXPECT_EQ(buffer.LineStart(3), 5u);  // past the last line: the length
  EXPECT_EQ(buffer.Substr(3, 99), "c\n");
  EXPECT_EQ(buffer.Substr(99, 1), "");
}

// The text of an edit may be a view into the buffer itself: moving the gap
// must not change what is inserted.
TEST(TextBufferTest, ReplaceWithAViewOfItself) {
  TextBuffer buffer("0123456789\nabcdefghij");
  const std::string_view view = buffer.View(2, 12);  // crosses no gap now, points into the buffer
  const std::string expected = std::string("0") + std::string(view) + "23456789\nabcdefghij";
  buffer.Replace(1, 1, view);
  EXPECT_EQ(buffer.Text(), expected);
  EXPECT_EQ(buffer.LineCountWithLast(), 3u);
}

TEST(TextBufferTest, ViewAcrossTheGapIsContiguousAndRight) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  for (std::size_t gap : {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{1999}, std::size_t{2000}}) {
    TextBuffer buffer(text);
    buffer.Replace(gap, 0, "");  // an empty edit moves the gap there
    for (std::size_t start : {std::size_t{0}, gap > 0 ? gap - 1 : 0, gap}) {
      const std::size_t length = std::min<std::size_t>(700, text.size() - start);
      EXPECT_EQ(buffer.View(start, length), std::string_view(text).substr(start, length)) << gap << " " << start;
    }
    EXPECT_EQ(buffer.Text(), text);
    EXPECT_TRUE(buffer.Equals(text));
    EXPECT_TRUE(buffer.Equals(5, 10, text.substr(5, 10)));
    EXPECT_FALSE(buffer.Equals(5, 10, text.substr(6, 10)));
  }
}

// Inserting more than the gap holds reallocates; inserting and removing many
// line breaks at the same place grows and empties the index's own gap.
TEST(TextBufferTest, LargeInsertionsAndManyBreaksAtOnePlace) {
  TextBuffer buffer;
  std::string text;
  const std::string block(10000, 'x');
  for (int i = 0; i < 5; ++i) {
    buffer.Replace(buffer.Length() / 2, 0, block + "\n");
    text.insert(text.size() / 2, block + "\n");
  }
  ExpectSameAs(buffer, text);
  const std::string breaks(5000, '\n');
  buffer.Replace(7, 0, breaks);
  text.insert(7, breaks);
  ExpectSameAs(buffer, text);
  buffer.Replace(3, 6000, "");
  text.erase(3, 6000);
  ExpectSameAs(buffer, text);
}

TEST(TextBufferTest, AssignAndCopy) {
  TextBuffer buffer("a\nb");
  buffer.Replace(1, 0, "zz\n");
  TextBuffer copy(buffer);
  buffer.Assign("one\ntwo\nthree");
  ExpectSameAs(buffer, "one\ntwo\nthree");
  ExpectSameAs(copy, "azz\n\nb");
  copy = buffer;
  copy.Replace(0, 3, "1");
  ExpectSameAs(copy, "1\ntwo\nthree");
  ExpectSameAs(buffer, "one\ntwo\nthree");
  buffer.Assign("");
  ExpectSameAs(buffer, "");
}

// A string handed over becomes the buffer's bytes as it is, its spare
// capacity the gap; the old text comes back the same way, made contiguous.
TEST(TextBufferTest, ExchangeTakesAndGivesTheStringsWithoutACopy) {
  TextBuffer buffer("one\ntwo");
  buffer.Replace(1, 0, "X\n");  // the gap inside the text
  std::string next = "first\nsecond\n";
  next.reserve(next.size() + 100);
  const char* nextBytes = next.data();
  std::string old = buffer.Exchange(std::move(next));
  EXPECT_EQ(old, "oX\nne\ntwo");
  ExpectSameAs(buffer, "first\nsecond\n");
  EXPECT_EQ(buffer.Contiguous().data(), nextBytes);
  EXPECT_GE(buffer.CapacityBytes(), std::size_t{100});
  // Typing into the taken string's gap does not move it.
  buffer.Replace(buffer.Length(), 0, "third");
  ExpectSameAs(buffer, "first\nsecond\nthird");
  EXPECT_EQ(buffer.Contiguous().data(), nextBytes);
  // A string without spare capacity gets its gap at the first edit.
  std::string tight = "a\nb";
  tight.shrink_to_fit();
  buffer.Exchange(std::move(tight));
  buffer.Replace(1, 0, std::string(10000, 'z'));
  ExpectSameAs(buffer, "a" + std::string(10000, 'z') + "\nb");
  const std::string empty = TextBuffer().Exchange(std::string("x"));
  EXPECT_EQ(empty, "");
}

// The contiguous view is the whole text wherever the gap stood, and reading
// the buffer afterwards (views of any range, the parts) leaves it valid.
TEST(TextBufferTest, ContiguousViewStaysValidWhileTheBufferIsOnlyRead) {
  std::mt19937 random(7);
  std::string text = RandomText(random, 300);
  TextBuffer buffer(text);
  for (int round = 0; round < 20; ++round) {
    const std::size_t at = random() % (text.size() + 1);
    buffer.Replace(at, 0, "q\n");
    text.insert(at, "q\n");
    const std::string_view whole = buffer.Contiguous();
    ASSERT_EQ(whole, text);
    for (int k = 0; k < 5; ++k) {
      const std::size_t from = random() % (text.size() + 1);
      const std::size_t length = random() % 50;
      ASSERT_EQ(buffer.View(from, length), std::string_view(text).substr(from, length));
    }
    ASSERT_EQ(std::string(buffer.Part1()) + std::string(buffer.Part2()), text);
    ASSERT_EQ(buffer.Contiguous().data(), whole.data());
    ASSERT_EQ(whole, text);
  }
}

}  // namespace
}  // namespace tessaline
