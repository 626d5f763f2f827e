// The bulk reads of Memo, built on the line list alone, so that every memo
// has them; a memo that holds its text itself overrides them with one scan.
#include "core/memo.h"

#include <algorithm>

#include "core/codepage.h"

namespace tessaline {

bool HasOnlyCrLfBreaks(std::string_view s) {
  std::size_t lineFeeds = 0;
  for (std::size_t q = s.find('\n'); q != std::string_view::npos; q = s.find('\n', q + 1)) {
    if (q == 0 || s[q - 1] != '\r') return false;
    ++lineFeeds;
  }
  // Every LF has its CR; the CRs are all paired exactly when there are as many.
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\r')) == lineFeeds;
}

std::string NormalizeLineBreaks(std::string_view s) {
  if (HasOnlyCrLfBreaks(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + s.size() / 16 + 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool Memo::IsBlank() const {
  const int count = LineCount();
  for (int i = 0; i < count; ++i) {
    for (unsigned char c : Line(i)) {
      if (c > 32) return false;
    }
  }
  return true;  // the breaks between the lines are CR LF, codes 13 and 10
}

std::vector<std::string> Memo::Lines() const {
  const int count = LineCount();
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back(Line(i));
  return lines;
}

std::vector<int> Memo::LineWidths() const {
  const int count = LineCount();
  std::vector<int> widths;
  widths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) widths.push_back(static_cast<int>(Utf16Length(Line(i))));
  return widths;
}

}  // namespace tessaline
