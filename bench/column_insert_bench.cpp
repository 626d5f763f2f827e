// The column insertion in the real window (offscreen) against awk doing the
// same transform on the same file, side by side in one run.
//
// The document: 1,000,000 lines of 18-digit numbers (20 MB with CR LF). For
// each mode the program's command (bt_addClick: reading the memo, both
// passes, writing the memo back) is timed, and so is awk reading the file
// and writing the transformed one. Before timing, each mode's output is
// checked against awk's, byte for byte (CR LF against LF).
//
// The padding modes run with MaxColumn 25, as if one line of 24 columns stood
// in the document: every number is padded by six copies of the content
// (with the refresh's own MaxColumn of 19 every line already has the width
// and nothing is padded).
//
//   bench_column_insert [--lines=N | --input=PATH] [--rows] [google benchmark flags]
// --input takes the numbers from a file (LF line ends) instead of making them;
// --rows adds machine-readable lines at the end, for bench/compare.sh:
//   ROW|work|ours_ms|awk|awk_ms|tool
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/system_seam.h"

namespace {

using Clock = std::chrono::steady_clock;

// A seam that shows nothing: a benchmark must never wait for a dialog.
class QuietSeam : public tessaline::SystemSeam {
 public:
  int MessageBox(const tessaline::MessageBoxRequest& request) override {
    std::cerr << "unexpected message box: " << tessaline::ToUtf8(request.text) << "\n";
    return tessaline::IDOK;
  }
  void ShowMessage(const std::string& text) override { std::cerr << "message: " << text << "\n"; }
  void ShowErrorReport(const std::string& text) override { std::cerr << "error: " << text << "\n"; }
  bool FileDialog(tessaline::FileDialogRequest&, std::string&) override { return false; }
  bool FontDialog(tessaline::TFont&) override { return false; }
  bool ShellOpen(const std::string&) override { return false; }
  void Sleep(unsigned) override {}
  bool TerminateProcess(int) override { return false; }
  void StartCommand(const std::vector<std::string>&) override {}
};

struct Mode {
  const char* name;     // the benchmark's name
  const char* list;     // ComboBox1 (UTF-8)
  const char* mode;     // ComboBox2 (UTF-8)
  const char* content;  // Edit1
  std::int32_t maxColumn;
  const char* awk;  // the same transform in awk
};

#define AWK_TRIM "sub(/^[ \\t]+/, \"\"); sub(/[ \\t]+$/, \"\"); "

const std::vector<Mode>& Modes() {
  static const std::vector<Mode> modes = {
      {"front", "", "前面", "X", 19, "{ " AWK_TRIM "print \"X\" $0 }"},
      {"back", "", "后面", "X", 19, "{ " AWK_TRIM "print $0 \"X\" }"},
      {"both", "", "前后", "X", 19, "{ " AWK_TRIM "if ($0 == \"\") print \"X\"; else print \"X\" $0 \"X\" }"},
      {"padfront", "", "前补", "0", 25,
       "{ " AWK_TRIM "n = length($0); if (n > 0 && n < 24) { p = \"\"; for (i = n; i < 24; i++) p = p \"0\"; "
       "print p $0 } else print $0 }"},
      {"padback", "", "后补", "0", 25,
       "{ " AWK_TRIM "n = length($0); if (n > 0 && n < 24) { p = \"\"; for (i = n; i < 24; i++) p = p \"0\"; "
       "print $0 p } else print $0 }"},
      {"columns", "1,10", "", "X", 19, "{ " AWK_TRIM "print \"X\" substr($0, 1, 9) \"X\" substr($0, 10) }"},
      {"columns+back", "1", "后面", "X", 19, "{ " AWK_TRIM "print \"X\" $0 \"X\" }"},
  };
  return modes;
}

struct Data {
  std::string dir;
  std::string input;      // the file, LF line ends
  std::string output;     // awk's output
  std::string memoText;   // the document as the memo holds it, CR LF
};
Data g_data;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void MakeFolder() {
  char pattern[] = "/tmp/tessaline-colins-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  g_data.dir = pattern;
  g_data.output = g_data.dir + "/awk-out.txt";
}

// The numbers of a file with LF line ends; the memo holds them with CR LF.
void ReadData(const std::string& path) {
  MakeFolder();
  g_data.input = path;
  const std::string file = ReadFile(path);
  g_data.memoText.reserve(file.size() + file.size() / 8);
  for (char c : file) {
    if (c == '\n') g_data.memoText += '\r';
    g_data.memoText += c;
  }
}

void MakeData(long lines) {
  MakeFolder();
  g_data.input = g_data.dir + "/numbers.txt";
  std::mt19937_64 random(20240601);
  std::string file;
  file.reserve(static_cast<std::size_t>(lines) * 19);
  g_data.memoText.reserve(static_cast<std::size_t>(lines) * 20);
  char digits[19];
  for (long i = 0; i < lines; ++i) {
    std::uint64_t v = random();
    digits[0] = static_cast<char>('1' + v % 9);
    v /= 9;
    for (int k = 1; k < 18; ++k) {
      if (k == 9) v = random();
      digits[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    file.append(digits, 18);
    file += '\n';
    g_data.memoText.append(digits, 18);
    g_data.memoText += "\r\n";
  }
  std::ofstream(g_data.input, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// Puts the document and the inputs into the window (not timed).
void Prepare(const Mode& mode) {
  Form1->Timer1->SetEnabled(false);
  Form1->mFile->SetText(g_data.memoText);
  MaxColumn = mode.maxColumn;
  Form1->ComboBox1->SetText(tessaline::FromUtf8(mode.list));
  Form1->ComboBox2->SetText(tessaline::FromUtf8(mode.mode));
  Form1->Edit1->SetText(tessaline::FromUtf8(mode.content));
  tessaline::Application->ProcessAllMessages();
  Form1->Timer1->SetEnabled(false);
}

// The command as a click runs it, and the window's events after it.
double RunOurs() {
  const auto start = Clock::now();
  Form1->bt_addClick(Form1->bt_add);
  tessaline::Application->ProcessAllMessages();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunAwk(const Mode& mode) {
  const std::string command = "LC_ALL=C awk " + ShellQuote(mode.awk) + " " + ShellQuote(g_data.input) + " > " +
                              ShellQuote(g_data.output);
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::cerr << "awk failed: " << command << "\n";
    std::exit(1);
  }
  return seconds;
}

bool Verify(const Mode& mode) {
  Prepare(mode);
  RunOurs();
  std::string ours = Form1->mFile->Text();
  std::string lf;
  lf.reserve(ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == '\r' && i + 1 < ours.size() && ours[i + 1] == '\n') continue;
    lf += ours[i];
  }
  RunAwk(mode);
  if (lf != ReadFile(g_data.output)) {
    std::cerr << "mode " << mode.name << ": the window's result differs from awk's\n";
    return false;
  }
  return true;
}

// Collects the median of each benchmark for the side-by-side table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  TableReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  double Median(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  long lines = 1000000;
  std::string input;
  bool rows = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lines=", 8) == 0) {
      lines = std::atol(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--input=", 8) == 0) {
      input = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--rows") == 0) {
      rows = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);

  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::TApplication application(argc, argv);
  tessaline::InstallSeam(std::make_unique<QuietSeam>());
  application.Initialize();
  application.CreateForm(Form1);
  Form1->Show();
  application.ProcessAllMessages();

  if (input.empty()) {
    MakeData(lines);
  } else {
    ReadData(input);
  }
  std::cout << input << " " << std::count(g_data.memoText.begin(), g_data.memoText.end(), '\n') << " lines, " << g_data.memoText.size() << " bytes in the memo; awk: "
            << std::flush;
  if (std::system("awk --version 2>/dev/null | head -1") != 0) std::cout << "\n";

  bool agree = true;
  for (const Mode& mode : Modes()) agree = Verify(mode) && agree;
  if (!agree) return 1;
  std::cout << "every mode gives awk's output\n";

  for (const Mode& mode : Modes()) {
    benchmark::RegisterBenchmark((std::string("ours/") + mode.name).c_str(),
                                 [&mode](benchmark::State& state) {
                                   for (auto _ : state) {
                                     Prepare(mode);
                                     state.SetIterationTime(RunOurs());
                                   }
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("awk/") + mode.name).c_str(),
                                 [&mode](benchmark::State& state) {
                                   for (auto _ : state) state.SetIterationTime(RunAwk(mode));
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-14s %12s %12s %8s   %s\n", "mode", "ours (ms)", "awk (ms)", "ratio", "column list + mode");
  std::string rowLines;
  bool withinBudget = true;
  for (const Mode& mode : Modes()) {
    const double ours = reporter.Median(std::string("ours/") + mode.name);
    const double awk = reporter.Median(std::string("awk/") + mode.name);
    if (ours == 0 || awk == 0) continue;  // filtered out
    const std::string box = std::string(mode.list) + (mode.list[0] && mode.mode[0] ? "+" : "") + mode.mode;
    std::printf("%-14s %12.1f %12.1f %8.2f   %s\n", mode.name, ours, awk, ours / awk, box.c_str());
    withinBudget = withinBudget && ours <= awk;
    char row[256];
    std::snprintf(row, sizeof row, "ROW|column insertion: %s|%.1f|awk|%.1f|tool\n", mode.name, ours, awk);
    rowLines += row;
  }
  std::printf("budget (ours <= awk): %s\n", withinBudget ? "met" : "NOT met");
  if (rows) std::fputs(rowLines.c_str(), stdout);

  std::filesystem::remove_all(g_data.dir);  // the input file given with --input is elsewhere
  delete Form1;
  Form1 = nullptr;
  benchmark::Shutdown();
  return 0;
}
