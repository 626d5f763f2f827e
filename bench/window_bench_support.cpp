/*
 * Helps benchmark programs drive the real main window without a person and report timings. A
 * program takes its own flags out of the command line first, then StartApplication builds the
 * application and Form1 from what is left, and ShowForm runs its events. Measured work goes to
 * Google Benchmark through Register; MedianReporter keeps one figure per benchmark, which RowLine
 * turns into text. Failed shell commands and folder creation end the program.
 */
#include "window_bench_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/file1.h"
#include "core/codepage.h"

namespace tessaline::bench {

int ReportingSeam::MessageBox(const MessageBoxRequest& request) {
  std::cerr << "unexpected message box: " << ToUtf8(request.text) << "\n";
  // IDOK lets the work carry on as if the user had confirmed, so a run never stalls here.
  return IDOK;
}

void ReportingSeam::ShowMessage(const std::string& text) { std::cerr << "message: " << text << "\n"; }

void ReportingSeam::ShowErrorReport(const std::string& text) { std::cerr << "error: " << text << "\n"; }

void UseOffscreenUnlessSet() {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

OtherArgs::OtherArgs(int argc, char** argv, const std::function<bool(const char*)>& take) {
  for (int i = 0; i < argc; ++i) {
    if (!take(argv[i])) args_.push_back(argv[i]);
  }
  // Counted before the null is added, so argc excludes it. The entries are the caller's own argv
  // pointers, not copies.
  argc_ = static_cast<int>(args_.size());
  args_.push_back(nullptr);
}

bool DocumentFlags::Take(const char* arg) {
  // 8 is the length of both prefixes, so "--lines=500" leaves "500" for atol, which gives 0 for
  // text that is no number.
  if (std::strncmp(arg, "--lines=", 8) == 0) {
    lines = std::atol(arg + 8);
  } else if (std::strncmp(arg, "--input=", 8) == 0) {
    input = arg + 8;
  } else if (std::strcmp(arg, "--rows") == 0) {
    rows = true;
  } else {
    return false;
  }
  return true;
}

namespace {
// A cache folder of the run's own, for the recovery copies of unsaved edits
// the window makes: none reaches the user's own cache. Removed at the end.
class RunCacheFolder {
 public:
  RunCacheFolder() {
    char pattern[] = "/tmp/tessaline-bench-cache-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    ::setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
  }
  ~RunCacheFolder() {
    // With an error_code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};
}  // namespace

std::unique_ptr<TApplication> StartApplication(int& argc, char** argv, std::unique_ptr<SystemSeam> seam) {
  // Static, so the folder outlives the returned application and is removed at program exit; built
  // first, so XDG_CACHE_HOME is set before the application exists.
  static RunCacheFolder cache;
  SetSystemCodePage(kCodePageGbk);
  auto application = std::make_unique<TApplication>(argc, argv);
  InstallSeam(std::move(seam));
  application->Initialize();
  application->CreateForm(Form1);
  return application;
}

void ShowForm() {
  Form1->Show();
  Application->ProcessAllMessages();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string WithoutCr(const std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR directly before an LF goes: CR CR LF becomes CR LF.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  return lf;
}

double TimeShell(const std::string& command, const char* failure) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = SecondsSince(start);
  if (status != 0) {
    std::cerr << failure << command << "\n";
    std::exit(1);
  }
  return seconds;
}

void MakeFolder(NumbersDocument& doc, const char* pattern, const char* outputName) {
  // mkdtemp writes the final name over the X's, so it needs a writable copy of the pattern.
  std::string name = pattern;
  if (::mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  doc.dir = name;
  doc.output = doc.dir + "/" + outputName;
}

void PrintDocumentLine(const std::string& input, const std::string& memoText) {
  // Flushed because awk writes to the same output from another process, and its version must
  // follow this text. A last line without a break is not counted.
  std::cout << input << " " << std::count(memoText.begin(), memoText.end(), '\n') << " lines, " << memoText.size()
            << " bytes in the memo; awk: " << std::flush;
  if (std::system("awk --version 2>/dev/null | head -1") != 0) std::cout << "\n";
}

void Register(const std::string& name, std::function<double()> seconds, int iterations, int repetitions) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [seconds](benchmark::State& state) {
                                 // The time shown is what the function returns, in seconds, so
                                 // setup it leaves out of its result is not counted.
                                 for (auto _ : state) state.SetIterationTime(seconds());
                               })
      ->UseManualTime()
      ->Iterations(iterations)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(repetitions > 1)
      ->Unit(benchmark::kMillisecond);
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Mean and deviation would otherwise overwrite the median under the same key. A single run is
    // no aggregate and passes. The key is the registered name without the suffixes the library
    // appends.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
}

double MedianReporter::Median(const std::string& name) const {
  auto it = medians_.find(name);
  return it == medians_.end() ? 0 : it->second;
}

std::string RowLine(const std::string& work, double oursMs, const std::string& tool, double toolMs,
                    const std::string& budget) {
  char ours[32];
  char theirs[32];
  std::snprintf(ours, sizeof ours, "%.1f", oursMs);
  std::snprintf(theirs, sizeof theirs, "%.1f", toolMs);
  // With 12.34 and 45.67 the two times read 12.3 and 45.7.
  return "ROW|" + work + "|" + ours + "|" + tool + "|" + theirs + "|" + budget + "\n";
}

std::string RowLine(const std::string& work, double oursMs, const std::string& budget) {
  char ours[32];
  std::snprintf(ours, sizeof ours, "%.1f", oursMs);
  return "ROW|" + work + "|" + ours + "|-|-|" + budget + "\n";
}

}  // namespace tessaline::bench
