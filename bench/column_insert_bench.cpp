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
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "window_bench_support.h"

namespace {

using tessaline::bench::Clock;
using tessaline::bench::ReadFile;
using tessaline::bench::ShellQuote;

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

// The output is awk's.
tessaline::bench::NumbersDocument g_data;

void MakeFolder() { tessaline::bench::MakeFolder(g_data, "/tmp/tessaline-colins-bench-XXXXXX", "awk-out.txt"); }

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
  tessaline::bench::MakeNumbers(g_data, lines, [](long, const char*) {});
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
  return tessaline::bench::SecondsSince(start);
}

double RunAwk(const Mode& mode) {
  const std::string command = "LC_ALL=C awk " + ShellQuote(mode.awk) + " " + ShellQuote(g_data.input) + " > " +
                              ShellQuote(g_data.output);
  return tessaline::bench::TimeShell(command, "awk failed: ");
}

bool Verify(const Mode& mode) {
  Prepare(mode);
  RunOurs();
  const std::string lf = tessaline::bench::WithoutCr(Form1->mFile->Text());
  RunAwk(mode);
  if (lf != ReadFile(g_data.output)) {
    std::cerr << "mode " << mode.name << ": the window's result differs from awk's\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tessaline::bench::UseOffscreenUnlessSet();
  tessaline::bench::DocumentFlags flags;
  tessaline::bench::OtherArgs args(argc, argv, [&flags](const char* arg) { return flags.Take(arg); });
  benchmark::Initialize(&args.argc(), args.argv());

  const auto application =
      tessaline::bench::StartApplication(args.argc(), args.argv(), std::make_unique<tessaline::bench::ReportingSeam>());
  tessaline::bench::ShowForm();

  if (flags.input.empty()) {
    MakeData(flags.lines);
  } else {
    ReadData(flags.input);
  }
  tessaline::bench::PrintDocumentLine(flags.input, g_data.memoText);

  bool agree = true;
  for (const Mode& mode : Modes()) agree = Verify(mode) && agree;
  if (!agree) return 1;
  std::cout << "every mode gives awk's output\n";

  for (const Mode& mode : Modes()) {
    tessaline::bench::Register(std::string("ours/") + mode.name, [&mode] {
      Prepare(mode);
      return RunOurs();
    });
    tessaline::bench::Register(std::string("awk/") + mode.name, [&mode] { return RunAwk(mode); });
  }
  // The medians for the side-by-side table; colours only on a terminal.
  tessaline::bench::MedianReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                                    : benchmark::ConsoleReporter::OO_None);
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
    rowLines += tessaline::bench::RowLine(std::string("column insertion: ") + mode.name, ours, "awk", awk, "tool");
  }
  std::printf("budget (ours <= awk): %s\n", withinBudget ? "met" : "NOT met");
  if (flags.rows) std::fputs(rowLines.c_str(), stdout);

  std::filesystem::remove_all(g_data.dir);  // the input file given with --input is elsewhere
  delete Form1;
  Form1 = nullptr;
  benchmark::Shutdown();
  return 0;
}
