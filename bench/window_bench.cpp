// The main window on a 1,000,000-line GBK SQL file (~65 MB): opening it
// through the load (budget 1 s), one status refresh tick (30 ms), typing one
// character at its end (16 ms) and saving it back (0.5 s). Offscreen, the real
// TForm1, a seam that answers every box at once.
//
//   bench_window [--huge-line]   (--huge-line adds the tick on a 20 MB single line)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/system_seam.h"

namespace {

// Answers everything at once and shows nothing.
class QuietSeam : public tessaline::SystemSeam {
 public:
  int MessageBox(const tessaline::MessageBoxRequest&) override { return tessaline::IDOK; }
  void ShowMessage(const std::string&) override {}
  void ShowErrorReport(const std::string& text) override {
    std::fprintf(stderr, "error report: %s\n", text.c_str());
    std::abort();
  }
  bool FileDialog(tessaline::FileDialogRequest&, std::string&) override { return false; }
  bool FontDialog(tessaline::TFont&) override { return false; }
  bool ShellOpen(const std::string&) override { return true; }
  void Sleep(unsigned) override {}
  bool TerminateProcess(int) override { return false; }
  void StartCommand(const std::vector<std::string>&) override {}
};

const std::string kSqlPath = "/tmp/tessaline-window-bench.sql";
const std::string kSavePath = "/tmp/tessaline-window-bench-saved.sql";

void WriteSqlFile() {
  // "张三", "北京" in GBK.
  const std::string name = "\xD5\xC5\xC8\xFD";
  const std::string city = "\xB1\xB1\xBE\xA9";
  std::string text;
  text.reserve(66'000'000);
  char id[16];
  for (int i = 0; i < 1'000'000; ++i) {
    std::snprintf(id, sizeof id, "%07d", i);
    text += "insert into t_user(id,name,city) values(";
    text += id;
    text += ",'" + name + "','" + city + "');\r\n";
  }
  std::ofstream(kSqlPath, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

void BM_OpenIntoWindow(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Form1->mFile->SetText("");
    Form1->fileDir->SetText(kSqlPath);
    state.ResumeTiming();
    Form1->btnOpenClick(Form1->btnOpen);
  }
  state.counters["lines"] = Form1->mFile->LineCount();
  state.SetLabel("budget 1000 ms");
}

void BM_StatusTick(benchmark::State& state) {
  for (auto _ : state) Form1->Timer1Timer(Form1->Timer1);
  state.counters["MaxColumn"] = MaxColumn;
  state.SetLabel("budget 30 ms");
}

void BM_TypeAtTheEnd(benchmark::State& state) {
  Form1->mFile->SetSelStart(static_cast<int>(Form1->mFile->Text().size()));
  for (auto _ : state) Form1->mFile->TypeText("x");
  state.SetLabel("budget 16 ms");
}

void BM_Save(benchmark::State& state) {
  Form1->fileDir->SetText(kSavePath);
  for (auto _ : state) Form1->btnOKClick(Form1->btnOK);
  state.SetLabel("budget 500 ms");
}

// One line of 20,000,000 letters: MaxColumn ~20,000,001, so the tick builds a
// column list of that many items.
void BM_StatusTickHugeLine(benchmark::State& state) {
  Form1->mFile->SetText(std::string(20'000'000, 'x'));
  for (auto _ : state) {
    state.PauseTiming();
    Form1->ComboBox1->Clear();
    state.ResumeTiming();
    Form1->Timer1Timer(Form1->Timer1);
  }
  state.counters["items"] = Form1->ComboBox1->ItemCount();
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::signal(SIGXFSZ, SIG_IGN);
  bool hugeLine = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--huge-line") == 0) {
      hugeLine = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::TApplication application(count, args.data());
  tessaline::InstallSeam(std::make_unique<QuietSeam>());
  application.Initialize();
  application.CreateForm(Form1);
  Form1->Timer1->SetEnabled(false);  // the ticks are measured one by one, not left to the clock
  Form1->Timer2->SetEnabled(false);
  WriteSqlFile();

  benchmark::RegisterBenchmark("OpenIntoWindow/64MB", BM_OpenIntoWindow)
      ->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("StatusTick/64MB", BM_StatusTick)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("TypeAtTheEnd/64MB", BM_TypeAtTheEnd)
      ->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("Save/64MB", BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
  if (hugeLine) {
    benchmark::RegisterBenchmark("StatusTick/20MBSingleLine", BM_StatusTickHugeLine)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete Form1;
  Form1 = nullptr;
  std::remove(kSqlPath.c_str());
  std::remove(kSavePath.c_str());
  return 0;
}
