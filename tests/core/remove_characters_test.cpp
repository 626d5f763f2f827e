// DeleteDigits and DeleteLetters on long texts: the removal classes 16 ASCII
// bytes at a time and walks character by character only around bytes of 0x80
// and above, so these texts put double-byte characters (with trail bytes that
// have a letter's code) and escaped bytes at every offset of a 16-byte block
// and compare with the removal done one character at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/rtl.h"
#include "core/text_commands.h"

namespace {

bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool Letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The removal one character at a time.
template <typename Pred>
std::string Reference(const std::string& text, Pred removed) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = tessaline::CharLength(text, pos);
    if (length > 1 || !removed(static_cast<unsigned char>(text[pos]))) out.append(text, pos, length);
    pos += length;
  }
  return out;
}

// Pieces of 1 to 3 bytes in a fixed pseudo-random order, so that every kind
// of piece lands at every offset of a block.
std::string MixedText(const std::vector<std::string>& pieces, std::size_t count) {
  std::uint32_t state = 20240601;
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    text += pieces[(state >> 16) % pieces.size()];
  }
  return text;
}

struct Params {
  int codePage;
  const char* name;
};

class RemoveCharacters : public testing::TestWithParam<Params> {
 protected:
  void SetUp() override { tessaline::SetSystemCodePage(GetParam().codePage); }
};

TEST_P(RemoveCharacters, LongMixedTextsAsOneCharacterAtATime) {
  std::vector<std::string> pieces = {"0", "7", "9", "a", "Z", "m", " ", "\r\n", "-", "@", "[", "`", "{", "/", ":"};
  pieces.push_back(tessaline::FromUtf8("中"));
  pieces.push_back(tessaline::FromUtf8("０"));  // a full-width digit stays
  if (GetParam().codePage == tessaline::kCodePageGbk) {
    pieces.push_back("\x81\x61");  // trail byte of the code of "a"
    pieces.push_back("\xC4\x41");  // trail byte of the code of "A"
    pieces.push_back("\xFE\x7A");  // a pair without mapping, trail "z"
    pieces.push_back("\x80");      // the euro sign, one byte
  } else {
    pieces.push_back("\xFF");      // a byte that is no UTF-8: one escaped byte
    pieces.push_back("\xF0\x9F\x98\x80");  // outside the BMP
  }
  for (const std::size_t count : {std::size_t{5}, std::size_t{40}, std::size_t{3000}}) {
    const std::string text = MixedText(pieces, count);
    for (const bool digits : {true, false}) {
      SCOPED_TRACE(std::to_string(count) + (digits ? " pieces, digits" : " pieces, letters"));
      tessaline::BufferMemo memo(text);
      if (digits) {
        StringFunction->DeleteDigits(memo);
        EXPECT_EQ(memo.Text(), Reference(text, Digit));
      } else {
        StringFunction->DeleteLetters(memo);
        EXPECT_EQ(memo.Text(), Reference(text, Letter));
      }
    }
  }
}

// Long runs of ASCII with one character of the other kind somewhere:
// whole blocks kept, whole blocks removed, and blocks in between.
TEST_P(RemoveCharacters, WholeBlocksKeptOrRemoved) {
  const std::string wide = tessaline::FromUtf8("中");
  const std::vector<std::string> texts = {
      std::string(64, 'x'),                                       // nothing removed: the memo stays
      std::string(64, '5'),                                       // everything removed
      std::string(31, '1') + wide + std::string(33, 'b'),         // a character across a block's end
      std::string(15, 'q') + wide + std::string(17, '3') + "\r\n",
      "123456789012345678\r\n987654321098765432\r\n" + wide + "0",
  };
  for (const std::string& text : texts) {
    tessaline::BufferMemo digits(text);
    StringFunction->DeleteDigits(digits);
    EXPECT_EQ(digits.Text(), Reference(text, Digit)) << text;
    tessaline::BufferMemo letters(text);
    StringFunction->DeleteLetters(letters);
    EXPECT_EQ(letters.Text(), Reference(text, Letter)) << text;
  }
}

// Every length of a text up to a few blocks: the kept runs of a block are
// stored sixteen bytes at a time, except in the blocks near the text's end.
TEST_P(RemoveCharacters, EveryLengthNearTheEnd) {
  const std::string wide = tessaline::FromUtf8("中");
  const std::string text = "ab12 cd" + wide + "345efgh 6789ijk" + wide + "l0mn opq12rs" + wide + "tu3v4w5x6yz7" +
                           wide + "AB8CD9 EF0GH";
  for (std::size_t length = 0; length <= text.size(); ++length) {
    // A prefix that ends inside a character still holds whole ASCII characters before it.
    const std::string prefix = text.substr(0, length);
    tessaline::BufferMemo digits(prefix);
    StringFunction->DeleteDigits(digits);
    EXPECT_EQ(digits.Text(), Reference(prefix, Digit)) << length;
    tessaline::BufferMemo letters(prefix);
    StringFunction->DeleteLetters(letters);
    EXPECT_EQ(letters.Text(), Reference(prefix, Letter)) << length;
    // The text in memory of exactly its size: nothing past its end is read
    // (the sanitizer build sees any such read).
    const std::unique_ptr<char[]> exact(new char[length]);
    std::memcpy(exact.get(), prefix.data(), length);
    const std::string_view view(exact.get(), length);
    EXPECT_EQ(tessaline::DeleteDigitsText(view).value_or(prefix), Reference(prefix, Digit)) << length;
    EXPECT_EQ(tessaline::DeleteLettersText(view).value_or(prefix), Reference(prefix, Letter)) << length;
    EXPECT_EQ(tessaline::UpperCaseText(view), tessaline::UpperCase(prefix)) << length;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, RemoveCharacters,
                         testing::Values(Params{tessaline::kCodePageGbk, "Gbk"},
                                         Params{tessaline::kCodePageUtf8, "Utf8"}),
                         [](const testing::TestParamInfo<Params>& info) { return std::string(info.param.name); });

}  // namespace
