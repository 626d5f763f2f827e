// The editing menu's whole-document commands, find and replace and the
// identity check in the real window (offscreen), each against awk, sed or tr
// doing the same transform on the same file, side by side in one run; and the
// selection-matched clean-ups with 100,000 selected lines (budget: 1 s).
//
// The document: 1,000,000 lines of 18-digit numbers (20 MB with CR LF). For
// each command the click (reading the memo, the work, writing the memo back,
// and the window's events after it) is timed, and so is the tool reading the
// file and writing the transformed one. Before timing, each command's output
// is checked against the tool's, byte for byte (CR LF against LF).
//
// The clean-ups run on a document of 1,000,000 lines made of 100,000 numbers,
// each ten times with other blanks ("123456789 123456789", "123456789  123456789  ",
// ...); the first 100,000 lines are selected, so every line matches and is written.
//
// Every command's time includes the memo's repaint after it: the window's
// events run until the memo has been painted (or it is painted then). For the
// join (合并行) that is the paint of the one line it makes.
//
//   bench_menu_commands [--lines=N | --input=PATH] [--no-check] [--rows] [google benchmark flags]
// --input takes the numbers from a file (LF line ends) instead of making them;
// --no-check skips the comparison of the outputs, e.g. for profiling one command;
// --rows adds machine-readable lines at the end, for bench/compare.sh:
//   ROW|work|ours_ms|tool|tool_ms|budget    (budget: milliseconds, "tool" or n/a)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/paint_probe.h"
#include "window_bench_support.h"

namespace {

using tessaline::bench::Clock;
using tessaline::bench::ReadFile;
using tessaline::bench::Register;
using tessaline::bench::ShellQuote;
using tessaline::bench::WithoutCr;

// The identity check in awk, with the program's verdicts (GBK bytes, passed
// with -v) and today's date as YYYYMMDD. The age limit is the library's:
// a birth date more than 150 years before today fails.
const char* const kAwkIdCheck = R"AWK(
BEGIN { split("7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2", w, " ") }
$0 == "" { print; next }
{
  s = $0; n = length(s); v = ""
  if (n != 15 && n != 18) v = vlen
  else {
    m = (n == 15) ? 15 : 17
    for (i = 1; i <= m; i++) { c = substr(s, i, 1); if (c < "0" || c > "9") { v = vpos1 i vpos2; break } }
    if (v == "" && n == 18) { c = substr(s, 18, 1); if ((c < "0" || c > "9") && c != "X" && c != "x") v = vend }
    if (v == "") {
      if (n == 15) { y = 1900 + substr(s, 7, 2); mo = substr(s, 9, 2) + 0; d = substr(s, 11, 2) + 0 }
      else { y = substr(s, 7, 4) + 0; mo = substr(s, 11, 2) + 0; d = substr(s, 13, 2) + 0 }
      if (mo == 2) dim = ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28
      else dim = (mo == 4 || mo == 6 || mo == 9 || mo == 11) ? 30 : 31
      b = y * 10000 + mo * 100 + d
      if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > dim) v = vdate
      else if (b < today - 1500000) v = vage
      else if (b > today) v = vneg
      else if (n == 18) {
        sum = 0
        for (i = 1; i <= 17; i++) sum += substr(s, i, 1) * w[i]
        c = substr(s, 18, 1); sum += (c == "X" || c == "x") ? 10 : c + 0
        if (sum % 11 != 1) v = vcheck
      }
    }
  }
  print s v
}
)AWK";

struct Command {
  const char* name;     // the benchmark's name
  const char* item;     // the menu item, or "Button1" for find and replace
  std::string tool;     // the same transform as a shell command on the input file ("$IN")
  const char* work;     // what the table calls it
  bool paintApart = false;  // its paint is timed apart from the command, and it runs once
};

