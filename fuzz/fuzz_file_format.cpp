// A file's format: whatever the bytes, on either desktop, the load either
// refuses them (UTF-16 that is not valid UTF-16) or gives a text that the
// save turns back into exactly the same bytes, mark included; a text taken
// from UTF-16 is valid UTF-8, never a stray byte. The decision
// agrees with the load's and does not depend on the desktop but for an ASCII
// file, and the memo's lines of an LF or CR LF text save back whole.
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
    if (decoded.format.encoding != detected.encoding || decoded.format.asIs != detected.asIs) std::abort();
    if (codePage == tessaline::kCodePageUtf8 && tessaline::HasNonAscii(bytes)) {
      tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
      if (!(tessaline::DetectEncoding(bytes) == detected)) std::abort();  // the same on the other desktop
      tessaline::SetSystemCodePage(codePage);
    }
    const tessaline::EncodedFile saved = tessaline::EncodeText(decoded.text, decoded.format);
    if (saved.badLine != 0 || saved.bytes != bytes) std::abort();
    const bool fromUtf16 = decoded.format.encoding == tessaline::Encoding::kUtf16Le ||
                           decoded.format.encoding == tessaline::Encoding::kUtf16Be;
    if (fromUtf16 && !tessaline::IsValidUtf8(decoded.text)) std::abort();
    // The memo's lines: a text with no byte 26 and a form the format names
    // (every break LF; a CR in it is a character) saves back byte for byte.
    if (decoded.text.find('\x1A') == std::string::npos && decoded.format.breaks == tessaline::LineBreaks::kLf) {
      const std::string memo = tessaline::TextFileLinesToMemoText(decoded.text);
      if (tessaline::FileBytesFromMemoText(memo, decoded.format).bytes != bytes) std::abort();
    }
  }
  return 0;
}
