// The program's own texts (captions, messages, the Chinese words it matches)
// are written in the source in UTF-8; the program works in the system code
// page. Cp gives such a text in the code page chosen at start.
#pragma once

#include <string>
#include <string_view>

#include "core/codepage.h"

namespace tessaline {

inline std::string Cp(std::string_view utf8) { return FromUtf8(utf8); }

}  // namespace tessaline
