/*
 * Translates between the platform layer's own values (code page bytes, TFont, TColor, shift bits)
 * and Qt's, and ties a control's handle to the life of its QWidget. Text without a stated code
 * page goes through the system code page, font names included. ToQFont and FromQFont are the two
 * directions for fonts, and both consult the substitute table, so a face that is not installed
 * keeps its name and height on the way back. ApplyFont and DrawnFont build on ToQFont.
 */
#include "platform/qt/qt_internal.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QObject>
#include <QPalette>
#include <QStringList>

#include <limits>

#include "core/codepage.h"
#include "platform/font_substitutes.h"

namespace tessaline {

ControlHandle::ControlHandle(QWidget* w) : widget(w) {
  if (widget != nullptr) {
    // The lambda captures this with no context object, so Qt would not drop the connection when
    // the handle dies. The destructor has to disconnect it, or a widget that outlives its handle
    // would write into freed memory.
    destroyed_ = QObject::connect(widget, &QObject::destroyed, [this] { widget = nullptr; });
  }
}

// Only the connection ends here; the widget is not deleted, and whoever drops the handle must see
// to that.
ControlHandle::~ControlHandle() { QObject::disconnect(destroyed_); }

void ControlHandleDelete::operator()(ControlHandle* handle) const { delete handle; }

ControlHandlePtr MakeControlHandle(QWidget* widget) {
  return ControlHandlePtr(new ControlHandle(widget));
}

QWidget* ClientWidget(TForm* form) {
  if (form == nullptr || form->Handle() == nullptr) return nullptr;
  return form->Handle()->widget;
}

int MaxLengthOf(const QLineEdit& edit) {
  const int length = edit.maxLength();
  // Qt has no "unlimited" value, so the largest int stands for it and reads back as 0.
  // SetMaxLengthOf makes the same exchange the other way, and takes negative lengths as no limit
  // too.
  return length == std::numeric_limits<int>::max() ? 0 : length;
}

void SetMaxLengthOf(QLineEdit& edit, int length) {
  edit.setMaxLength(length > 0 ? length : std::numeric_limits<int>::max());
}

QString ToQString(std::string_view text) { return ToQString(text, SystemCodePage()); }

std::string FromQString(const QString& text) { return FromQString(text, SystemCodePage()); }

QString ToQString(std::string_view text, int codePage) {
  if (text.empty()) return QString();
  std::u16string u = ToUtf16(text, codePage);
  // The size counts UTF-16 units, not characters: one outside the basic plane takes two. QString
  // copies them, so u may go out of scope.
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& text, int codePage) {
  if (text.isEmpty()) return std::string();
  return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size())),
                   codePage);
}

QFont ToQFont(const TFont& font) {
  QFont f;
  QStringList families;
  const QString name = ToQString(font.Name);
  // The sign of Height is dropped, so -16 and 16 both give 16 pixels, and 0 falls back to 13.
  // FromQFont therefore returns a positive height for a font that had a negative one.
  int height = font.Height < 0 ? -font.Height : font.Height;
  if (height == 0) height = 13;
  int pixels = height;
  const FontSubstitute* row = name.isEmpty() ? nullptr : FindFontSubstitute(name.toStdString());
  if (row != nullptr && !QFontDatabase::hasFamily(name)) {
    // A designed face that is missing: its stand-ins draw it with the
    // designed advances. The designed name stays first (it matches no
    // installed family), so that the font reads back as it was named.
    families << name;
    for (std::string_view family : row->families) {
      families << QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
    }
    pixels = SubstitutePixelSize(*row, height);
    if ((font.Style & fsBold) != 0 && row->boldAddsAPixel) f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  } else {
    if (!name.isEmpty()) families << name;
    // Chinese renders whatever the named family covers.
    families << QStringLiteral("Noto Sans CJK SC");
  }
  f.setFamilies(families);
  f.setPixelSize(pixels);
  f.setBold((font.Style & fsBold) != 0);
  f.setItalic((font.Style & fsItalic) != 0);
  f.setUnderline((font.Style & fsUnderline) != 0);
  f.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return f;
}

TFont FromQFont(const QFont& font, TColor color) {
  TFont result;
  QStringList families = font.families();
  const QString name = families.isEmpty() ? font.family() : families.front();
  result.Name = FromQString(name);
  if (font.pixelSize() > 0) {
    result.Height = font.pixelSize();
  } else if (font.pointSizeF() > 0) {
    // Points become pixels at 96 dpi, rounded to nearest: 10 points give 13.33 and so 13, 11
    // points give 14.67 and so 15. With neither size set, Height keeps TFont's default.
    result.Height = static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
  }
  // A designed face drawn by its stand-in keeps its designed height.
  const FontSubstitute* row = name.isEmpty() ? nullptr : FindFontSubstitute(name.toStdString());
  if (row != nullptr && !QFontDatabase::hasFamily(name)) result.Height = DesignedHeight(*row, result.Height);
  result.Color = color;
  result.Style = (font.bold() ? fsBold : 0u) | (font.italic() ? fsItalic : 0u) |
                 (font.underline() ? fsUnderline : 0u) | (font.strikeOut() ? fsStrikeOut : 0u);
  return result;
}

QFont DrawnFont(const TFont& font) {
  QFont f = ToQFont(font);
  // Qt's font matching is asked before the family list is replaced, since the answer depends on
  // the whole list.
  const QFontInfo drawn(f);
  f.setFamilies(QStringList{drawn.family()});
  // The face by its own style name: a dialog looks the style up by name, and
  // the generic name of a weight (translated, too) matches none of a family's.
  f.setStyleName(drawn.styleName());
  return f;
}

QColor ToQColor(TColor color) {
  // Red is the lowest byte, the reverse of Qt's 0xRRGGBB: 0xFF8000 gives red 0, green 128, blue
  // 255. Bits above the low 24 are ignored.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

void ApplyFont(QWidget* widget, const TFont& font) {
  if (widget == nullptr) return;
  widget->setFont(ToQFont(font));
  QPalette palette = widget->palette();
  QColor c = ToQColor(font.Color);
  // Widgets differ in the role they draw text with (labels, edits, buttons), so all three get the
  // colour.
  palette.setColor(QPalette::WindowText, c);
  palette.setColor(QPalette::Text, c);
  palette.setColor(QPalette::ButtonText, c);
  widget->setPalette(palette);
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  // The bits add up: Shift with the left button held gives 1 + 8 = 9. kShiftDouble is not set
  // here, as neither argument tells of a double click.
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= kShiftShift;
  if (modifiers & Qt::AltModifier) s |= kShiftAlt;
  if (modifiers & Qt::ControlModifier) s |= kShiftCtrl;
  if (buttons & Qt::LeftButton) s |= kShiftLeft;
  if (buttons & Qt::RightButton) s |= kShiftRight;
  if (buttons & Qt::MiddleButton) s |= kShiftMiddle;
  return s;
}

TMouseButton MouseButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

}  // namespace tessaline
