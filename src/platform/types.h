// The small value types of the platform layer: objects, events, colours,
// fonts, mouse and message-box constants. No Qt here: src/app includes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessaline {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// 0x00BBGGRR: red in the low byte, green in the middle, blue in the high byte.
using TColor = std::uint32_t;
constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clMaroon = RGB(128, 0, 0);
inline constexpr TColor clWindowText = clBlack;

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font as the program speaks of it: the family name in the system code
// page (empty: the platform's default family), the character height in
// pixels, colour, style flags, character set.
struct TFont {
  std::string Name;
  int Height = 13;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  int Charset = 1;  // default character set
  friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

enum class TCursor { crDefault, crHandPoint };

struct TPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Message-box flags and answers (the values of the Windows API). The buttons
// are the low four bits: MB_OK (one OK button), MB_YESNOCANCEL (是, 否,
// 取消; Esc and the box's close button answer IDCANCEL) or MB_YESNO (是, 否);
// MB_DEFBUTTON1 makes the first button the default, MB_DEFBUTTON2 the second.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

}  // namespace tessaline
