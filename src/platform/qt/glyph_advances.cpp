#include "platform/qt/glyph_advances.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointF>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "core/codepage.h"

namespace tessaline {

namespace {

constexpr int kBoxPadding = 2;  // each side of a box's text, inside the box
constexpr int kBoxMargin = 1;   // each side of a box, outside it

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }
bool IsEscape(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

QString Hex(unsigned value, int digits) {
  return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

QString QtGlyphAdvances::BoxText(char32_t c) {
  static const std::array<const char*, 32> kNames = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
      "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
  if (c < 0x20) return QLatin1String(kNames[c]);
  if (c == 0x7F) return QStringLiteral("DEL");
  if (IsEscape(c)) return Hex(static_cast<unsigned>(c - kEscapeBase), 2);
  return Hex(static_cast<unsigned>(c), 2);  // C1 controls
}

QtGlyphAdvances& QtGlyphAdvances::ForFont(const QFont& font) {
  static std::map<QString, std::unique_ptr<QtGlyphAdvances>> tables;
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
  ascent_ = static_cast<int>(std::ceil(ascent));
  rowHeight_ = std::max(1, ascent_ + static_cast<int>(std::ceil(descent)));
  // A tab stop is 8 average characters, the average taken over the Latin
  // letters as the system edit control takes it. The font's own average
  // (averageCharWidth) counts every glyph it has: in a font with Chinese
  // glyphs that is the Chinese width, twice a Latin letter's.
  static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const int letters = metrics.horizontalAdvance(kLetters);
  const int average = letters > 0 ? (letters + 26) / 52 : metrics.horizontalAdvance(QLatin1Char(' '));
  tabStop_ = std::max(1, 8 * average);
  boxFont_ = QFont(font);
  boxFont_.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
  boxFont_.setBold(false);
  boxFont_.setItalic(false);
  boxFont_.setUnderline(false);
  boxFont_.setStrikeOut(false);
  boxFont_.setPixelSize(std::max(6, rowHeight_ * 9 / 16));
}

QtGlyphAdvances::Glyph QtGlyphAdvances::Measure(char32_t c) {
  Glyph g;
  if (IsControl(c) || IsEscape(c)) {
    g.kind = IsEscape(c) ? kEscape : kControl;
    g.advance = QFontMetrics(boxFont_).horizontalAdvance(BoxText(c)) + 2 * (kBoxPadding + kBoxMargin);
    return g;
  }
  const QString s = QString::fromUcs4(&c, 1);
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    const QRawFont& raw = raw_[i];
    if (!raw.supportsCharacter(c)) continue;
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
    g.advance = static_cast<std::int32_t>(std::lround(advance.x()));
    return g;
  }
  g.kind = kText;
  g.advance = QFontMetrics(font_).horizontalAdvance(s);
  return g;
}

}  // namespace tessaline