// The numbers document (the output is the tool's) and the clean-ups' own.
struct Data : tessaline::bench::NumbersDocument {
  // The selection-matched clean-ups.
  std::string cleanupText;
  int cleanupSelLength = 0;
  std::string trimmedExpected;    // the document after 去行尾空格
  std::string collapsedExpected;  // after 行内空格去多留一
};
Data g_data;

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y%m%d", &local);
  return buffer;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = [] {
    auto v = [](const char* utf8) { return ShellQuote(tessaline::FromUtf8(utf8)); };
    const std::string idCheck =
        "awk -v today=" + Today() + " -v vlen=" + v("【请输入新代18位身份证号码！】") + " -v vpos1=" + v("【第") +
        " -v vpos2=" + v("位字符验证不通过，请输入正确的身份证号码！】") +
        " -v vend=" + v("【末尾字符验证不通过，请输入正确的身份证号码！】") +
        " -v vdate=" + v("【出生日期验证不通过，日期无效，请输入正确的身份证号码！】") +
        " -v vage=" + v("【出生日期验证不通过，年龄超限，请输入正确的身份证号码！】") +
        " -v vneg=" + v("【出生日期验证不通过，年龄为负，请输入正确的身份证号码！】") +
        " -v vcheck=" + v("【末尾验证码验证不通过，请输入正确的身份证号码！】") + " " + ShellQuote(kAwkIdCheck) +
        " \"$IN\"";
    return std::vector<Command>{
        {"replace", "Button1", "sed 's/1/X/g' \"$IN\"", "find and replace (1 -> X)"},
        {"N14_blank_lines", "N14", "awk 'NF' \"$IN\"", "N14 delete blank lines"},
        {"F1_spaces", "F1", "sed 's/ //g' \"$IN\"", "F1 delete spaces"},
        {"N15_digits", "N15", "tr -d '0-9' < \"$IN\"", "N15 delete digits"},
        {"H1_letters", "H1", "tr -d 'a-zA-Z' < \"$IN\"", "H1 delete letters"},
        {"N13_capitalize", "N13", "sed -E 's/.*/\\L&/; s/(^| )([a-z])/\\1\\u\\2/g' \"$IN\"",
         "N13 capitalize"},
        {"N16_upper", "N16", "awk '{ print toupper($0) }' \"$IN\"", "N16 upper case"},
        {"J1_lower", "J1", "awk '{ print tolower($0) }' \"$IN\"", "J1 lower case"},
        {"N17_line_numbers", "N17", "awk '{ print NR-1 \" \" $0 }' \"$IN\"", "N17 line numbers"},
        {"N19_join", "N19", "awk '{ printf \"%s\", $0 }' \"$IN\"", "N19 join lines, with the paint of the line it makes"},
        {"N25_id_check", "N25", idCheck, "N25 identity check"},
    };
  }();
  return commands;
}

void MakeFolder() { tessaline::bench::MakeFolder(g_data, "/tmp/tessaline-menu-bench-XXXXXX", "tool-out.txt"); }

// The document of the clean-ups, from the first tenth of the numbers.
void MakeCleanupData(const std::vector<std::string>& pool, long lines);

// The numbers of a file with LF line ends (18 digits each); the memo holds
// them with CR LF.
void ReadData(const std::string& path) {
  MakeFolder();
  g_data.input = path;
  const std::string file = ReadFile(path);
  g_data.memoText.reserve(file.size() + file.size() / 8);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf = file.find('\n'); lf != std::string::npos; lf = file.find('\n', start)) {
    lines.push_back(file.substr(start, lf - start));
    g_data.memoText.append(file, start, lf - start);
    g_data.memoText += "\r\n";
    start = lf + 1;
  }
  const long count = static_cast<long>(lines.size());
  lines.resize(static_cast<std::size_t>(std::max(1L, count / 10)));
  MakeCleanupData(lines, count);
}

void MakeData(long lines) {
  MakeFolder();
  std::vector<std::string> pool;
  const long poolSize = std::max(1L, lines / 10);
  tessaline::bench::MakeNumbers(g_data, lines, [&pool, poolSize](long i, const char* digits) {
    if (i < poolSize) pool.emplace_back(digits, 18);
  });
  MakeCleanupData(pool, lines);
}

