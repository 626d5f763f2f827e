// The load's decision and conversion of a file (DecodeFileBytes) and the
// save's conversion back (FileBytesFromMemoText), on a Chinese SQL document
// of 1,000,000 lines (86 MB in GBK, 120 MB in UTF-8), held in GBK, UTF-8 and UTF-16 LE,
// under both system code pages. Only UTF-16 is converted (to UTF-8, the
// memo's); the GBK and UTF-8 rows show what the decision (the validity of
// the encoding) and the line-break scan cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/codepage.h"
#include "core/file_encoding.h"

namespace {

using tessaline::Encoding;

constexpr int kLines = 1'000'000;

std::string Digits(std::uint32_t value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10) text[static_cast<std::size_t>(i)] += value % 10;
  return text;
}

// The document in UTF-8, CR LF after every line.
const std::string& DocumentUtf8() {
  static const std::string text = [] {
    std::string all;
    all.reserve(static_cast<std::size_t>(kLines) * 90);
    for (int i = 0; i < kLines; ++i) {
      all += "insert into 客户 values(";
      all += Digits(static_cast<std::uint32_t>(i) * 7919u % 10000000u, 7);
      all += ", '张三丰', '北京市朝阳区建国路');  -- 备注：客户资料\r\n";
    }
    return all;
  }();
  return text;
}

std::string InEncoding(Encoding encoding) {
  const std::string& utf8 = DocumentUtf8();
  switch (encoding) {
    case Encoding::kGbk: return tessaline::FromUtf8(utf8, tessaline::kCodePageGbk);
    case Encoding::kUtf8: return utf8;
    default: {
      std::string out = "\xFF\xFE";
      for (char16_t u : tessaline::ToUtf16(utf8, tessaline::kCodePageUtf8)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
      }
      return out;
    }
  }
}

void Load(benchmark::State& state, Encoding encoding, int codePage) {
  tessaline::SetSystemCodePage(codePage);
  const std::string file = InEncoding(encoding);
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = file;  // the load hands its bytes over
    state.ResumeTiming();
    tessaline::DecodedFile decoded = tessaline::DecodeFileBytes(std::move(copy));
    if (decoded.outcome != tessaline::DecodeOutcome::kExact) state.SkipWithError("did not convert");
    benchmark::DoNotOptimize(decoded.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}

void Save(benchmark::State& state, Encoding encoding, int codePage) {
  tessaline::SetSystemCodePage(codePage);
  tessaline::DecodedFile decoded = tessaline::DecodeFileBytes(InEncoding(encoding));
  const std::string memo = decoded.text;  // CR LF already: the memo's text
  for (auto _ : state) {
    tessaline::EncodedFile file = tessaline::FileBytesFromMemoText(memo, decoded.format);
    if (file.badLine != 0) state.SkipWithError("did not convert");
    benchmark::DoNotOptimize(file.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(memo.size()));
}

#define TESSALINE_FORMAT_BENCH(Encoding_, CodePage)                                                             \
  BENCHMARK_CAPTURE(Load, Encoding_##_under_##CodePage, Encoding::Encoding_, tessaline::CodePage)             \
      ->Unit(benchmark::kMillisecond)                                                                         \
      ->Iterations(5);                                                                                        \
  BENCHMARK_CAPTURE(Save, Encoding_##_under_##CodePage, Encoding::Encoding_, tessaline::CodePage)             \
      ->Unit(benchmark::kMillisecond)                                                                         \
      ->Iterations(5)

TESSALINE_FORMAT_BENCH(kGbk, kCodePageGbk);
TESSALINE_FORMAT_BENCH(kGbk, kCodePageUtf8);
TESSALINE_FORMAT_BENCH(kUtf8, kCodePageGbk);
TESSALINE_FORMAT_BENCH(kUtf8, kCodePageUtf8);
TESSALINE_FORMAT_BENCH(kUtf16Le, kCodePageGbk);
TESSALINE_FORMAT_BENCH(kUtf16Le, kCodePageUtf8);

}  // namespace

BENCHMARK_MAIN();
