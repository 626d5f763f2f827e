// The document model's share of the large-document budgets, without a
// window: a 64 MB GBK SQL text (1,000,000 lines) assigned and typed at, the
// join of 1,000,000 numbers into one 18 MB line as one assignment, and the x
// of the end of that line through the layout (the first time, which walks the
// line and builds its checkpoints, and again).
//
// Advances come from a fixed table standing in for a font (7 px for ASCII,
// 14 px for the rest), monospaced or not, so the layout's own cost shows.
// The counter "memory" is the model's bytes at rest (gap buffer and line
// index) per byte of text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/text_layout.h"

namespace {

constexpr int kLines = 1'000'000;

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

// 1,000,000 GBK SQL lines of about 64 bytes: 64 MB.
const std::string& SqlText() {
  static const std::string text = [] {
    const std::string comment = tessaline::FromUtf8("--客户资料", tessaline::kCodePageGbk);
    Lcg random{936};
    std::string all;
    all.reserve(static_cast<std::size_t>(kLines) * 64);
    for (int i = 0; i < kLines; ++i) {
      all += "update t_customer set name='";
      all += Digits(random.Next(100000), 5);
      all += "' where id=";
      all += Digits(random.Next(1000000), 7);
      all += ";";
      all += comment;
      all += "\r\n";
    }
    return all;
  }();
  return text;
}

// 1,000,000 numbers of 18 digits, one a line (20 MB).
const std::string& NumbersText() {
  static const std::string text = [] {
    Lcg random{18};
    std::string all;
    all.reserve(static_cast<std::size_t>(kLines) * 20);
    for (int i = 0; i < kLines; ++i) {
      all += Digits(random.Next(1000000000), 9) + Digits(random.Next(1000000000), 9);
      all += "\r\n";
    }
    return all;
  }();
  return text;
}

// The numbers joined: one line of 18 MB.
const std::string& LongLine() {
  static const std::string text = [] {
    std::string joined;
    const std::string& numbers = NumbersText();
    joined.reserve(numbers.size());
    for (char c : numbers) {
      if (c != '\r' && c != '\n') joined += c;
    }
    return joined;
  }();
  return text;
}

class TableAdvances : public tessaline::GlyphAdvances {
 public:
  explicit TableAdvances(bool mono) : mono_(mono) {}
  int Advance(char32_t c) override {
    if (c < 0x80) return mono_ ? 7 : 4 + static_cast<int>(c % 6);
    return 14;
  }
  int TabStop() override { return 56; }

