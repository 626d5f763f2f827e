// The code page conversion: every byte sequence survives bytes -> UTF-16 ->
// bytes and bytes -> UTF-8 -> bytes unchanged, in GBK, in UTF-8 and in raw
// bytes; the column count equals the UTF-16 length; character steps tile the
// text; the 8-bit form's length is the form's, and a GBK or raw text is its
// own form.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int codePage : {tessaline::kCodePageGbk, tessaline::kCodePageUtf8, tessaline::kCodePageRawBytes}) {
    const tessaline::WorkingCodePageScope working(codePage);
    const std::u16string wide = tessaline::ToUtf16(bytes);
    if (tessaline::FromUtf16(wide) != bytes) std::abort();
    if (tessaline::Utf16Length(bytes) != wide.size()) std::abort();
    const std::string utf8 = tessaline::ToUtf8(bytes);
    if (tessaline::FromUtf8(utf8) != bytes) std::abort();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      if (!tessaline::IsCharBoundary(bytes, pos)) std::abort();
      const std::size_t n = tessaline::CharLength(bytes, pos);
      if (n == 0 || pos + n > bytes.size()) std::abort();
      pos += n;
    }
    const std::string form = tessaline::EightBitForm(bytes);
    if (form.size() != tessaline::EightBitLength(bytes, codePage)) std::abort();
    if (codePage != tessaline::kCodePageUtf8 && form != bytes) std::abort();
  }
  return 0;
}
