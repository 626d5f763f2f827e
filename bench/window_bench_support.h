// What the benchmarks of the real window share: seams that show nothing, the
// split of the command line between a program's own flags and Google
// Benchmark's, the start of the window, the numbers document with its
// folder, timing, the medians and the ROW| lines bench/compare.sh reads.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/system_seam.h"
#include "support/recording_seam.h"

namespace tessaline::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The tests' recording seam answers everything at once and shows nothing: no
// file or font is chosen, nothing sleeps, no process starts, a message box is
// answered OK. A benchmark must never wait for a dialog; each program
// overrides what it wants to hear about.
using SilentSeam = testing::RecordingSeam;

// A silent seam that tells stderr every message the work tried to show, and
// opens no address.
class ReportingSeam : public SilentSeam {
 public:
  int MessageBox(const MessageBoxRequest& request) override;
  void ShowMessage(const std::string& text) override;
  void ShowErrorReport(const std::string& text) override;
  bool ShellOpen(const std::string&) override { return false; }
};

// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
void UseOffscreenUnlessSet();

// The command line less a program's own flags: argv[0] and every argument
// `take` did not take, in their order, with the null that ends argv. `take`
// sees every argument, argv[0] included.
class OtherArgs {
 public:
  OtherArgs(int argc, char** argv, const std::function<bool(const char*)>& take);
  int& argc() { return argc_; }
  char** argv() { return args_.data(); }

 private:
  int argc_ = 0;
  std::vector<char*> args_;
};

// The flags of the programs that run on the numbers document.
struct DocumentFlags {
  long lines = 1000000;  // --lines=N: how many numbers are made
  std::string input;     // --input=PATH: the numbers are read from a file
  bool rows = false;     // --rows: the ROW| lines at the end
  // Takes --lines=, --input= or --rows; false for any other argument.
  bool Take(const char* arg);
};

// The start of every window run: the GBK code page pinned, the application
// made with `seam` installed, initialized, and Form1 created (not shown).
// The caller deletes Form1 before the application goes.
std::unique_ptr<TApplication> StartApplication(int& argc, char** argv, std::unique_ptr<SystemSeam> seam);

// Shows Form1 and runs the window's events.
void ShowForm();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
std::string ShellQuote(const std::string& s);

// The text with every CR LF made LF (a lone CR stays).
std::string WithoutCr(const std::string& text);

// Runs `command` with the shell and returns its wall time in seconds; when it
// fails, prints `failure` and the command and ends the program.
double TimeShell(const std::string& command, const char* failure);

// The numbers document in a folder of its own.
struct NumbersDocument {
  std::string dir;
  std::string input;     // the file, LF line ends
  std::string output;    // the tool's output
  std::string memoText;  // the document as the memo holds it, CR LF
};

// Makes the folder (mkdtemp on `pattern`; on failure the program ends) and
// names the tool's output in it.
void MakeFolder(NumbersDocument& doc, const char* pattern, const char* outputName);

// Writes `lines` 18-digit numbers (the first digit never 0, the same numbers
// on every run) to dir/numbers.txt with LF and into the memo text with CR LF;
// `each(i, digits)` sees the 18 digits of line i.
template <typename Each>
void MakeNumbers(NumbersDocument& doc, long lines, Each each) {
  doc.input = doc.dir + "/numbers.txt";
  std::mt19937_64 random(20240601);
  std::string file;
  file.reserve(static_cast<std::size_t>(lines) * 19);
  doc.memoText.reserve(static_cast<std::size_t>(lines) * 20);
  char digits[19];
  for (long i = 0; i < lines; ++i) {
    std::uint64_t n = random();
    digits[0] = static_cast<char>('1' + n % 9);
    n /= 9;
    for (int k = 1; k < 18; ++k) {
      if (k == 9) n = random();
      digits[k] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    file.append(digits, 18);
    file += '\n';
    doc.memoText.append(digits, 18);
    doc.memoText += "\r\n";
    each(i, static_cast<const char*>(digits));
  }
  WriteFile(doc.input, file);
}

// "<input> N lines, B bytes in the memo; awk: <awk's version>", `input` as
// the command line gave it (empty for a made document).
void PrintDocumentLine(const std::string& input, const std::string& memoText);

// Registers a benchmark timed by `seconds` (each iteration's time), in
// milliseconds; with more than one repetition only the aggregates are shown.
void Register(const std::string& name, std::function<double()> seconds, int iterations = 1, int repetitions = 3);

// Collects the median of each benchmark (or its one run) while showing them.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  explicit MedianReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  bool Has(const std::string& name) const { return medians_.count(name) != 0; }
  // In milliseconds; 0 when the benchmark did not run (filtered out).
  double Median(const std::string& name) const;

 private:
  std::map<std::string, double> medians_;
};

// The line bench/compare.sh reads: "ROW|work|ours_ms|tool|tool_ms|budget\n",
// the times with one decimal.
std::string RowLine(const std::string& work, double oursMs, const std::string& tool, double toolMs,
                    const std::string& budget);
// A row with nothing to compare with: "ROW|work|ours_ms|-|-|budget\n".
std::string RowLine(const std::string& work, double oursMs, const std::string& budget);

}  // namespace tessaline::bench