void MakeCleanupData(const std::vector<std::string>& pool, long lines) {
  const long poolSize = static_cast<long>(pool.size());

  // Line i: number i % poolSize split after nine digits by 1 to 3 blanks,
  // with 0 or 2 blanks at its end; the first poolSize lines have one blank
  // inside and none at the end.
  for (long i = 0; i < lines; ++i) {
    const std::string& number = pool[static_cast<std::size_t>(i % poolSize)];
    const long variant = i / poolSize;
    const std::string line = number.substr(0, 9) + std::string(static_cast<std::size_t>(1 + variant % 3), ' ') +
                       number.substr(9) + std::string(static_cast<std::size_t>(variant % 2 * 2), ' ');
    g_data.cleanupText += line + "\r\n";
    const std::string form = number.substr(0, 9) + " " + number.substr(9);
    g_data.trimmedExpected += form + "\r\n";
    g_data.collapsedExpected += form + "\r\n";
    if (i == poolSize - 1) g_data.cleanupSelLength = static_cast<int>(g_data.cleanupText.size()) - 2;
  }
}

void Quiet() {
  tessaline::Application->ProcessAllMessages();
  Form1->Timer1->SetEnabled(false);
}

// Puts the document into the window (not timed).
void Prepare() {
  Form1->Timer1->SetEnabled(false);
  Form1->mFile->SetText(g_data.memoText);
  Form1->Edit2->SetText("1");
  Form1->Edit3->SetText("X");
  Form1->mFile->SetSelStart(0);
  Quiet();
}

void PrepareCleanup() {
  Form1->Timer1->SetEnabled(false);
  Form1->mFile->SetText(g_data.cleanupText);
  Form1->mFile->SetSelStart(0);
  Form1->mFile->SetSelLength(g_data.cleanupSelLength);
  Quiet();
}

tessaline::TMenuItem* Item(const std::string& name) {
  for (int i = 0; i < Form1->PopupMenu1->Count(); ++i)
    if (Form1->PopupMenu1->Item(i)->Name() == name) return Form1->PopupMenu1->Item(i);
  std::cerr << "no menu item " << name << "\n";
  std::exit(1);
}

void Click(const std::string& item) {
  if (item == "Button1") {
    Form1->Button1->Click();
  } else {
    Item(item)->Click();
  }
}

// The paint after each command that has it timed apart (seconds).
std::map<std::string, double> g_paint;

// The command as a click runs it, and the window's events after it (the
// memo's repaint among them); for a command whose paint is timed apart, the
// click alone, the events going to g_paint.
double RunOurs(const std::string& item, const char* paintApartAs = nullptr) {
  const int paints = tessaline::PaintCount(*Form1->mFile);
  const auto start = Clock::now();
  Click(item);
  const auto clicked = Clock::now();
  tessaline::Application->ProcessAllMessages();
  if (tessaline::PaintCount(*Form1->mFile) == paints) tessaline::PaintNow(*Form1->mFile);
  tessaline::Application->ProcessAllMessages();
  const auto end = Clock::now();
  if (paintApartAs == nullptr) return std::chrono::duration<double>(end - start).count();
  g_paint[paintApartAs] = std::chrono::duration<double>(end - clicked).count();
  return std::chrono::duration<double>(clicked - start).count();
}

double RunTool(const Command& command) {
  const std::string line = "IN=" + ShellQuote(g_data.input) + "; LC_ALL=C " + command.tool + " > " +
                           ShellQuote(g_data.output);
  return tessaline::bench::TimeShell(line, "the tool failed: ");
}

// The result is read before the window's events run, so the result is never
// painted here (the next document replaces it first).
bool Verify(const Command& command) {
  Prepare();
  Click(command.item);
  const std::string ours = WithoutCr(Form1->mFile->Text());
  RunTool(command);
  if (ours != ReadFile(g_data.output)) {
    std::cerr << command.name << ": the window's result differs from the tool's\n";
    return false;
  }
  return true;
}

