// The fonts the window was designed with, and the installed families that
// stand in for them where the designed face is missing (on Linux always).
//
// The layout assumes the designed faces' metrics, so a stand-in is picked for
// its advances at the designed height, not for its looks: a CJK monospace
// whose Latin is exactly half its Chinese draws every caption as wide as the
// design drew it. Every family named here comes from a Debian package that
// scripts/install-deps.sh installs (fonts-noto-cjk).
//
// No Qt here: the table is data, for any platform that lacks the faces.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tessaline {

struct FontSubstitute {
  // The designed face under every name a program may give it (UTF-8; Latin
  // names match in any case).
  std::array<std::string_view, 4> names;
  // The installed families in the order they are tried: the stand-in, then
  // a CJK fallback for what the stand-in lacks.
  std::array<std::string_view, 2> families;
  // The character height the design uses the face at, and the stand-in's
  // pixel size that draws it with the designed advances. Other heights scale.
  int designedHeight;
  int pixelSize;
  // The designed face has no bold of its own: bold is drawn by widening each
  // character by one pixel, and the layout counts on it.
  bool boldAddsAPixel;
  // What the design needs of the stand-in at pixelSize (checked by a test).
  int latinAdvance;    // a digit; with a Chinese advance, every Latin character
  int chineseAdvance;  // 0: not relied on (a proportional face)
};

// Every row of the table.
std::span<const FontSubstitute> FontSubstitutes();
// The row of a designed face, by any of its names (UTF-8); null for a face
// that is not in the table (it is asked for as it is named).
const FontSubstitute* FindFontSubstitute(std::string_view name);
// The stand-in's pixel size for the designed face at `height`, and back.
int SubstitutePixelSize(const FontSubstitute& row, int height);
int DesignedHeight(const FontSubstitute& row, int pixelSize);

}  // namespace tessaline
