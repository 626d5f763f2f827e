// The memo's accessibility on a GBK SQL document of 1,000,000 lines (85 MB),
// with a listener in the process, as when a screen reader runs: the events of
// one typed character (their UTF-16 offsets), what a screen reader asks after
// it (the caret's line), the UTF-16 index built once and moved by an edit at
// the document's start. The first row is what one offset cost when it was
// counted from the start of the text.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <string>

#include "core/codepage.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/qt/memo_accessibility.h"
#include "platform/memo_control.h"
#include "core/memo_utf16_index.h"
#include "platform/qt/qt_internal.h"

namespace {

using tessaline::TForm;
using tessaline::TMemo;

constexpr int kLines = 1'000'000;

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

int g_events = 0;
void Listener(QAccessibleEvent*) { ++g_events; }

struct Window {
  TForm form;
  TMemo* memo;
  QAccessibleInterface* iface = nullptr;
  Window() : memo(new TMemo(&form, "mFile")) {
    form.SetClientSize(400, 450);
    memo->SetBounds(0, 190, 311, 260);
    memo->OnChange = [] {};
    form.Show();
    memo->SetText(SqlText());
    tessaline::Application->ProcessAllMessages();
    iface = QAccessible::queryAccessibleInterface(memo->Handle()->widget);
    tessaline::SetInProcessAccessibilityListener(Listener);
  }
  ~Window() { tessaline::SetInProcessAccessibilityListener(nullptr); }
};
std::unique_ptr<Window> g_window;
Window& TheWindow() {
  if (!g_window) g_window = std::make_unique<Window>();
  return *g_window;
}

void BM_OffsetCountedFromTheStart(benchmark::State& state) {
  const std::string& text = SqlText();
  for (auto _ : state) benchmark::DoNotOptimize(tessaline::Utf16Length(text));
}
BENCHMARK(BM_OffsetCountedFromTheStart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IndexBuiltWhole(benchmark::State& state) {
  TMemo& memo = *TheWindow().memo;
  for (auto _ : state) {
    tessaline::Utf16Index index(memo.Buffer());
    benchmark::DoNotOptimize(index.Length());
  }
}
BENCHMARK(BM_IndexBuiltWhole)->Unit(benchmark::kMillisecond)->Iterations(5);

// One character typed at the end: the change, its insert and caret events
// with UTF-16 offsets, and the repaint.
void BM_TypeAtEndListening(benchmark::State& state) {
  Window& w = TheWindow();
  const std::size_t end = w.memo->Buffer().Length();
  w.memo->SetSelection(end, end);
  (void)w.iface->textInterface()->characterCount();  // the index reaches the end once
  g_events = 0;
  for (auto _ : state) {
    w.memo->TypeText("x");
    tessaline::Application->ProcessAllMessages();
  }
  state.counters["events"] = static_cast<double>(g_events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TypeAtEndListening)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One character typed at the start: every checkpoint after it moves.
void BM_TypeAtStartListening(benchmark::State& state) {
  Window& w = TheWindow();
  w.memo->SetSelection(0, 0);
  (void)w.iface->textInterface()->characterCount();
  for (auto _ : state) {
    w.memo->TypeText("x");
    tessaline::Application->ProcessAllMessages();
  }
}
BENCHMARK(BM_TypeAtStartListening)->Unit(benchmark::kMicrosecond)->Iterations(200);

// What a screen reader asks when the caret moves near the end: the caret, its line, the count.
void BM_CaretLineNearTheEnd(benchmark::State& state) {
  Window& w = TheWindow();
  QAccessibleTextInterface* text = w.iface->textInterface();
  const std::size_t pos = w.memo->Buffer().Length() - 100;
  w.memo->SetSelection(pos, pos);
  for (auto _ : state) {
    int start = 0, end = 0;
    const int caret = text->cursorPosition();
    benchmark::DoNotOptimize(text->textAtOffset(caret, QAccessible::LineBoundary, &start, &end));
    benchmark::DoNotOptimize(text->characterCount());
  }
}
BENCHMARK(BM_CaretLineNearTheEnd)->Unit(benchmark::kMicrosecond);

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
  return 0;
}
