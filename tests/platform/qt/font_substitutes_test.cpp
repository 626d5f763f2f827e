// The stand-in fonts: every designed face, under each of its names, is drawn
// by an installed family with the advances the layout was drawn for.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include <ostream>
#include <string>
#include <string_view>

#include "core/codepage.h"
#include "platform/font_substitutes.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {
namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

TFont Designed(std::string_view utf8Name, int height, TFontStyles style = 0) {
  return TFont{FromUtf8(utf8Name), height, clWindowText, style, 1};
}

}  // namespace
void PrintTo(const FontSubstitute& row, std::ostream* os) { *os << row.names[0]; }
namespace {

class FontSubstituteTest : public ::testing::TestWithParam<FontSubstitute> {};

TEST_P(FontSubstituteTest, EveryNameIsDrawnByAnInstalledFamilyWithTheDesignedAdvances) {
  const FontSubstitute& row = GetParam();
  for (std::string_view family : row.families) {
    EXPECT_TRUE(QFontDatabase::hasFamily(Q(family))) << family << " is not installed";
  }
  for (std::string_view name : row.names) {
    if (name.empty()) continue;
    SCOPED_TRACE(std::string(name));
    const FontSubstitute* found = FindFontSubstitute(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->names[0], row.names[0]);
    const QFont font = ToQFont(Designed(name, row.designedHeight));
    EXPECT_EQ(QFontInfo(font).family(), Q(row.families[0]));
    const QFontMetrics metrics(font);
    EXPECT_EQ(metrics.horizontalAdvance(QChar(u'0')), row.latinAdvance);
    if (row.chineseAdvance > 0) {
      for (QChar c : QStringLiteral("a-M ")) {
        EXPECT_EQ(metrics.horizontalAdvance(c), row.latinAdvance) << static_cast<int>(c.unicode());
      }
      EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("中文")), 2 * row.chineseAdvance);
      EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("1000000")), 7 * row.latinAdvance);
    }
    // Read back, the font is the designed one again, name and height.
    EXPECT_EQ(FromQFont(font, clWindowText), Designed(name, row.designedHeight));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FontSubstituteTest, ::testing::ValuesIn(FontSubstitutes()),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// The designed metrics themselves: the window's 黑体 and the rules' 宋体
// draw a Chinese character 12 and a Latin one 6 pixels wide; the rules' 190
// bold dashes span their designed 1330 pixels; Tahoma has a stand-in.
TEST(FontSubstitutes, TheDesignedFacesAreInTheTable) {
  for (const char* name : {"黑体", "SimHei", "宋体", "SimSun", "simsun", "新宋体", "Tahoma", "TAHOMA"}) {
    EXPECT_NE(FindFontSubstitute(name), nullptr) << name;
  }
  const QFontMetrics window(ToQFont(Designed("黑体", 13)));
  EXPECT_EQ(window.horizontalAdvance(QChar(u'8')), 6);
  EXPECT_EQ(window.horizontalAdvance(QStringLiteral("最大列数：")), 60);
  const QFontMetrics rule(ToQFont(Designed("宋体", 12, fsBold)));
  EXPECT_EQ(rule.horizontalAdvance(QString(190, QLatin1Char('-'))), 1330);
  const QFontMetrics plain(ToQFont(Designed("宋体", 12)));
  EXPECT_EQ(plain.horizontalAdvance(QChar(u'-')), 6);
  EXPECT_EQ(plain.horizontalAdvance(QChar(u'宋')), 12);
  EXPECT_NE(QFontInfo(ToQFont(Designed("Tahoma", 11))).family(), QFontInfo(QFont()).family());
}

// Other heights scale; a face that is not in the table is asked for as named.
TEST(FontSubstitutes, OtherHeightsScaleAndOtherFacesPassThrough) {
  const FontSubstitute& heiti = *FindFontSubstitute("黑体");
  EXPECT_EQ(SubstitutePixelSize(heiti, 26), 24);
  EXPECT_EQ(DesignedHeight(heiti, 24), 26);
  EXPECT_EQ(ToQFont(Designed("黑体", 26)).pixelSize(), 24);
  EXPECT_EQ(FindFontSubstitute("DejaVu Sans"), nullptr);
  EXPECT_EQ(FindFontSubstitute(""), nullptr);
  const QFont other = ToQFont(Designed("DejaVu Sans", 15));
  EXPECT_EQ(other.pixelSize(), 15);
  EXPECT_EQ(QFontInfo(other).family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(FromQFont(other, clWindowText), Designed("DejaVu Sans", 15));
}

// The font dialog is given the family that is drawn, not the missing name.
TEST(FontSubstitutes, TheDrawnFontNamesTheStandIn) {
  const QFont drawn = DrawnFont(Designed("Tahoma", 11));
  EXPECT_EQ(drawn.families(), QStringList{Q(FindFontSubstitute("Tahoma")->families[0])});
  EXPECT_EQ(drawn.pixelSize(), 11);
}

}  // namespace
}  // namespace tessaline