 private:
  bool mono_;
};

double MemoryPerByte(const tessaline::DocumentMemo& memo) {
  return static_cast<double>(memo.Buffer().CapacityBytes()) / static_cast<double>(memo.Buffer().Length());
}

void SetText64MB(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  const std::string& text = SqlText();
  double memory = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto memo = std::make_unique<tessaline::BufferMemo>();
    state.ResumeTiming();
    memo->SetText(text);
    benchmark::DoNotOptimize(memo->LineCount());
    state.PauseTiming();
    memory = MemoryPerByte(*memo);
    memo.reset();
    state.ResumeTiming();
  }
  state.counters["memory"] = memory;
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(SetText64MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The status refresh's read: the width of every line, in one pass over the
// two parts of the buffer (the gap left in the middle of the text).
void LineWidths64MB(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::BufferMemo memo(SqlText());
  memo.Buffer().Replace(memo.Buffer().Length() / 2, 0, "");
  for (auto _ : state) benchmark::DoNotOptimize(memo.LineWidths());
}
BENCHMARK(LineWidths64MB)->Unit(benchmark::kMillisecond);

// The status refresh's read after an edit: the widest line, the widths kept
// from the read before and only the edited lines counted again. arg 0: a
// character typed at the end; arg 1: a line break typed in the middle (the
// kept widths of the lines after it move).
void MaxLineWidthAfterAnEdit64MB(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::BufferMemo memo(SqlText());
  benchmark::DoNotOptimize(memo.MaxLineWidth());
  const bool breakInTheMiddle = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    memo.SetSelStart(breakInTheMiddle ? memo.LineIndex(memo.LineCount() / 2) : static_cast<int>(memo.Buffer().Length()));
    memo.UserInsert(breakInTheMiddle ? "\r\n" : "x");
    state.ResumeTiming();
    benchmark::DoNotOptimize(memo.MaxLineWidth());
  }
}
BENCHMARK(MaxLineWidthAfterAnEdit64MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One typed character at the end of 64 MB, as the view does it: the edit,
// the layout told of it, the caret's x asked again.
void TypeAtEnd64MB(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::BufferMemo memo(SqlText());
  tessaline::TextLayout layout(memo);
  TableAdvances font(true);
  layout.SetAdvances(&font);
  memo.OnTextChanged = [&layout](const tessaline::TextChange& change) { layout.TextChanged(change); };
  memo.SetSelStart(static_cast<int>(memo.Buffer().Length()));
  for (auto _ : state) {
    memo.UserInsert("x");
    const std::size_t line = memo.Buffer().LineOfPosition(memo.Caret());
    benchmark::DoNotOptimize(layout.XOf(line, memo.Caret()));
  }
  state.counters["memory"] = MemoryPerByte(memo);
}
BENCHMARK(TypeAtEnd64MB)->Unit(benchmark::kMicrosecond);

// The first character typed into a freshly assigned 64 MB text: the gap is
// at the end already, so nothing is moved or reallocated.
void FirstTypeAfterSetText64MB(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  for (auto _ : state) {
    state.PauseTiming();
    auto memo = std::make_unique<tessaline::BufferMemo>(SqlText());
    memo->SetSelStart(static_cast<int>(memo->Buffer().Length()));
    state.ResumeTiming();
    memo->UserInsert("x");
    state.PauseTiming();
    memo.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FirstTypeAfterSetText64MB)->Unit(benchmark::kMicrosecond)->Iterations(5);

// 合并行 as the command does it: every line read, joined, and handed to the
// memo in one assignment; then the width of the line it makes (the view's
// horizontal range).
void JoinLines1M(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  TableAdvances font(true);
  for (auto _ : state) {
    state.PauseTiming();
    tessaline::BufferMemo memo(NumbersText());
    tessaline::TextLayout layout(memo);
    layout.SetAdvances(&font);
    memo.OnTextChanged = [&layout](const tessaline::TextChange& change) { layout.TextChanged(change); };
    state.ResumeTiming();
    const std::vector<std::string> lines = memo.Lines();
    std::string joined;
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size();
    joined.reserve(size);
    for (const std::string& l : lines) joined += l;
    memo.SetText(joined);
    benchmark::DoNotOptimize(layout.LineWidth(0));
  }
}
BENCHMARK(JoinLines1M)->Unit(benchmark::kMillisecond)->Iterations(5);

// x of the end of the 18 MB line: the first time walks the line (building a
// checkpoint every 4 KB), then it is a walk from the last checkpoint.
void XOfEnd18MBLine(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  const bool first = state.range(0) == 1;
  const bool mono = state.range(1) == 1;
  tessaline::BufferMemo memo(LongLine());
  TableAdvances font(mono);
  const std::size_t end = memo.Buffer().Length();
  auto layout = std::make_unique<tessaline::TextLayout>(memo);
  layout->SetAdvances(&font);
  layout->XOf(0, end);
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      layout = std::make_unique<tessaline::TextLayout>(memo);
      layout->SetAdvances(&font);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(layout->XOf(0, end));
  }
  state.SetLabel(std::string(first ? "first" : "repeated") + (mono ? ", monospaced ASCII" : ", proportional"));
}
BENCHMARK(XOfEnd18MBLine)->ArgsProduct({{1, 0}, {1, 0}})->Unit(benchmark::kMicrosecond);

// One character typed at the end of the 18 MB line, with the caret's x.
void TypeAtEnd18MBLine(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::BufferMemo memo(LongLine());
  tessaline::TextLayout layout(memo);
  TableAdvances font(true);
  layout.SetAdvances(&font);
  memo.OnTextChanged = [&layout](const tessaline::TextChange& change) { layout.TextChanged(change); };
  memo.SetSelStart(static_cast<int>(memo.Buffer().Length()));
  layout.XOf(0, memo.Caret());
  for (auto _ : state) {
    memo.UserInsert("x");
    benchmark::DoNotOptimize(layout.XOf(0, memo.Caret()));
  }
}
BENCHMARK(TypeAtEnd18MBLine)->Unit(benchmark::kMicrosecond);

// A walk that rewrites every line in order, one SetLine each: linear in the
// document (the gap and the index split move along with it).
void SetEveryLine1M(benchmark::State& state) {
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  for (auto _ : state) {
    state.PauseTiming();
    tessaline::BufferMemo memo(NumbersText());
    state.ResumeTiming();
    const tessaline::TextPos count = memo.LineCount();
    for (tessaline::TextPos i = 0; i < count; ++i) memo.SetLine(i, memo.Line(i) + ",");
    benchmark::DoNotOptimize(memo.LineCount());
  }
}
BENCHMARK(SetEveryLine1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
