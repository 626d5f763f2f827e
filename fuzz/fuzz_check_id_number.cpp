// The identity-number check: never a crash, and exactly one verdict: empty
// or one of the program's texts.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/StringFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  const std::chrono::year_month_day today{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{20}};
  const std::string verdict = tessaline::CheckIdNumberOn(s, today);
  if (!verdict.empty()) {
    // One verdict: it opens with 【 and closes with 】, once each.
    const std::string open = "【", close = "】";
    if (verdict.rfind(open, 0) != 0) std::abort();
    if (verdict.size() < close.size() || verdict.compare(verdict.size() - close.size(), close.size(), close) != 0)
      std::abort();
    if (verdict.find(open, open.size()) != std::string::npos) std::abort();
  }
  if (s.size() != 15 && s.size() != 18 && verdict.empty()) std::abort();
  return 0;
}
