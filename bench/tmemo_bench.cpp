// TMemo on a GBK SQL document of 1,000,000 lines: assigning and
// reading the whole text, the bulk reads of the status refresh, one
// character typed at the end, one line written in the middle.
//
// Runs on the offscreen platform with the window shown, so that typing also
// pays for the repaint it causes.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtGlobal>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/memo_control.h"
#include "platform/qt/qt_internal.h"

namespace {

using tessaline::TForm;
using tessaline::TMemo;

constexpr int kLines = 1'000'000;

// insert into t_user(id,name,addr) values(12345,'张三','北京市海淀区中关村大街27号');
// with a running id, in GBK.
const std::string& SqlText() {
  static const std::string text = [] {
    const std::string head = "insert into t_user(id,name,addr) values(";
    const std::string tail = tessaline::FromUtf8(",'张三','北京市海淀区中关村大街27号');", tessaline::kCodePageGbk);
    std::string all;
    all.reserve(static_cast<std::size_t>(kLines) * (head.size() + tail.size() + 9));
    for (int i = 0; i < kLines; ++i) {
      all += head;
      all += std::to_string(10000 + i % 90000);
      all += tail;
      all += "\r\n";
    }
    return all;
  }();
  return text;
}

// One shown window with the memo, kept for the whole run.
struct Window {
  TForm form;
  TMemo* memo;
  Window() : memo(new TMemo(&form, "mFile")) {
    form.SetClientSize(400, 450);
    memo->SetBounds(0, 190, 311, 260);
    memo->OnChange = [] {};
    form.Show();
    tessaline::Application->ProcessAllMessages();
  }
};

// Made on first use; main() ends it before the application object goes.
std::unique_ptr<Window> g_window;

Window& TheWindow() {
  if (!g_window) g_window = std::make_unique<Window>();
  return *g_window;
}

TMemo& LoadedMemo() {
  TMemo& memo = *TheWindow().memo;
  if (memo.Text().size() < SqlText().size()) memo.SetText(SqlText());
  return memo;
}

void BM_SetText(benchmark::State& state) {
  TMemo& memo = *TheWindow().memo;
  const std::string& a = SqlText();
  const std::string b = a + "x";  // differs, so every assignment is a change
  bool flip = false;
  for (auto _ : state) {
    memo.SetText(flip ? b : a);
    flip = !flip;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
  memo.SetText(a);
}
BENCHMARK(BM_SetText)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SetTextEqual(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  const std::string text = memo.Text();
  for (auto _ : state) memo.SetText(text);
}
BENCHMARK(BM_SetTextEqual)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Text(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  for (auto _ : state) benchmark::DoNotOptimize(memo.Text());
}
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Lines(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  for (auto _ : state) benchmark::DoNotOptimize(memo.Lines());
}
BENCHMARK(BM_Lines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LineWidths(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  for (auto _ : state) benchmark::DoNotOptimize(memo.LineWidths());
}
BENCHMARK(BM_LineWidths)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IsBlank(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  for (auto _ : state) benchmark::DoNotOptimize(memo.IsBlank());
}
BENCHMARK(BM_IsBlank)->Unit(benchmark::kMicrosecond);

// What the status refresh reads besides the bulk reads.
void BM_CaretAndLineCount(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  memo.SetSelStart(static_cast<int>(SqlText().size()) / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(memo.LineCount());
    benchmark::DoNotOptimize(memo.CaretLine());
    benchmark::DoNotOptimize(memo.CaretColumn());
  }
}
BENCHMARK(BM_CaretAndLineCount)->Unit(benchmark::kMicrosecond);

// One character typed at the end, then the repaint it causes.
void BM_TypeTextAtEnd(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  memo.SetSelStart(static_cast<int>(memo.Text().size()));
  tessaline::Application->ProcessAllMessages();
  for (auto _ : state) {
    memo.TypeText("x");
    tessaline::Application->ProcessAllMessages();
  }
  memo.SetText(SqlText());
}
BENCHMARK(BM_TypeTextAtEnd)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same through a key press, as the user types it.
void BM_KeyPressAtEnd(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  memo.SetSelStart(static_cast<int>(memo.Text().size()));
  QWidget* widget = memo.Handle()->widget;
  tessaline::Application->ProcessAllMessages();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(widget, &release);
    tessaline::Application->ProcessAllMessages();
  }
  memo.SetText(SqlText());
}
BENCHMARK(BM_KeyPressAtEnd)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_SetLineMiddle(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  const std::string a = memo.Line(kLines / 2);
  const std::string b = a + tessaline::FromUtf8("改", tessaline::kCodePageGbk);
  bool flip = false;
  for (auto _ : state) {
    memo.SetLine(kLines / 2, flip ? a : b);
    flip = !flip;
  }
  memo.SetLine(kLines / 2, a);
}
BENCHMARK(BM_SetLineMiddle)->Unit(benchmark::kMicrosecond);

// A code-page position after a change in the middle: the line table is
// rebuilt from the changed line to the position's line.
void BM_SelStartAfterChangeInTheMiddle(benchmark::State& state) {
  TMemo& memo = LoadedMemo();
  const std::string a = memo.Line(kLines / 2);
  const std::string b = a + "y";
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    memo.SetLine(kLines / 2, flip ? a : b);
    flip = !flip;
    memo.SelectAll();
    state.ResumeTiming();
    benchmark::DoNotOptimize(memo.SelLength());  // walks the table to the end
  }
  memo.SetLine(kLines / 2, a);
}
BENCHMARK(BM_SelStartAfterChangeInTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::TApplication application(argc, argv);
  application.Initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("document: %d lines, %zu bytes of GBK\n", kLines, SqlText().size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_window.reset();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
  return 0;
}
