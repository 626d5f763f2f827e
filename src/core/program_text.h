// The program's own texts (captions, messages, the Chinese words it matches)
// are written in the source in UTF-8. Cp gives such a text in the system code
// page, the desktop's, for the window and its boxes; DocText gives it in the
// working code page, for a text that enters the document (a verdict appended
// to a line, a character a command matches in the text).
#pragma once

#include <string>
#include <string_view>

#include "core/codepage.h"

namespace tessaline {

inline std::string Cp(std::string_view utf8) { return FromUtf8(utf8, SystemCodePage()); }
inline std::string DocText(std::string_view utf8) { return FromUtf8(utf8, WorkingCodePage()); }

}  // namespace tessaline
