// What one document's run reports: its messages for standard error, its
// output for standard output (the failing lines, a diff), and how it ended.
// Each document's report is made whole and then printed at once, in the
// order of the files, so that nothing interleaves and nothing depends on the
// number of threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline::batch {

// The name messages give standard input, as grep gives it.
inline constexpr std::string_view kStandardInputName = "(standard input)";

struct DocumentReport {
  std::string err;  // whole lines, in the desktop's code page
  std::string out;  // bytes for standard output
  bool error = false;
  bool changed = false;
  std::size_t idChecked = 0;
  std::size_t idFailed = 0;
  std::vector<std::pair<std::string, std::size_t>> verdictCounts;  // in order of first appearance

  // "NAME: text" or "NAME:LINE: text" (line from 1; 0 for none).
  void Message(std::string_view name, std::size_t line, std::string_view text);
  void Error(std::string_view name, std::size_t line, std::string_view text) {
    error = true;
    Message(name, line, text);
  }
  void CountVerdict(const std::string& verdict, std::size_t count = 1);
  // The identity check's summary lines.
  void IdSummary(std::string_view name);
};

// A text of a document (a verdict, a line the identity check quotes) in the
// desktop's code page, for the messages and the listing of failing lines;
// what the desktop cannot hold is '?'. In a document of raw bytes the
// program's own texts are GBK bytes, and its bytes are read as GBK: a byte
// that is no character stays the byte it is.
std::string DocumentTextToDesktop(const std::string& text, int documentCodePage);

}  // namespace tessaline::batch
