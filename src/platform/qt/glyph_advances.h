// Per-character advances and glyphs of the memo's font, for TextLayout and
// for painting. One table per font (QFont::key()), shared by every memo that
// uses that font and filled as characters are first met: a character costs
// one font lookup the first time and an array read afterwards.
//
// A character is drawn by the first font of the QFont's family list that is
// installed and has a glyph for it (the memo's fonts name CJK fallbacks after
// the main family), with that font's own advance, so what is drawn and where
// the caret goes always agree. A character none of them holds is drawn by
// Qt's own font fallback, its advance measured the same way. Control
// characters and undecodable bytes (escape code points) are drawn as small
// boxes with a mnemonic or the byte in hex, so that they are seen; tabs are
// laid out by TextLayout from TabStop().
#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/text_layout.h"

namespace tessaline {

class QtGlyphAdvances final : public GlyphAdvances {
 public:
  // How a character is drawn.
  enum Kind : std::uint8_t {
    kUnknown = 0,  // not looked up yet
    kGlyph,        // glyph `glyph` of rawFont(font)
    kText,         // drawn as text by Qt's font fallback
    kControl,      // a control character: boxed mnemonic
    kEscape,       // an undecodable byte: boxed hex
  };
  struct Glyph {
    std::int32_t advance = 0;
    std::uint32_t glyph = 0;
    Kind kind = kUnknown;
    std::uint8_t font = 0;
  };

  // The shared table of `font` (made on first use; lives as long as the process).
  static QtGlyphAdvances& ForFont(const QFont& font);

  int Advance(char32_t codePoint) override { return Lookup(codePoint).advance; }
  int TabStop() override { return tabStop_; }

  const Glyph& Lookup(char32_t codePoint) {
    if (codePoint < 0x10000) {
      Glyph& g = bmp_[codePoint];
      if (g.kind == kUnknown) g = Measure(codePoint);
      return g;
    }
    auto it = astral_.find(codePoint);
    if (it == astral_.end()) it = astral_.emplace(codePoint, Measure(codePoint)).first;
    return it->second;
  }

  const QFont& Font() const { return font_; }
  const QRawFont& RawFont(int index) const { return raw_[static_cast<std::size_t>(index)]; }
  int RawFontCount() const { return static_cast<int>(raw_.size()); }
  // Row metrics: the tallest of the fonts that draw.
  int Ascent() const { return ascent_; }
  int RowHeight() const { return rowHeight_; }
  // The small font of the boxed mnemonics, and their text.
  const QFont& BoxFont() const { return boxFont_; }
  static QString BoxText(char32_t codePoint);

 private:
  explicit QtGlyphAdvances(const QFont& font);
  Glyph Measure(char32_t codePoint);

  QFont font_;
  QFont boxFont_;
  std::vector<QRawFont> raw_;
  std::vector<Glyph> bmp_;
  std::unordered_map<char32_t, Glyph> astral_;
  int tabStop_ = 8;
  int ascent_ = 0;
  int rowHeight_ = 1;
};

}  // namespace tessaline
