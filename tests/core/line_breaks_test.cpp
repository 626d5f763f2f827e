// HasOnlyCrLfBreaks and NormalizeLineBreaks: the line breaks of text that
// enters a memo. The check runs in blocks of 16 bytes and stops block by
// block, so an unpaired break is placed at both ends of the text and on each
// side of a 16-byte and a 4096-byte boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memo.h"

namespace {

using tessaline::HasOnlyCrLfBreaks;
using tessaline::NormalizeLineBreaks;

// 20-byte lines, CR LF each: "123456789012345678\r\n" ...
std::string Lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "123456789012345678\r\n";
  return text;
}

TEST(LineBreaks, PairedBreaksOnly) {
  for (const std::string& text : {std::string(), std::string("a"), std::string("\r\n"), std::string("\r\n\r\n"),
                                  std::string("ab\r\ncd"), Lines(1), Lines(1000), Lines(300) + "tail"}) {
    EXPECT_TRUE(HasOnlyCrLfBreaks(text)) << text.size();
    EXPECT_EQ(NormalizeLineBreaks(text), text);
  }
}

TEST(LineBreaks, AnUnpairedBreakAnywhereIsFound) {
  const std::string base = Lines(500);  // 10,000 bytes: two 4096-byte blocks and part of a third
  std::vector<std::size_t> places = {0, 1, 2, base.size() - 2, base.size() - 1};
  for (const std::size_t boundary : {std::size_t{16}, std::size_t{32}, std::size_t{4096}, std::size_t{8192}}) {
    for (std::size_t at = boundary - 2; at <= boundary + 2; ++at) places.push_back(at);
  }
  for (const std::size_t at : places) {
    for (const char c : {'\r', '\n'}) {
      std::string text = base;
      text[at] = c;
      if (HasOnlyCrLfBreaks(text)) {
        // The byte may have become the other half of a pair it already had.
        EXPECT_EQ(text, base) << "at " << at << " " << int{c};
        continue;
      }
      const std::string normal = NormalizeLineBreaks(text);
      EXPECT_TRUE(HasOnlyCrLfBreaks(normal)) << "at " << at;
      EXPECT_NE(normal, text) << "at " << at;
    }
  }
}

TEST(LineBreaks, LoneBreaksBecomeCrLf) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"\n", "\r\n"},       {"\r", "\r\n"},         {"a\nb", "a\r\nb"},   {"a\rb", "a\r\nb"},
      {"\n\r", "\r\n\r\n"}, {"\r\r\n", "\r\n\r\n"}, {"x\r", "x\r\n"},    {"\nx", "\r\nx"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(HasOnlyCrLfBreaks(c.in));
    EXPECT_EQ(NormalizeLineBreaks(c.in), c.out);
  }
}

}  // namespace
