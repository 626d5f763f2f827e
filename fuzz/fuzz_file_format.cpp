// A file's format: whatever the bytes, under either code page, the load
// either refuses them (UTF-16 that does not fit) or gives a text that the
// save turns back into exactly the same bytes, mark included; a converted
// text holds characters only, never a shown stray byte. The decision agrees
// with the load's, and the memo's lines of an LF or CR LF text save back whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/codepage.h"
#include "core/file_encoding.h"
#include "core/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int codePage : {tessaline::kCodePageGbk, tessaline::kCodePageUtf8}) {
    tessaline::SetSystemCodePage(codePage);
    const tessaline::DetectedEncoding detected = tessaline::DetectEncoding(bytes);
    const tessaline::DecodedFile decoded = tessaline::DecodeFileBytes(bytes);
    if (decoded.format.bom != detected.bom) std::abort();
    if (decoded.outcome == tessaline::DecodeOutcome::kCannotOpen) {
      if (detected.encoding != tessaline::Encoding::kUtf16Le && detected.encoding != tessaline::Encoding::kUtf16Be) {
        std::abort();
      }
      continue;
    }
    if (decoded.format.encoding != detected.encoding && decoded.format.encoding != tessaline::SystemEncoding()) {
      std::abort();
    }
    const tessaline::EncodedFile saved = tessaline::EncodeText(decoded.text, decoded.format);
    if (saved.badLine != 0 || saved.bytes != bytes) std::abort();
    if (decoded.outcome == tessaline::DecodeOutcome::kExact && decoded.format.encoding != tessaline::SystemEncoding()) {
      for (char16_t u : tessaline::ToUtf16(decoded.text)) {
        if (tessaline::IsEscapeCodePoint(u)) std::abort();
      }
    }
    // The memo's lines: a text with no byte 26 and a form the format names
    // (every break LF; a CR in it is a character) saves back byte for byte.
    if (decoded.text.find('\x1A') == std::string::npos && decoded.format.breaks == tessaline::LineBreaks::kLf) {
      const std::string memo = tessaline::TextFileLinesToMemoText(decoded.text);
      if (tessaline::FileBytesFromMemoText(memo, decoded.format).bytes != bytes) std::abort();
    }
  }
  return 0;
}
