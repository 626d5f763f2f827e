// The lines of a text as the memo holds it: lines separated by CR LF, no
// empty line after a final break, no line at all in an empty text. An LF
// without its CR (which a memo never holds) is an ordinary byte of its line.
//
// The walk hands out views into the text, so a command reads every line of a
// document without copying one.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tessaline {

struct TextLine {
  std::string_view text;  // without its break
  bool hasBreak = false;  // a CR LF follows (false only for a last line without one)
  std::size_t start = 0;  // where the line starts in the text
};

class LineWalker {
 public:
  explicit LineWalker(std::string_view text) : text_(text) {}

  // The next line, or false after the last.
  bool Next(TextLine& line) {
    if (pos_ >= text_.size()) return false;
    const char* base = text_.data();
    std::size_t from = pos_;
    for (;;) {
      const void* hit = std::memchr(base + from, '\n', text_.size() - from);
      if (hit == nullptr) {
        line = {text_.substr(pos_), false, pos_};
        pos_ = text_.size();
        return true;
      }
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      if (lf > pos_ && base[lf - 1] == '\r') {
        line = {text_.substr(pos_, lf - 1 - pos_), true, pos_};
        pos_ = lf + 1;
        return true;
      }
      from = lf + 1;
    }
  }

  // Where the next line starts (the text's length after the last).
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The number of lines.
inline std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  LineWalker walker(text);
  TextLine line;
  while (walker.Next(line)) ++count;
  return count;
}

}  // namespace tessaline
