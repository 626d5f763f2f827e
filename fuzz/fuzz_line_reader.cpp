// The document load's line reader: whatever the bytes, the memo text it gives
// ends every line with CR LF, holds no other LF, and keeps every other byte of
// the file in order (a CR that no LF follows, byte 26 included) up to the end
// marker: the first byte 26 of the run of bytes 26, CR and LF that ends the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = tessaline::TextFileLinesToMemoText(bytes);

  std::size_t tail = bytes.size();
  while (tail > 0 && (bytes[tail - 1] == '\x1a' || bytes[tail - 1] == '\r' || bytes[tail - 1] == '\n')) --tail;
  std::string_view kept = bytes.substr(0, bytes.find('\x1a', tail));
  // The file's content without its line breaks (LF and CR LF).
  std::string expectedContent;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == '\n' || (kept[i] == '\r' && i + 1 < kept.size() && kept[i + 1] == '\n')) continue;
    expectedContent += kept[i];
  }
  std::string content;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (text[i] == '\n') std::abort();
    content += text[i];
  }
  if (content != expectedContent) std::abort();
  if (!text.empty() && text.back() != '\n') std::abort();

  // The string-list splitting of the HTML export never yields a line break.
  for (const std::string& line : tessaline::SplitStringListText(bytes))
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
