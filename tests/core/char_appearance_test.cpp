// What each character looks like: code points, and bytes as the code page
// decodes them, to their look and label; the two parts of a pair without a
// mapping; the boxes' geometry.
#include "core/char_appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codepage.h"

namespace tessaline {
namespace {

TEST(CharAppearanceTest, CodePoints) {
  struct Case {
    char32_t codePoint;
    CharLook look;
    std::string label;
  };
  const std::vector<Case> cases = {
      {0x00, CharLook::kNamedBox, "NUL"},
      {0x01, CharLook::kNamedBox, "SOH"},
      {0x08, CharLook::kNamedBox, "BS"},
      {0x09, CharLook::kSpace, ""},  // a tab: the layout's width, nothing drawn
      {0x0A, CharLook::kNamedBox, "LF"},
      {0x0D, CharLook::kNamedBox, "CR"},
      {0x1A, CharLook::kNamedBox, "SUB"},  // Ctrl+Z
      {0x1B, CharLook::kNamedBox, "ESC"},
      {0x1F, CharLook::kNamedBox, "US"},
      {0x20, CharLook::kSpace, ""},
      {U'a', CharLook::kGlyph, ""},
      {U'~', CharLook::kGlyph, ""},
      {0x7F, CharLook::kNamedBox, "DEL"},
      {0x80, CharLook::kNamedBox, "80"},  // C1 controls by their code
      {0x85, CharLook::kNamedBox, "85"},
      {0x9F, CharLook::kNamedBox, "9F"},
      {0xA0, CharLook::kGlyph, ""},
      {0x20AC, CharLook::kGlyph, ""},  // the euro sign, GBK's 0x80
      {0x3000, CharLook::kGlyph, ""},  // the ideographic blank is the font's
      {0x4E2D, CharLook::kGlyph, ""},
      {0xE000, CharLook::kGlyph, ""},  // a user-defined GBK pair: a private-use character
      {kEscapeBase + 0x7F, CharLook::kGlyph, ""},  // just below the escapes
      {kEscapeBase + 0x80, CharLook::kHexBox, "80"},
      {kEscapeBase + 0x81, CharLook::kHexBox, "81"},
      {kEscapeBase + 0xAB, CharLook::kHexBox, "AB"},
      {kEscapeBase + 0xFF, CharLook::kHexBox, "FF"},
      {kEscapeBase + 0x100, CharLook::kGlyph, ""},  // just above them
      {0x1F600, CharLook::kGlyph, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    const CharAppearance a = AppearanceOf(c.codePoint);
    EXPECT_EQ(a.look, c.look);
    EXPECT_EQ(std::string(a.label), c.label);
    EXPECT_EQ(IsBoxed(c.codePoint), c.look == CharLook::kNamedBox || c.look == CharLook::kHexBox);
  }
}

// Bytes as the memo holds them, decoded in the code page, look as the byte
// or character they are.
TEST(CharAppearanceTest, BytesInEachCodePage) {
  struct Case {
    int codePage;
    std::string bytes;
    CharLook look;
    std::string label;
  };
  const std::vector<Case> cases = {
      {kCodePageGbk, std::string(1, '\0'), CharLook::kNamedBox, "NUL"},
      {kCodePageGbk, "\x1A", CharLook::kNamedBox, "SUB"},
      {kCodePageGbk, "\x81", CharLook::kHexBox, "81"},      // a lead byte at the end
      {kCodePageGbk, "\x81\x7F", CharLook::kHexBox, "81"},  // a lead byte before no trail byte
      {kCodePageGbk, "\xFF", CharLook::kHexBox, "FF"},      // no character at all
      {kCodePageGbk, "\x80", CharLook::kGlyph, ""},         // the euro sign
      {kCodePageGbk, "\xD6\xD0", CharLook::kGlyph, ""},     // 中
      {kCodePageUtf8, "\xC2\x85", CharLook::kNamedBox, "85"},
      {kCodePageUtf8, "\xE4", CharLook::kHexBox, "E4"},  // a sequence cut short
      {kCodePageUtf8, "\xC0\xAF", CharLook::kHexBox, "C0"},  // an overlong form
      {kCodePageUtf8, "\xED\xA0\x80", CharLook::kHexBox, "ED"},  // a surrogate
      {kCodePageUtf8, "\xE4\xB8\xAD", CharLook::kGlyph, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const DecodedChar d = DecodeChar(c.bytes, 0, c.codePage);
    const CharAppearance a = AppearanceOf(d.codePoint);
    EXPECT_EQ(a.look, c.look);
    EXPECT_EQ(std::string(a.label), c.label);
  }
}

TEST(CharAppearanceTest, APairWithoutAMappingIsDrawnAsItsTwoBytes) {
  struct Case {
    const char* name;
    char32_t codePoint;
    std::size_t length;
    unsigned char second;
    std::vector<char32_t> parts;
  };
  const std::vector<Case> cases = {
      {"an ASCII trail byte", kEscapeBase + 0x81, 2, 0x41, {kEscapeBase + 0x81, U'A'}},
      {"a control trail byte", kEscapeBase + 0x81, 2, 0x7F, {kEscapeBase + 0x81, 0x7F}},
      {"a high trail byte", kEscapeBase + 0xFE, 2, 0xA1, {kEscapeBase + 0xFE, kEscapeBase + 0xA1}},
      {"a stray byte alone", kEscapeBase + 0x81, 1, 0x41, {kEscapeBase + 0x81}},
      {"a character of two bytes", 0x4E2D, 2, 0xD0, {0x4E2D}},
      {"a UTF-8 character of three", 0x4E2D, 3, 0xB8, {0x4E2D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawnParts parts = DrawnPartsOf(c.codePoint, c.length, c.second);
    ASSERT_EQ(parts.count, c.parts.size());
    for (std::size_t i = 0; i < parts.count; ++i) EXPECT_EQ(parts.codePoints[i], c.parts[i]);
  }
}

TEST(CharAppearanceTest, BoxGeometry) {
  // A label 20 pixels wide: 2 of padding and 1 of margin on each side.
  EXPECT_EQ(BoxAdvance(20), 26);
  const BoxRect box = BoxIn(100, 40, 26, 16);
  EXPECT_EQ(box.x, 101);
  EXPECT_EQ(box.y, 41);
  EXPECT_EQ(box.width, 24);
  EXPECT_EQ(box.height, 14);
  // Never empty, however small the cell.
  const BoxRect tiny = BoxIn(0, 0, 1, 1);
  EXPECT_GE(tiny.width, 1);
  EXPECT_GE(tiny.height, 1);
  // The labels' font: 9/16 of the row, at least 6 pixels.
  EXPECT_EQ(BoxLabelPixelSize(16), 9);
  EXPECT_EQ(BoxLabelPixelSize(32), 18);
  EXPECT_EQ(BoxLabelPixelSize(8), 6);
}

}  // namespace
}  // namespace tessaline
