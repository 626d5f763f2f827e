// The text commands of the library on a document of 1,000,000 lines held in
// a BufferMemo: 18-character identity-like numbers (about 20 MB, UTF-8 or
// GBK alike, since it is all ASCII) and, for the commands that act on letters
// and blanks, a GBK SQL text of the same line count.
//
// Each iteration restores the document (not timed) and runs one command.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"

namespace {

constexpr int kLines = 1'000'000;

// A small deterministic generator, so every run measures the same text.
struct Lcg {
  std::uint64_t state;
  std::uint32_t Next(std::uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  }
};

std::string Digits(std::uint32_t value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10) text[static_cast<std::size_t>(i)] += value % 10;
  return text;
}

// 1,000,000 identity-like numbers: an address code, a real birth date between
// 1940 and 2009, a sequence code and the check character; one in 16 has a
// wrong check character, so the check produces some verdicts.
const std::string& IdText() {
  static const std::string text = [] {
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    Lcg random{20240615};
    std::string all;
    all.reserve(static_cast<std::size_t>(kLines) * 20);
    for (int i = 0; i < kLines; ++i) {
      std::string id = Digits(110000 + random.Next(600000), 6) + Digits(1940 + random.Next(70), 4) +
                       Digits(1 + random.Next(12), 2) + Digits(1 + random.Next(28), 2) + Digits(random.Next(1000), 3);
      int sum = 0;
      for (int k = 0; k < 17; ++k) sum += (id[static_cast<std::size_t>(k)] - '0') * kWeights[k];
      int value = (12 - sum % 11) % 11;
      if (random.Next(16) == 0) value = (value + 1) % 11;
      id += value == 10 ? 'X' : static_cast<char>('0' + value);
      all += id;
      all += "\r\n";
    }
    return all;
  }();
  return text;
}

// 1,000,000 GBK SQL lines with blanks, letters, digits and Chinese comments.
const std::string& SqlText() {
  static const std::string text = [] {
    const std::string comment = tessaline::FromUtf8("  -- 更新客户资料　备注", tessaline::kCodePageGbk);
    Lcg random{936};
    std::string all;
    all.reserve(static_cast<std::size_t>(kLines) * 64);
    for (int i = 0; i < kLines; ++i) {
      if (random.Next(10) == 0) {
        all += "\r\n";  // a blank line now and then
        continue;
      }
      all += "update customer set name = 'Name";
      all += Digits(random.Next(100000), 5);
      all += "' where id = ";
      all += Digits(random.Next(1000000), 7);
      all += ";";
      all += comment;
      all += "\r\n";
    }
    return all;
  }();
  return text;
}

void RunCommand(benchmark::State& state, void (TStringFunction::*command)(tessaline::Memo&),
                const std::string& (*text)()) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  const std::string& document = text();
  tessaline::BufferMemo memo;
  for (auto _ : state) {
    state.PauseTiming();
    memo.SetText("");
    memo.SetText(document);
    memo.SetSelStart(0);
    state.ResumeTiming();
    (StringFunction->*command)(memo);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document.size()));
}

// The identity check over every line, as the menu command runs it: read the
// lines, check each and append the verdict of a failing one.
void CheckIdNumbers(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::BufferMemo memo(IdText());
  std::int64_t failing = 0;
  for (auto _ : state) {
    failing = 0;
    std::vector<std::string> lines = memo.Lines();
    for (std::string& line : lines) {
      if (line.empty()) continue;
      const std::string verdict = StringFunction->CheckIdNumber(line);
      if (!verdict.empty()) {
        line += verdict;
        ++failing;
      }
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["failing"] = static_cast<double>(failing);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(IdText().size()));
}

#define TESSALINE_COMMAND_BENCH(Command, Document)                                    \
  BENCHMARK_CAPTURE(RunCommand, Command/Document, &TStringFunction::Command, &Document##Text) \
      ->Unit(benchmark::kMillisecond)                                                  \
      ->Iterations(3)

TESSALINE_COMMAND_BENCH(DeleteBlankLines, Id);
TESSALINE_COMMAND_BENCH(DeleteSpaces, Id);
TESSALINE_COMMAND_BENCH(DeleteDigits, Id);
TESSALINE_COMMAND_BENCH(DeleteLetters, Id);
TESSALINE_COMMAND_BENCH(ConvertToUpper, Id);
TESSALINE_COMMAND_BENCH(ConvertToLower, Id);
TESSALINE_COMMAND_BENCH(CapitalizeLines, Id);
TESSALINE_COMMAND_BENCH(InsertLineNumbers, Id);
TESSALINE_COMMAND_BENCH(JoinLines, Id);
BENCHMARK(CheckIdNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);

TESSALINE_COMMAND_BENCH(DeleteBlankLines, Sql);
TESSALINE_COMMAND_BENCH(DeleteSpaces, Sql);
TESSALINE_COMMAND_BENCH(DeleteDigits, Sql);
TESSALINE_COMMAND_BENCH(DeleteLetters, Sql);
TESSALINE_COMMAND_BENCH(ConvertToUpper, Sql);
TESSALINE_COMMAND_BENCH(CapitalizeLines, Sql);

}  // namespace

BENCHMARK_MAIN();
