// What each character of the memo looks like, for every view: the memo shows
// what will be saved, byte for byte, so a character that has no glyph of its
// own is drawn as a box that names it.
//
//   - a control character (C0, DEL, C1): a small dark box with its name in
//     light letters ("NUL", "SUB" for Ctrl+Z, "ESC", "DEL"; a C1 control by
//     its code in hex, "85");
//   - a byte that is no character of the code page (decoded to its escape
//     code point, codepage.h): a dotted frame with the byte in hex ("81");
//   - a tab or a blank: nothing drawn (the layout gives a tab its width to
//     the next stop);
//   - anything else: the font's glyph.
//
// The box's size and place within its cell are fixed here too, so both views
// draw the same boxes; each view measures the label in its own small font
// (BoxLabelPixelSize) and draws it centred in BoxIn.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessaline {

enum class CharLook : unsigned char {
  kGlyph,     // the font's glyph
  kSpace,     // a tab or a blank: nothing drawn
  kNamedBox,  // a control character: its name, light on dark
  kHexBox,    // a byte that is no character: its value in hex, in a dotted frame
};

struct CharAppearance {
  CharLook look = CharLook::kGlyph;
  std::string_view label;  // the box's text; empty for a glyph or a space
};

// The appearance of one decoded code point.
CharAppearance AppearanceOf(char32_t codePoint);

// True when the code point is drawn as a box (named or hex).
inline bool IsBoxed(char32_t codePoint) {
  const CharLook look = AppearanceOf(codePoint).look;
  return look == CharLook::kNamedBox || look == CharLook::kHexBox;
}

// What one laid character of the text is drawn as: its own code point, or,
// for a GBK pair without a mapping (its code point is its lead byte's escape,
// two bytes long), its two bytes each as it converts alone (the lead's hex
// box, then the trail byte: an ASCII glyph or control below 0x80, else its
// own hex box).
struct DrawnParts {
  char32_t codePoints[2] = {0, 0};
  std::size_t count = 1;
};
DrawnParts DrawnPartsOf(char32_t codePoint, std::size_t length, unsigned char secondByte);

// The geometry of a box: the label has kBoxPadding pixels on each side inside
// the box, the box kBoxMargin pixels on each side inside its cell (so
// neighbouring boxes stay apart); top and bottom likewise kBoxMargin.
inline constexpr int kBoxPadding = 2;
inline constexpr int kBoxMargin = 1;
// The pixel size of the labels' font for rows of rowHeight pixels.
int BoxLabelPixelSize(int rowHeight);
// A box's advance for a label labelWidth pixels wide.
int BoxAdvance(int labelWidth);
struct BoxRect {
  int x;
  int y;
  int width;
  int height;
};
// The box inside a cell at (x, y), advance wide and rowHeight high.
BoxRect BoxIn(int x, int y, int advance, int rowHeight);

}  // namespace tessaline
