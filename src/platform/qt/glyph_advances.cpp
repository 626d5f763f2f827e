/*
 * Finds how wide a character is drawn and which font supplies its glyph. ForFont hands out one
 * table per font; building it loads the raw fonts and derives the row height, the tab stop and the
 * box font, in that order. Measure then works out one character from them when the lookup first
 * meets it. A measured glyph keeps an index into the list of raw fonts, so that list must not
 * change after construction. Nothing here locks, so the tables belong to one thread.
 */
#include "platform/qt/glyph_advances.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointF>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/char_appearance.h"
#include "core/codepage.h"

namespace tessaline {

namespace {

}  // namespace

QString QtGlyphAdvances::BoxText(char32_t c) {
  const std::string_view label = AppearanceOf(c).label;
  return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

QtGlyphAdvances& QtGlyphAdvances::ForFont(const QFont& font) {
  static std::map<QString, std::unique_ptr<QtGlyphAdvances>> tables;
  // The whole family list is part of the key, since two fonts with the same main family can differ
  // in their fallbacks.
  const QString key = font.families().join(QLatin1Char(',')) + QLatin1Char('|') + font.toString();
  auto it = tables.find(key);
  if (it == tables.end()) it = tables.emplace(key, std::unique_ptr<QtGlyphAdvances>(new QtGlyphAdvances(font))).first;
  return *it->second;
}

QtGlyphAdvances::QtGlyphAdvances(const QFont& font) : font_(font), bmp_(0x10000) {
  // The installed families, in the font's order; each draws what the ones
  // before it lack.
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  for (const QString& family : families) {
    if (!QFontDatabase::hasFamily(family)) continue;
    QFont one(font);
    one.setFamilies({family});
    one.setKerning(false);
    QRawFont raw = QRawFont::fromFont(one);
    if (raw.isValid()) raw_.push_back(raw);
  }
  // When none of the named families is installed, the font Qt picks instead is used. If that is
  // not valid either, the list stays empty and Measure leaves ordinary characters to Qt's text
  // drawing.
  if (raw_.empty()) {
    QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) raw_.push_back(raw);
  }
  const QFontMetrics metrics(font);
  qreal ascent = metrics.ascent();
  qreal descent = metrics.descent();
  for (const QRawFont& raw : raw_) {
    ascent = std::max(ascent, raw.ascent());
    descent = std::max(descent, raw.descent());
  }
  // Each part is rounded up by itself, so that neither is cut: an ascent of 11.2 and a descent of
  // 2.9 give 12 + 3 = 15.
  ascent_ = static_cast<int>(std::ceil(ascent));
  rowHeight_ = std::max(1, ascent_ + static_cast<int>(std::ceil(descent)));
  // A tab stop is 8 average characters, the average taken over the Latin
  // letters as the system edit control takes it. The font's own average
  // (averageCharWidth) counts every glyph it has: in a font with Chinese
  // glyphs that is the Chinese width, twice a Latin letter's.
  static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const int letters = metrics.horizontalAdvance(kLetters);
  // Adding 26, half of the 52 letters, rounds to the nearest pixel: a total of 390 gives 416 / 52
  // = 8 and a tab stop of 64. A font that gives the letters no width falls back to its space.
  const int average = letters > 0 ? (letters + 26) / 52 : metrics.horizontalAdvance(QLatin1Char(' '));
  tabStop_ = std::max(1, 8 * average);
  boxFont_ = QFont(font);
  boxFont_.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
  boxFont_.setBold(false);
  boxFont_.setItalic(false);
  boxFont_.setUnderline(false);
  boxFont_.setStrikeOut(false);
  // The label size follows from the row height, which must be known by now.
  boxFont_.setPixelSize(BoxLabelPixelSize(rowHeight_));
}

QtGlyphAdvances::Glyph QtGlyphAdvances::Measure(char32_t c) {
  Glyph g;
  // The look is settled before any font is asked, so a boxed character stays boxed even if a font
  // has a glyph for it.
  const CharLook look = AppearanceOf(c).look;
  if (look == CharLook::kNamedBox || look == CharLook::kHexBox) {
    g.kind = look == CharLook::kHexBox ? kEscape : kControl;
    g.advance = BoxAdvance(QFontMetrics(boxFont_).horizontalAdvance(BoxText(c)));
    return g;
  }
  const QString s = QString::fromUcs4(&c, 1);
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    const QRawFont& raw = raw_[i];
    if (!raw.supportsCharacter(c)) continue;
    // There is room for two, as a character from 0x10000 up is two UTF-16 units. The count goes in
    // as the capacity and comes back as the number of glyphs; only a single glyph other than 0,
    // the missing glyph, is taken, else the next font is tried.
    std::array<quint32, 2> glyphs{};
    int count = static_cast<int>(glyphs.size());
    if (!raw.glyphIndexesForChars(s.constData(), static_cast<int>(s.size()), glyphs.data(), &count) || count != 1 ||
        glyphs[0] == 0) {
      continue;
    }
    QPointF advance;
    raw.advancesForGlyphIndexes(glyphs.data(), &advance, 1);
    g.kind = kGlyph;
    g.glyph = glyphs[0];
    g.font = static_cast<std::uint8_t>(i);
    // Advances are whole pixels: 7.4 becomes 7 and 7.5 becomes 8.
    g.advance = static_cast<std::int32_t>(std::lround(advance.x()));
    return g;
  }
  // No raw font has it, so the glyph and font fields keep their zeros and mean nothing for this
  // kind.
  g.kind = kText;
  g.advance = QFontMetrics(font_).horizontalAdvance(s);
  return g;
}

}  // namespace tessaline
