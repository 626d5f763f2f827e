/*
 * Verdicts are tallied as they come in and later turned into summary lines through Message, which
 * ends each entry with a line break.
 */
#include "batch/report.h"

#include "core/codepage.h"

namespace tessaline::batch {

void DocumentReport::Message(std::string_view name, std::size_t line, std::string_view text) {
  err.append(name);
  if (line != 0) err.append(":").append(std::to_string(line));
  err.append(": ").append(text);
  if (err.empty() || err.back() != '\n') err += '\n';
}

void DocumentReport::CountVerdict(const std::string& verdict, std::size_t count) {
  // Every call adds to the failures, so a line that passed must not be counted here.
  idFailed += count;
  for (auto& [text, counted] : verdictCounts) {
    if (text == verdict) {
      counted += count;
      return;
    }
  }
  verdictCounts.emplace_back(verdict, count);
}

// With idChecked 5 and two verdicts counted 2 and 1, this gives "5 lines checked, 3 failed", then
// "  2 " and "  1 " lines naming each verdict.
void DocumentReport::IdSummary(std::string_view name) {
  std::string line = std::to_string(idChecked) + " lines checked, ";
  line += idFailed == 0 ? std::string("all passed") : std::to_string(idFailed) + " failed";
  Message(name, 0, line);
  for (const auto& [verdict, count] : verdictCounts) Message(name, 0, "  " + std::to_string(count) + " " + verdict);
}

std::string DocumentTextToDesktop(const std::string& text, int documentCodePage) {
  const int from = documentCodePage == kCodePageRawBytes ? kCodePageGbk : documentCodePage;
  return ConvertCodePage(text, from, SystemCodePage());
}

}  // namespace tessaline::batch
