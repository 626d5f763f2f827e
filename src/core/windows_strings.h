// The program's strings and the Windows API's wide strings, both ways, in the
// code page our strings are in (the system's: 936, or UTF-8). For the
// Windows-only sources of the core; include after <windows.h>.
#pragma once

#include <algorithm>
#include <string>

#include "core/codepage.h"

namespace tessaline::os::windows {

// The code page our strings are in, as the system names it.
inline UINT StringCodePage() { return SystemCodePage() == kCodePageUtf8 ? CP_UTF8 : 936; }

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
  const int n = MultiByteToWideChar(StringCodePage(), 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(StringCodePage(), 0, text.data(), size, wide.data(), n);
  return wide;
}

inline std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 0x7FFFFFFF));
  const int n = WideCharToMultiByte(StringCodePage(), 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(StringCodePage(), 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

}  // namespace tessaline::os::windows
