/*
 * Builds the paste notice, and cuts a long input in one forward pass that counts characters and
 * lines together.
 */
#include "core/input_limits.h"

#include "core/codepage.h"
#include "core/program_text.h"

namespace tessaline {

std::string PasteCutText() {
  return Cp("粘贴的内容过长，已截断为 ") + std::to_string(kInputBoxMaxLength) + Cp(" 个字符。");
}

std::string QuoteForMessage(std::string_view text) {
  std::size_t characters = 0;
  std::size_t lines = 1;
  for (std::size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    if (c == '\r' || c == '\n') {
      const std::size_t breakLength = c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
      // A break with nothing after it adds no line. The eleventh line cuts the text before its
      // break, leaving ten lines.
      if (pos + breakLength < text.size() && ++lines > kQuoteMaxLines) {
        return std::string(text.substr(0, pos)) + Cp("…");
      }
      pos += breakLength;
      continue;
    }
    if (++characters > kQuoteMaxCharacters) return std::string(text.substr(0, pos)) + Cp("…");
    pos += CharLength(text, pos);
  }
  return std::string(text);
}

}  // namespace tessaline