bool VerifyCleanup(const char* item, const std::string& expected) {
  PrepareCleanup();
  RunOurs(item);
  if (Form1->mFile->Text() != expected) {
    std::cerr << item << ": the clean-up's result is not the selected lines' form\n";
    return false;
  }
  if (Form1->mFile->SelStart() != 0 || Form1->mFile->SelLength() != g_data.cleanupSelLength) {
    std::cerr << item << ": the selection was not restored\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tessaline::bench::UseOffscreenUnlessSet();
  tessaline::bench::DocumentFlags flags;
  bool check = true;
  tessaline::bench::OtherArgs args(argc, argv, [&flags, &check](const char* arg) {
    if (std::strcmp(arg, "--no-check") != 0) return flags.Take(arg);
    check = false;
    return true;
  });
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

  if (check) {
    bool agree = true;
    for (const Command& command : Commands()) agree = Verify(command) && agree;
    agree = VerifyCleanup("N21", g_data.trimmedExpected) && agree;
    agree = VerifyCleanup("N22", g_data.collapsedExpected) && agree;
    if (!agree) return 1;
    std::cout << "every command gives the tool's output; the clean-ups give the selected lines' forms\n";
  }

  for (const Command& command : Commands()) {
    Register(
        std::string("ours/") + command.name,
        [&command] {
          Prepare();
          return RunOurs(command.item, command.paintApart ? command.name : nullptr);
        },
        1, command.paintApart ? 1 : 3);
    Register(std::string("tool/") + command.name, [&command] { return RunTool(command); });
  }
  for (const char* item : {"N21", "N22"}) {
    Register(std::string("ours/") + item + "_100k_selected", [item] {
      PrepareCleanup();
      return RunOurs(item);
    });
  }
  // The medians for the side-by-side table.
  tessaline::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-18s %12s %12s %8s   %s\n", "command", "ours (ms)", "tool (ms)", "ratio", "tool");
  std::string rowLines;
  bool withinBudget = true;
  for (const Command& command : Commands()) {
    const double ours = reporter.Median(std::string("ours/") + command.name);
    const double tool = reporter.Median(std::string("tool/") + command.name);
    if (ours == 0 || tool == 0) continue;  // filtered out
    std::string shown = command.tool.size() < 60 ? command.tool : "awk (the same checks and verdicts)";
    std::printf("%-18s %12.1f %12.1f %8.2f   %s\n", command.name, ours, tool, ours / tool, shown.c_str());
    withinBudget = withinBudget && ours <= tool;
    const std::string toolName = command.tool.substr(0, command.tool.find(' '));
    rowLines += tessaline::bench::RowLine(command.work, ours, toolName, tool, "tool");
    if (g_paint.count(command.name) != 0) {
      const double paint = g_paint[command.name] * 1000.0;
      std::printf("%-18s %12.1f %12s %8s   (the window's events and paint after it, apart)\n",
                  (std::string(command.item) + "_paint").c_str(), paint, "-", "-");
      rowLines += tessaline::bench::RowLine(std::string(command.item) + ": its paint (the line it made)", paint, "n/a");
    }
  }
  for (const char* item : {"N21", "N22"}) {
    const double ours = reporter.Median(std::string("ours/") + item + "_100k_selected");
    if (ours == 0) continue;
    std::printf("%-18s %12.1f %12s %8.2f   (budget 1000 ms, 100,000 selected lines)\n",
                (std::string(item) + "_100k_sel").c_str(), ours, "-", ours / 1000.0);
    withinBudget = withinBudget && ours <= 1000.0;
    rowLines += tessaline::bench::RowLine(std::string(item) + " " +
                                              (std::string(item) == "N21" ? "trim line ends" : "collapse blanks") +
                                              ", 100,000 of 1,000,000 lines selected",
                                          ours, "1000");
  }
  std::printf("budget (ours <= tool; clean-ups <= 1 s): %s\n", withinBudget ? "met" : "NOT met");
  if (flags.rows) std::fputs(rowLines.c_str(), stdout);

  std::filesystem::remove_all(g_data.dir);
  delete Form1;
  Form1 = nullptr;
  benchmark::Shutdown();
  return 0;
}
