// The program's one setting.
#pragma once

namespace tessaline {

// The maker's home page, opened by a double click on the signature label Label14.
inline constexpr const char* kMakerHomePage = "https://olvarin.example/";

}  // namespace tessaline
