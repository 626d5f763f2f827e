// The bulk reads of Memo, built on the line list alone, so that every memo
// has them; a memo that holds its text itself overrides them with one scan.
#include "core/memo.h"

#include "core/codepage.h"

namespace tessaline {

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
