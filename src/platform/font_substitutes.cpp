// The table of stand-in fonts.
#include "platform/font_substitutes.h"

#include <algorithm>
#include <cctype>

namespace tessaline {

namespace {

constexpr std::string_view kCjkMono = "Noto Sans Mono CJK SC";
constexpr std::string_view kCjkSans = "Noto Sans CJK SC";

// 黑体 at the window's 13 pixels: the layout was drawn for a Chinese character
// 12 pixels and a Latin one 6 pixels wide. "最大列数：" at x 100 ends at 160,
// before the maximum column at 161; "总行数：" at 8 ends at 56, before the
// line count at 58; seven digits fill the 42-pixel number boxes exactly.
// Noto Sans Mono CJK SC at 12 pixels draws 12 and 6.
//
// 宋体 at 12 pixels (9 pt): 12 and 6 again. The face has no bold, so bold
// widens every character by a pixel: the rules of 190 bold dashes span the
// designed 1330 pixels (7 each).
//
// Tahoma at 11 pixels (8 pt), the font dialog's first font: the nearest in
// width of the installed sans faces (its digits 6.1 pixels, Tahoma's 6), and
// it draws Chinese in the dialog's sample too.
constexpr std::array<FontSubstitute, 3> kTable{{
    {{"黑体", "SimHei", "", ""}, {kCjkMono, kCjkSans}, 13, 12, false, 6, 12},
    {{"宋体", "SimSun", "新宋体", "NSimSun"}, {kCjkMono, kCjkSans}, 12, 12, true, 6, 12},
    {{"Tahoma", "", "", ""}, {kCjkSans, kCjkMono}, 11, 11, false, 6, 0},
}};

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int ScaleRounded(int value, int numerator, int denominator) {
  if (denominator <= 0) return value;
  return (value * numerator * 2 + denominator) / (denominator * 2);
}

}  // namespace

std::span<const FontSubstitute> FontSubstitutes() { return kTable; }

const FontSubstitute* FindFontSubstitute(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const FontSubstitute& row : kTable) {
    for (std::string_view n : row.names) {
      if (!n.empty() && SameName(n, name)) return &row;
    }
  }
  return nullptr;
}

int SubstitutePixelSize(const FontSubstitute& row, int height) {
  if (height == row.designedHeight) return row.pixelSize;
  return std::max(1, ScaleRounded(height, row.pixelSize, row.designedHeight));
}

int DesignedHeight(const FontSubstitute& row, int pixelSize) {
  if (pixelSize == row.pixelSize) return row.designedHeight;
  return std::max(1, ScaleRounded(pixelSize, row.designedHeight, row.pixelSize));
}

}  // namespace tessaline
