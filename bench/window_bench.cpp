// The main window, shown (offscreen), on one document opened through the
// load as the user opens it (btnOpenClick), with every paint the work causes
// counted in. Three kinds of run, one document per process, so that the peak
// memory (getrusage ru_maxrss, less the window's own before the open) belongs
// to that document:
//
//   bench_window [--file=PATH] [--name=TEXT] [--rows] [google benchmark flags]
//     the 64 MB document (default: a 1,000,000-line GBK SQL file written to
//     the folder for temporary files): opening it and its first paint
//     (budget 250 ms), one status refresh tick (30 ms) and one after a typed
//     character (only the typed line's width counted again), typing one character
//     at its end and the repaint (2 ms), saving it back (300 ms); medians of 3.
//   bench_window --memory-only --file=PATH [--rows]
//     opening, painting, one tick, one typed character, a scroll to the end
//     and a save, once each: the memory (rows for it only in this mode, so
//     that the figures are those of one document opened once; a process that
//     opens a document again and again keeps freed blocks of the earlier ones
//     resident in malloc's heap).
//   bench_window --huge-line [--file=PATH] [--rows]
//     a document of one long line (default: 20,000,000 letters): opening it,
//     its first paint, scrolling to its middle and to its end, typing one
//     character at its end with the repaint after it (16 ms each), the first
//     tick after the open (it counts the whole text) and one after the typed
//     character; medians of 3 (each run opens the document anew).
//   bench_window --long-lines --file=PATH [--rows]
//     the same runs on a document of a few long lines (a dump of extended
//     INSERTs); the budget is the first paint's (16 ms), the other rows are shown.
//   bench_window --command=NAME --file=PATH [--rows]
//     one whole-document command (bench_window --list-commands names them)
//     run once through the window after the open and a status tick: its time
//     with the paint after it, the peak memory of the process (the command's:
//     the open's is lower) and the memory at rest after it, its undo step
//     holding the old text where it has one.
//   bench_window --large --file=PATH [--save-to=PATH] [--rows]
//     a document of gigabytes: the open and its first paint (budget 6 s), the
//     memory at rest after it, the first status tick (it counts every width),
//     转换大写 (budget 1 GB/s) with the peak memory and the memory at rest
//     after it, and the save (to --save-to, kept, for a check of its bytes).
//
// --name names the document in the rows (default: its size, "64 MB").
// --rows adds machine-readable lines at the end, for bench/compare.sh:
//   ROW|work|ours_ms|tool|tool_ms|budget     (budget: milliseconds or n/a)
//   MEM|work|bytes above the baseline|file bytes|budget (a multiple of the file)
// Budgets of memory: at rest after an open 1.15 times the file, at the peak
// of any command 2.2 times, at rest after a command 2.1 times (its undo step
// holds the old text).
// Memory: at rest is the resident memory after the runs, with the document
// loaded (and what malloc keeps free handed back), less the resident memory
// before the open; the peak is getrusage's ru_maxrss less the same baseline.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/background_free.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/paint_probe.h"
#include "window_bench_support.h"

