// The string-to-integer conversion: it either gives a value or raises the
// conversion error with the input's text; a value written back in decimal
// reads as itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/input_limits.h"
#include "core/rtl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  std::int64_t tried = 0;
  const bool ok = tessaline::TryStrToInt64(s, tried);
  try {
    const std::int64_t value = tessaline::StrToInt64(s);
    if (!ok || value != tried) std::abort();
    if (tessaline::StrToInt64(tessaline::IntToStr(value)) != value) std::abort();
  } catch (const tessaline::EConvertError& e) {
    if (ok) std::abort();
    // The text quotes the input as a message box may show it (a long one cut),
    // and is a C string: an input holding a byte 0 shows up to that byte.
    const std::string expected = "'" + tessaline::QuoteForMessage(s) + "' is not a valid integer value";
    if (std::string(e.what()) != expected.substr(0, expected.find('\0'))) std::abort();
  }
  return 0;
}
