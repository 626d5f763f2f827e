/*
 * Sorts code points into glyphs, blanks and labelled boxes by range tests, the first match
 * winning. Labels point into constant tables, so they stay valid for the whole run. The box
 * geometry is plain integer arithmetic on pixels.
 */
#include "core/char_appearance.h"

#include <algorithm>
#include <array>

#include "core/codepage.h"

namespace tessaline {

namespace {

constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// "00" .. "FF", upper case, for the boxes' labels.
struct HexLabels {
  char text[256][2];
  constexpr HexLabels() : text{} {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      text[i][0] = kDigits[i >> 4];
      text[i][1] = kDigits[i & 15];
    }
  }
  std::string_view Of(unsigned value) const { return std::string_view(text[value & 0xFF], 2); }
};
constexpr HexLabels kHex;

}  // namespace

CharAppearance AppearanceOf(char32_t c) {
  // Tested before the control range, which would otherwise box a tab as "HT".
  if (c == U'\t' || c == U' ') return CharAppearance{CharLook::kSpace, {}};
  if (c < 0x20) return CharAppearance{CharLook::kNamedBox, kControlNames[c]};
  if (c == 0x7F) return CharAppearance{CharLook::kNamedBox, "DEL"};
  if (c >= 0x80 && c < 0xA0) return CharAppearance{CharLook::kNamedBox, kHex.Of(static_cast<unsigned>(c))};
  // An escape carries one raw byte: kEscapeBase + 0x81 is labelled "81".
  if (IsEscapeCodePoint(c)) return CharAppearance{CharLook::kHexBox, kHex.Of(static_cast<unsigned>(c - kEscapeBase))};
  return CharAppearance{CharLook::kGlyph, {}};
}

DrawnParts DrawnPartsOf(char32_t codePoint, std::size_t length, unsigned char secondByte) {
  DrawnParts parts;
  parts.codePoints[0] = codePoint;
  if (length == 2 && IsEscapeCodePoint(codePoint)) {
    // Trail 0x40 stays '@'; 0x90 becomes kEscapeBase + 0x90, drawn as a second hex box.
    parts.codePoints[1] = secondByte < 0x80 ? char32_t{secondByte} : kEscapeBase + secondByte;
    parts.count = 2;
  }
  return parts;
}

// A 20-pixel row gives 11 (180 / 16 rounded down); low rows stop at 6.
int BoxLabelPixelSize(int rowHeight) { return std::max(6, rowHeight * 9 / 16); }

int BoxAdvance(int labelWidth) { return labelWidth + 2 * (kBoxPadding + kBoxMargin); }

BoxRect BoxIn(int x, int y, int advance, int rowHeight) {
  // A 10-pixel label has advance 16 and a box 14 wide; tiny cells still get one pixel.
  return BoxRect{x + kBoxMargin, y + kBoxMargin, std::max(1, advance - 2 * kBoxMargin),
                 std::max(1, rowHeight - 2 * kBoxMargin)};
}

}  // namespace tessaline
