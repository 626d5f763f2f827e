// HasOnlyCrLfBreaks and NormalizeLineBreaks: the line breaks of text that
// enters a memo. A break is CR LF or a lone LF (which becomes CR LF); a CR
// that no LF follows is a character and stays. The check runs in blocks of
// 16 bytes and stops block by block, so an unpaired LF is placed at both ends
// of the text and on each side of a 16-byte and a 4096-byte boundary.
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

// The same lines with a lone CR inside each: "1234\r6789012345678\r\n" ...
std::string LinesWithLoneCrs(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "1234\r6789012345678\r\n";
  return text;
}

std::string WithoutCrs(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(LineBreaks, PairedBreaksOnly) {
  for (const std::string& text :
       {std::string(), std::string("a"), std::string("\r\n"), std::string("\r\n\r\n"), std::string("ab\r\ncd"),
        Lines(1), Lines(1000), Lines(300) + "tail", std::string("\r"), std::string("a\rb\r"), std::string("\r\r\n"),
        LinesWithLoneCrs(1000) + "\r"}) {
    EXPECT_TRUE(HasOnlyCrLfBreaks(text)) << text.size();
    EXPECT_EQ(NormalizeLineBreaks(text), text);
  }
}

TEST(LineBreaks, AnUnpairedLfAnywhereIsFound) {
  for (const std::string& base : {Lines(500), LinesWithLoneCrs(500)}) {  // 10,000 bytes: blocks of 4096 and a part
    std::vector<std::size_t> places = {0, 1, 2, base.size() - 2, base.size() - 1};
    for (const std::size_t boundary : {std::size_t{16}, std::size_t{32}, std::size_t{4096}, std::size_t{8192}}) {
      for (std::size_t at = boundary - 2; at <= boundary + 2; ++at) places.push_back(at);
    }
    for (const std::size_t at : places) {
      std::string text = base;
      text[at] = '\n';
      // An LF where it was, or one that a lone CR comes before (and that
      // takes no pair's CR away), is paired.
      const bool paired = text == base || (at > 0 && base[at - 1] == '\r' && base[at] != '\r');
      EXPECT_EQ(HasOnlyCrLfBreaks(text), paired) << "at " << at;
      const std::string normal = NormalizeLineBreaks(text);
      EXPECT_TRUE(HasOnlyCrLfBreaks(normal)) << "at " << at;
      EXPECT_EQ(normal == text, paired) << "at " << at;
      // Only CRs are added.
      EXPECT_EQ(WithoutCrs(normal), WithoutCrs(text)) << "at " << at;
      // A CR placed anywhere is a character: nothing to pair.
      text = base;
      text[at] = '\r';
      EXPECT_TRUE(HasOnlyCrLfBreaks(text)) << "at " << at;
    }
  }
}

TEST(LineBreaks, LoneLfsBecomeCrLfAndLoneCrsStay) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"\n", "\r\n"},         {"a\nb", "a\r\nb"},         {"\nx", "\r\nx"},
      {"\n\r", "\r\n\r"},     {"\r\n\n", "\r\n\r\n"},   {"a\rb\nc", "a\rb\r\nc"},
      {"\r\r\n\n", "\r\r\n\r\n"}, {"\n\n\r", "\r\n\r\n\r"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(HasOnlyCrLfBreaks(c.in));
    EXPECT_EQ(NormalizeLineBreaks(c.in), c.out);
  }
}

}  // namespace