namespace {

using tessaline::bench::Clock;
using tessaline::bench::MsSince;
using tessaline::bench::WriteFile;

// Answers everything at once and shows nothing; an error report ends the run.
// File dialogs are answered from its queue (save as).
class QuietSeam : public tessaline::bench::SilentSeam {
 public:
  void ShowErrorReport(const std::string& text) override {
    std::fprintf(stderr, "error report: %s\n", text.c_str());
    std::abort();
  }
};

struct Options {
  std::string file;  // empty: a file is made and removed afterwards
  bool hugeLine = false;
  bool longLines = false;
  bool memoryOnly = false;
  bool large = false;
  std::string command;  // --command=NAME
  std::string saveTo;   // --save-to=PATH: where --large saves (kept)
  bool rows = false;
  std::string name;  // how the rows name the document; default: its size
};
Options g_options;
std::string g_path;      // the document
std::string g_savePath;  // where the save writes
std::string g_rows;      // the machine-readable lines, printed at the end

void Row(const std::string& work, double ms, const std::string& budget) {
  g_rows += tessaline::bench::RowLine(work, ms, budget);
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The resident memory now, once the texts a change gave up have been freed
// (core/background_free.h) and malloc has handed back what it keeps free.
long ResidentKb() {
  tessaline::WaitForBackgroundFrees();
  ::malloc_trim(0);
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 1,000,000 lines of GBK SQL, CR LF: "insert into t_user(id,name,city) values(0000000,'张三','北京');"
std::string SqlText() {
  const std::string name = "\xD5\xC5\xC8\xFD";  // 张三
  const std::string city = "\xB1\xB1\xBE\xA9";  // 北京
  std::string text;
  text.reserve(66'000'000);
  char id[16];
  for (int i = 0; i < 1'000'000; ++i) {
    std::snprintf(id, sizeof id, "%07d", i);
    text += "insert into t_user(id,name,city) values(";
    text += id;
    text += ",'" + name + "','" + city + "');\r\n";
  }
  return text;
}

std::string SizeName(std::uintmax_t bytes) {
  char name[32];
  std::snprintf(name, sizeof name, "%.0f MB", static_cast<double>(bytes) / 1e6);
  return name;
}

// ---- the window ----

tessaline::TMemo& Memo() { return *Form1->mFile; }

// The end of the text in code-page bytes, kept instead of converting the whole
// text for each keystroke.
tessaline::TextPos g_end = 0;

// Runs the window's events until the memo has been painted since `before`
// (a PaintCount); when nothing was due, it paints now.
void UntilPainted(int before) {
  tessaline::Application->ProcessAllMessages();
  if (tessaline::PaintCount(Memo()) == before) tessaline::PaintNow(Memo());
  tessaline::Application->ProcessAllMessages();
}

struct Timed {
  double commandMs;  // the handler or call itself
  double paintMs;    // the window's events after it, until the memo is painted
  double Total() const { return commandMs + paintMs; }
};

Timed TimeWithPaint(const std::function<void()>& work) {
  const int before = tessaline::PaintCount(Memo());
  const auto start = Clock::now();
  work();
  const double command = MsSince(start);
  const auto paintStart = Clock::now();
  UntilPainted(before);
  return {command, MsSince(paintStart)};
}

Timed Open() {
  Form1->fileDir->SetText(g_path);
  const Timed t = TimeWithPaint([] { Form1->btnOpenClick(Form1->btnOpen); });
  g_end = static_cast<tessaline::TextPos>(Memo().Buffer().Length());
  return t;
}

void Close() {
  Memo().SetText("");
  tessaline::Application->ProcessAllMessages();
}

Timed TypeAtTheEnd() {
  Memo().SetSelStart(g_end);
  const Timed t = TimeWithPaint([] { Memo().TypeText("x"); });
  ++g_end;
  return t;
}

// The tick changes the status row, not the memo: its time runs until the
// window's events after it are done.
Timed Tick() {
  const auto start = Clock::now();
  Form1->Timer1Timer(Form1->Timer1);
  const double command = MsSince(start);
  const auto events = Clock::now();
  tessaline::Application->ProcessAllMessages();
  return {command, MsSince(events)};
}

// ---- the 64 MB document: Google Benchmark, medians of 3 ----

// `run` gives milliseconds.
void Register(const char* name, int iterations, const std::function<double()>& run) {
  tessaline::bench::Register(name, [run] { return run() / 1000.0; }, iterations);
}

void RunDocument(int& argc, char** argv, const std::string& size) {
  double openPaint = 0;  // the paint's share of the last open
  Register("OpenIntoWindow", 1, [&openPaint] {
    Close();
    const Timed t = Open();
    openPaint = t.paintMs;
    return t.Total();
  });
  Register("StatusTick", 10, [] { return Tick().Total(); });
  // The memo keeps the line widths until the text changes: the first tick
  // after an edit counts them again.
  Register("StatusTickAfterTyping", 5, [] {
    TypeAtTheEnd();
    return Tick().Total();
  });
  Register("TypeAtTheEnd", 20, [] { return TypeAtTheEnd().Total(); });
  Register("Save", 1, [] {
    Form1->fileDir->SetText(g_savePath);
    const auto start = Clock::now();
    Form1->btnOKClick(Form1->btnOK);
    return MsSince(start);
  });
  benchmark::Initialize(&argc, argv);
  tessaline::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("lines: %lld; paint's share of the last open: %.1f ms\n", static_cast<long long>(Memo().LineCount()), openPaint);
  const struct {
    const char* name;
    std::string work;
    const char* budget;
  } rows[] = {
      {"OpenIntoWindow", "open " + size + " (load, show, first paint)", "100"},
      {"Save", "save " + size, "300"},
      {"StatusTick", "status refresh tick, " + size, "30"},
      {"StatusTickAfterTyping", "status refresh tick after a typed char, " + size, "30"},
      {"TypeAtTheEnd", "type one char at the end of " + size + " (with repaint)", "2"},
  };
  for (const auto& row : rows) {
    if (reporter.Has(row.name)) Row(row.work, reporter.Median(row.name), row.budget);
  }
}

// ---- documents of long lines: each run opens the document anew ----

bool g_firstOpen = true;

struct LongLineRun {
  Timed open;
  Timed middle;
  Timed end;
  Timed type;
  Timed firstTick;  // the first after the open: the whole text is counted
  Timed tick;       // after the typed character: only its line is counted again
};

LongLineRun RunLongLineOnce() {
  LongLineRun r;
  Close();
  r.open = Open();
  if (g_firstOpen) std::printf("peak resident memory after the first open: %ld MB\n", PeakKb() / 1024);
  g_firstOpen = false;
  // The scroll range follows the painted line's width (measured, or estimated
  // from its bytes until a paint reaches its end).
  const auto wait = Clock::now();
  while (tessaline::HorizontalScrollMaximum(Memo()) < 1000 && MsSince(wait) < 2000) {
    tessaline::Application->ProcessAllMessages();
  }
  // Timer1 ticks within a second of the open, long before the user types.
  r.firstTick = Tick();
  r.middle = TimeWithPaint([] { tessaline::ScrollHorizontally(Memo(), 0.5); });
  r.end = TimeWithPaint([] { tessaline::ScrollHorizontally(Memo(), 1.0); });
  r.type = TypeAtTheEnd();
  r.tick = Tick();
  return r;
}

double Median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// allBudgets: the long-line budgets hold for every row (the 18 MB line);
// else only for the first paint (a dump of a few long lines).
void RunLongLines(const std::string& size, bool allBudgets) {
  LongLineRun runs[3];
  for (LongLineRun& r : runs) {
    r = RunLongLineOnce();
    if (&r == runs) std::printf("peak resident memory after the first run: %ld MB\n", PeakKb() / 1024);
  }
  const auto median = [&runs](auto of) { return Median3(of(runs[0]), of(runs[1]), of(runs[2])); };
  const double openMs = median([](const LongLineRun& r) { return r.open.commandMs; });
  const double paintMs = median([](const LongLineRun& r) { return r.open.paintMs; });
  const double middleMs = median([](const LongLineRun& r) { return r.middle.Total(); });
  const double endMs = median([](const LongLineRun& r) { return r.end.Total(); });
  const double typeMs = median([](const LongLineRun& r) { return r.type.Total(); });
  const double keyMs = median([](const LongLineRun& r) { return r.type.commandMs; });
  const double firstTickMs = median([](const LongLineRun& r) { return r.firstTick.Total(); });
  const double tickMs = median([](const LongLineRun& r) { return r.tick.Total(); });
  std::printf("medians of 3 runs, each opening the document anew:\n");
  std::printf("open:                      %10.1f ms (the load and assignment)\n", openMs);
  std::printf("first paint:               %10.1f ms\n", paintMs);
  std::printf("line width:                %10d px (the scroll range)\n", tessaline::HorizontalScrollMaximum(Memo()));
  std::printf("scroll to the middle:      %10.1f ms (with its paint)\n", middleMs);
  std::printf("scroll to the end:         %10.1f ms (with its paint)\n", endMs);
  std::printf("type one char at the end:  %10.1f ms (%.1f the keystroke, the rest the repaint)\n", typeMs, keyMs);
  std::printf("first status refresh tick: %10.1f ms (after the open)\n", firstTickMs);
  std::printf("status refresh tick:       %10.1f ms (MaxColumn %d, %d column items)\n", tickMs, MaxColumn,
              Form1->ComboBox1->ItemCount());
  const char* budget = allBudgets ? "16" : "n/a";
  Row("open " + size, openMs, "n/a");
  Row(size + ": first paint", paintMs, "16");
  Row(size + ": scroll to the middle (with paint)", middleMs, budget);
  Row(size + ": scroll to the end (with paint)", endMs, budget);
  Row(size + ": type one char at its end (with repaint)", typeMs, budget);
  Row("first status refresh tick after the open, " + size, firstTickMs, "30");
  Row("status refresh tick after a typed char, " + size, tickMs, "30");
}

// ---- once each, for the memory of a document ----

void RunMemoryOnly(const std::string& size) {
  const long before = PeakKb();
  const Timed open = Open();
  const long afterOpen = PeakKb();
  const Timed tick = Tick();
  const Timed type = TypeAtTheEnd();
  const Timed end = TimeWithPaint([] { tessaline::ScrollHorizontally(Memo(), 1.0); });
  const long beforeSave = PeakKb();
  Form1->fileDir->SetText(g_savePath);
  const auto saveStart = Clock::now();
  Form1->btnOKClick(Form1->btnOK);
  const double saveMs = MsSince(saveStart);
  std::printf("peak resident memory: %ld MB before the open, %ld MB after it, %ld MB before the save, %ld MB after it\n",
              before / 1024, afterOpen / 1024, beforeSave / 1024, PeakKb() / 1024);
  std::printf("%s: open %.1f ms + first paint %.1f ms, tick %.1f ms, typing %.1f ms, scroll to the end %.1f ms, "
              "save %.1f ms\n",
              size.c_str(), open.commandMs, open.paintMs, tick.Total(), type.Total(), end.Total(), saveMs);
}

// ---- one command, for its peak memory ----

QuietSeam* g_seam = nullptr;

struct WindowCommand {
  const char* name;
  const char* work;
  std::function<void()> run;
  bool simple = false;  // a simple command: budget 1 GB/s of input
};

void InsertColumns(const char* columns, const char* mode, const char* content) {
  Form1->ComboBox1->SetText(columns);
  Form1->ComboBox2->SetText(tessaline::FromUtf8(mode));
  Form1->Edit1->SetText(content);
  Form1->bt_addClick(Form1->bt_add);
}

void SelectLines(tessaline::TextPos lines) {
  Memo().SetSelStart(0);
  Memo().SetSelLength(Memo().LineIndex(std::min(lines, Memo().LineCount())));
}

const std::vector<WindowCommand>& WindowCommands() {
  static const std::vector<WindowCommand> commands = {
      {"front", "column insertion: front", [] { InsertColumns("", "前面", "'"); }},
      {"back", "column insertion: back", [] { InsertColumns("", "后面", "'"); }},
      {"both", "column insertion: both", [] { InsertColumns("", "前后", "'"); }},
      {"padfront", "column insertion: padfront", [] { InsertColumns("", "前补", "0"); }},
      {"padback", "column insertion: padback", [] { InsertColumns("", "后补", "_"); }},
      {"columns", "column insertion: columns 1,3", [] { InsertColumns("1,3", "", "X"); }},
      {"columns+back", "column insertion: columns 2 + back", [] { InsertColumns("2", "后面", "X"); }},
      {"replace", "find and replace (1 -> X)",
       [] {
         Form1->Edit2->SetText("1");
         Form1->Edit3->SetText("X");
         Form1->Button1Click(Form1->Button1);
       }},
      {"N14", "N14 delete blank lines", [] { Form1->N14Click(nullptr); }, true},
      {"F1", "F1 delete spaces", [] { Form1->F1Click(nullptr); }, true},
      {"N15", "N15 delete digits", [] { Form1->N15Click(nullptr); }, true},
      {"H1", "H1 delete letters", [] { Form1->H1Click(nullptr); }, true},
      {"N13", "N13 capitalize", [] { Form1->N13Click(nullptr); }},
      {"N16", "N16 upper case", [] { Form1->N16Click(nullptr); }, true},
      {"J1", "J1 lower case", [] { Form1->J1Click(nullptr); }, true},
      {"N17", "N17 line numbers", [] { Form1->N17Click(nullptr); }},
      {"N19", "N19 join lines", [] { Form1->N19Click(nullptr); }, true},
      {"N20", "N20 statistics", [] { Form1->N20Click(nullptr); }},
      {"N23", "N23 delete the last character", [] { Form1->N23Click(nullptr); }},
      {"N24", "N24 brackets", [] { Form1->N24Click(nullptr); }},
      {"N25", "N25 identity check", [] { Form1->N25Click(nullptr); }},
      {"N21", "N21 trim line ends, 100,000 lines selected",
       [] {
         SelectLines(100000);
         Form1->N21Click(nullptr);
       }},
      {"N22", "N22 collapse blanks, 100,000 lines selected",
       [] {
         SelectLines(100000);
         Form1->N22Click(nullptr);
       }},
      {"save", "save", [] {
         Form1->fileDir->SetText(g_savePath);
         Form1->btnOKClick(Form1->btnOK);
       }},
      {"saveashtm", "save as .htm",
       [] {
         g_seam->AnswerFileDialog(g_savePath + ".htm");
         Form1->N12Click(nullptr);
       }},
  };
  return commands;
}

void RunCommand(const std::string& name, const std::string& size, std::uintmax_t fileBytes) {
  const auto it = std::find_if(WindowCommands().begin(), WindowCommands().end(),
                               [&name](const WindowCommand& c) { return name == c.name; });
  if (it == WindowCommands().end()) {
    std::fprintf(stderr, "no command %s\n", name.c_str());
    std::exit(2);
  }
  Open();
  Tick();  // MaxColumn, as the status row sets it before the user inserts
  // The status refresh that the change switches on is measured on its own
  // (the ticks' rows): the command's time is the command's and its paint.
  const Timed t = TimeWithPaint([&it] {
    it->run();
    Form1->Timer1->SetEnabled(false);
  });
  std::printf("%s on %s: %.1f ms (%.1f the command, the rest its paint); the buffer holds %.1f MB with its index\n",
              it->work, size.c_str(), t.Total(), t.commandMs,
              static_cast<double>(Memo().Buffer().CapacityBytes()) / 1e6);
  // 1 GB/s of input: a millisecond a megabyte.
  const std::string budget = it->simple ? std::to_string((fileBytes + 999'999) / 1'000'000) : std::string("n/a");
  Row(std::string(it->work) + ", " + size, t.Total(), budget);
}

// ---- a document of gigabytes ----

void RunLarge(const std::string& size, std::uintmax_t fileBytes, long baselineKb, long baselineResidentKb) {
  char line[256];
  const Timed open = Open();
  std::printf("open: %.1f ms + first paint %.1f ms, %lld lines\n", open.commandMs, open.paintMs,
              static_cast<long long>(Memo().LineCount()));
  Row("open " + size + " (load, show, first paint)", open.Total(), "6000");
  const double restOpen = static_cast<double>(ResidentKb() - baselineResidentKb) * 1024.0;
  std::snprintf(line, sizeof line, "MEM|memory at rest after the open, %s|%.0f|%ju|1.15\n", size.c_str(), restOpen,
                fileBytes);
  g_rows += line;
  const Timed tick = Tick();
  Row("first status refresh tick after the open, " + size, tick.Total(), "30");
  const Timed upper = TimeWithPaint([] {
    Form1->N16Click(nullptr);
    Form1->Timer1->SetEnabled(false);  // the tick after it is measured on its own
  });
  Row("N16 upper case, " + size, upper.Total(), std::to_string((fileBytes + 999'999) / 1'000'000));
  const double peak = static_cast<double>(PeakKb() - baselineKb) * 1024.0;
  std::snprintf(line, sizeof line, "MEM|peak memory, open + N16 upper case, %s|%.0f|%ju|2.2\n", size.c_str(), peak,
                fileBytes);
  g_rows += line;
  const double restCommand = static_cast<double>(ResidentKb() - baselineResidentKb) * 1024.0;
  std::snprintf(line, sizeof line, "MEM|memory at rest after N16 upper case, %s|%.0f|%ju|2.1\n", size.c_str(),
                restCommand, fileBytes);
  g_rows += line;
  Form1->fileDir->SetText(g_options.saveTo.empty() ? g_savePath : g_options.saveTo);
  const auto start = Clock::now();
  Form1->btnOKClick(Form1->btnOK);
  Row("save " + size, MsSince(start), "n/a");
  std::printf("tick %.1f ms, upper case %.1f ms, save %.1f ms\n", tick.Total(), upper.Total(), MsSince(start));
}

}  // namespace

int main(int argc, char** argv) {
  tessaline::bench::UseOffscreenUnlessSet();
  std::signal(SIGXFSZ, SIG_IGN);
  tessaline::bench::OtherArgs args(argc, argv, [](const char* arg) {
    if (std::strcmp(arg, "--huge-line") == 0) {
      g_options.hugeLine = true;
    } else if (std::strcmp(arg, "--long-lines") == 0) {
      g_options.longLines = true;
    } else if (std::strcmp(arg, "--memory-only") == 0) {
      g_options.memoryOnly = true;
    } else if (std::strcmp(arg, "--large") == 0) {
      g_options.large = true;
    } else if (std::strncmp(arg, "--save-to=", 10) == 0) {
      g_options.saveTo = arg + 10;
    } else if (std::strncmp(arg, "--command=", 10) == 0) {
      g_options.command = arg + 10;
    } else if (std::strcmp(arg, "--list-commands") == 0) {
      for (const WindowCommand& c : WindowCommands()) std::printf("%s\n", c.name);
      std::exit(0);
    } else if (std::strcmp(arg, "--rows") == 0) {
      g_options.rows = true;
    } else if (std::strncmp(arg, "--name=", 7) == 0) {
      g_options.name = arg + 7;
    } else if (std::strncmp(arg, "--file=", 7) == 0) {
      g_options.file = arg + 7;
    } else {
      return false;
    }
    return true;
  });

  char folder[] = "/tmp/tessaline-window-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_savePath = std::string(folder) + "/saved.sql";
  g_path = g_options.file;
  if (g_path.empty()) {
    g_path = std::string(folder) + "/document.sql";
    WriteFile(g_path, g_options.hugeLine ? std::string(20'000'000, 'x') : SqlText());
  }
  const std::uintmax_t fileBytes = std::filesystem::file_size(g_path);
  const std::string size = g_options.name.empty() ? SizeName(fileBytes) : g_options.name;

  auto seam = std::make_unique<QuietSeam>();
  g_seam = seam.get();
  const auto application = tessaline::bench::StartApplication(args.argc(), args.argv(), std::move(seam));
  Form1->Timer1->SetEnabled(false);  // the ticks are measured one by one, not left to the clock
  Form1->Timer2->SetEnabled(false);
  Form1->Show();
  UntilPainted(tessaline::PaintCount(Memo()));
  const long baselineKb = PeakKb();
  const long baselineResidentKb = ResidentKb();

  std::printf("document: %s, %ju bytes\n", g_path.c_str(), fileBytes);
  if (g_options.hugeLine || g_options.longLines) {
    RunLongLines(size, g_options.hugeLine);
  } else if (g_options.large) {
    RunLarge(size, fileBytes, baselineKb, baselineResidentKb);
  } else if (!g_options.command.empty()) {
    RunCommand(g_options.command, size, fileBytes);
  } else if (g_options.memoryOnly) {
    RunMemoryOnly(size);
  } else {
    RunDocument(args.argc(), args.argv(), size);
  }
  // Timers the open started must not run into the end of the program.
  Form1->Timer1->SetEnabled(false);

  const long restKb = ResidentKb();
  const long peakKb = PeakKb();
  const double restBytes = static_cast<double>(restKb - baselineResidentKb) * 1024.0;
  const double aboveBytes = static_cast<double>(peakKb - baselineKb) * 1024.0;
  std::printf("resident memory at rest: %ld MB, %ld MB before the open; %.0f MB for the document, %.2f x its size\n",
              restKb / 1024, baselineResidentKb / 1024, restBytes / 1e6, restBytes / static_cast<double>(fileBytes));
  std::printf("peak resident memory: %ld MB, %ld MB before the open; %.0f MB for the document, %.2f x its size\n",
              peakKb / 1024, baselineKb / 1024, aboveBytes / 1e6, aboveBytes / static_cast<double>(fileBytes));
  if (g_options.rows && g_options.memoryOnly) {
    char line[256];
    std::snprintf(line, sizeof line, "MEM|memory at rest, %s|%.0f|%ju|1.15\n", size.c_str(), restBytes, fileBytes);
    g_rows += line;
    std::snprintf(line, sizeof line, "MEM|peak memory, %s|%.0f|%ju|2.2\n", size.c_str(), aboveBytes, fileBytes);
    g_rows += line;
  }
  if (g_options.rows && !g_options.command.empty()) {
    const auto it = std::find_if(WindowCommands().begin(), WindowCommands().end(),
                                 [](const WindowCommand& c) { return g_options.command == c.name; });
    char line[256];
    std::snprintf(line, sizeof line, "MEM|peak memory, %s, %s|%.0f|%ju|2.2\n", it->work, size.c_str(), aboveBytes,
                  fileBytes);
    g_rows += line;
    std::snprintf(line, sizeof line, "MEM|memory at rest after %s, %s|%.0f|%ju|2.1\n", it->work, size.c_str(),
                  restBytes, fileBytes);
    g_rows += line;
  }
  if (g_options.rows) std::fputs(g_rows.c_str(), stdout);
  std::fflush(stdout);
  benchmark::Shutdown();
  delete Form1;
  Form1 = nullptr;
  std::filesystem::remove_all(folder);
  return 0;
}
