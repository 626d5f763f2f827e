// Hot exit against typing: the real window (offscreen, shown) on the 64 MB
// GBK SQL document, typing at its end, with and without the recovery copy of
// unsaved edits being taken and written.
//
//   bench_recovery [--file=PATH] [--samples=N] [--rows]
//
// Each sample is one keystroke timed as the user meets it: the key is queued
// to the window's event loop and timed until the memo has been repainted, so
// a slice of the copy (a timer event) that runs first is counted in. With the
// copy: before each keystroke the idle time is taken as past (the copy's
// timer tick runs), and the key comes a varied 0..400 ms later, so the keys
// fall into every phase of the copy: its slices between the events, and the
// worker thread's write of the record (64 MB, flushed). Without the copy: the
// same keys and waits, the recovery store unusable (a cache folder that is a
// file), so no copy is ever taken. Reported: the median, the 90th percentile
// and the worst keystroke of each, and how long each copy took to be written.
// Then one paste of 20 MB into 查找内容 (Edit2), cut at the box's limit, with
// its repaint: the window stays live.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/codepage.h"
#include "core/recovery_schedule.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/paint_probe.h"
#include "window_bench_support.h"

namespace {

using tessaline::bench::Clock;
using tessaline::bench::MsSince;

// 1,000,000 lines of GBK SQL, CR LF (the document of bench_window), written
// a block at a time: the memory figures start from a process that never
// held the whole text.
void WriteSql(const std::string& path) {
  const std::string name = "\xD5\xC5\xC8\xFD";  // 张三
  const std::string city = "\xB1\xB1\xBE\xA9";  // 北京
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::string block;
  char id[16];
  for (int i = 0; i < 1'000'000; ++i) {
    std::snprintf(id, sizeof id, "%07d", i);
    block += "insert into t_user(id,name,city) values(";
    block += id;
    block += ",'" + name + "','" + city + "');\r\n";
    if (block.size() > (1 << 20)) {
      std::fwrite(block.data(), 1, block.size(), out);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), out);
  std::fclose(out);
}

tessaline::TMemo& Memo() { return *Form1->mFile; }

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The resident memory now.
long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the window's events for `ms` milliseconds (the slice timer and the
// queued work run in it, as in the message loop).
void RunEventsFor(double ms) {
  const auto start = Clock::now();
  while (MsSince(start) < ms) {
    tessaline::Application->ProcessAllMessages();
    ::usleep(200);
  }
}

// One keystroke at the end, queued to the event loop, until the memo is painted.
// The last keystroke's parts: the wait until its event ran, the typing itself.
double g_untilTyped = 0, g_typing = 0;
double QueuedKeystroke() {
  const int before = tessaline::PaintCount(Memo());
  bool typed = false;
  const auto start = Clock::now();
  tessaline::Application->Queue([&typed, start] {
    g_untilTyped = MsSince(start);
    const auto t = Clock::now();
    Memo().SetSelStart(static_cast<int>(Memo().Buffer().Length()));
    Memo().TypeText("x");
    g_typing = MsSince(t);
    typed = true;
  });
  while (!typed || tessaline::PaintCount(Memo()) == before) {
    tessaline::Application->ProcessAllMessages();
    if (typed && tessaline::PaintCount(Memo()) == before) tessaline::PaintNow(Memo());
  }
  return MsSince(start);
}

struct Figures {
  double median = 0, p90 = 0, worst = 0;
};

Figures Summary(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  Figures f;
  f.median = samples[samples.size() / 2];
  f.p90 = samples[std::min(samples.size() - 1, samples.size() * 9 / 10)];
  f.worst = samples.back();
  return f;
}

// `samples` keystrokes, each after a wait of 0..400 ms; with the copy, the
// idle time is taken as past before each wait.
std::vector<double> Type(int samples) {
  std::mt19937 random(20250101);
  std::uniform_real_distribution<double> wait(0.0, 400.0);
  std::vector<double> latencies;
  for (int i = 0; i < samples; ++i) {
    const double waitMs = wait(random);
    Form1->RecoveryTimerTimer(Form1->RecoveryTimer);  // the idle time is over: the copy begins
    RunEventsFor(waitMs);
    latencies.push_back(QueuedKeystroke());
    if (latencies.back() > 2.0) {
      std::printf("a keystroke over 2 ms: sample %d, %.2f ms, %.0f ms after the idle time's end (%.2f ms until it ran, "
                  "%.2f ms typing, the rest the repaint)\n",
                  i, latencies.back(), waitMs, g_untilTyped, g_typing);
    }
    // The key drops a copy still in slices; a write handed to the worker
    // goes on. Each sample starts from a quiet window.
    Form1->FinishRecoveryWrites();
  }
  return latencies;
}

// How long a copy takes from the idle time's end to its record on disk,
// with nothing typed meanwhile, and the longest of its slices (each tick of
// the copy's timer, the time the window's events wait at most).
std::vector<double> CopyTimes(int runs, double& longestSliceMs) {
  std::vector<double> times;
  longestSliceMs = 0;
  for (int i = 0; i < runs; ++i) {
    QueuedKeystroke();
    const auto start = Clock::now();
    do {
      const auto slice = Clock::now();
      Form1->RecoveryTimerTimer(Form1->RecoveryTimer);
      longestSliceMs = std::max(longestSliceMs, MsSince(slice));
      tessaline::Application->ProcessAllMessages();
    } while (Form1->RecoveryTimer->Enabled());
    Form1->FinishRecoveryWrites();
    times.push_back(MsSince(start));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  tessaline::bench::UseOffscreenUnlessSet();
  std::string file;
  int samples = 40;
  bool rows = false;
  tessaline::bench::OtherArgs args(argc, argv, [&](const char* arg) {
    if (std::strncmp(arg, "--file=", 7) == 0) {
      file = arg + 7;
    } else if (std::strncmp(arg, "--samples=", 10) == 0) {
      samples = std::max(1, std::atoi(arg + 10));
    } else if (std::strcmp(arg, "--rows") == 0) {
      rows = true;
    } else {
      return false;
    }
    return true;
  });

  char folder[] = "/tmp/tessaline-recovery-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string path = file.empty() ? std::string(folder) + "/document.sql" : file;
  if (file.empty()) WriteSql(path);

  std::vector<double> copyMs;
  Figures without, with;
  double pasteMs = 0;
  double longestSliceMs = 0;
  std::size_t pasted = 0;
  {
    auto recording = std::make_unique<tessaline::bench::SilentSeam>();
    tessaline::bench::SilentSeam* seam = recording.get();
    const auto application = tessaline::bench::StartApplication(args.argc(), args.argv(), std::move(recording));
    // The copies go to a cache folder of this run's own (the store opens at
    // its first use and reads it then).
    const std::string cache = std::string(folder) + "/cache";
    std::filesystem::create_directory(cache);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Form1->Timer1->SetEnabled(false);
    tessaline::bench::ShowForm();
    const long baselineKb = ResidentKb();
    Form1->fileDir->SetText(path);
    Form1->btnOpenClick(Form1->btnOpen);
    std::printf("document: %s, %zu bytes in the memo\n", path.c_str(), Memo().Buffer().Length());
    tessaline::Application->ProcessAllMessages();
    QueuedKeystroke();  // unsaved from here on
    const long openPeakKb = PeakKb();

    with = Summary(Type(samples));
    copyMs = CopyTimes(5, longestSliceMs);
    const std::string records = cache + "/tessaline/recovery";
    std::size_t recordBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(records)) {
      if (entry.path().extension() == ".edits") recordBytes += entry.file_size();
    }
    std::printf("the record after the copies: %zu bytes\n", recordBytes);
    std::printf("peak memory above the start: %ld MB after the open, %ld MB after the copies (%.2fx the document)\n",
                (openPeakKb - baselineKb) / 1024, (PeakKb() - baselineKb) / 1024,
                static_cast<double>(PeakKb() - baselineKb) * 1024.0 / static_cast<double>(Memo().Buffer().Length()));

    // Without: the store cannot be opened (its cache folder is a file) in a
    // window of its own; the same document, keys and waits.
    delete Form1;
    Form1 = nullptr;
    std::filesystem::remove_all(cache);
    tessaline::bench::WriteFile(cache, "not a folder");
    tessaline::Application->CreateForm(Form1);
    Form1->Timer1->SetEnabled(false);
    tessaline::bench::ShowForm();
    Form1->fileDir->SetText(path);
    Form1->btnOpenClick(Form1->btnOpen);
    tessaline::Application->ProcessAllMessages();
    QueuedKeystroke();
    without = Summary(Type(samples));

    // 20 MB pasted into 查找内容: cut at the limit, painted.
    tessaline::ClipboardSetText(std::string(20'000'000, '7'));
    Form1->Edit2->SetFocus();
    const auto start = Clock::now();
    Form1->Edit2->PasteFromClipboard();
    tessaline::Application->ProcessAllMessages();
    pasteMs = MsSince(start);
    pasted = Form1->Edit2->Text().size();
    for (const tessaline::MessageBoxRequest& box : seam->messageBoxes) {
      std::printf("message box: %s\n", tessaline::ToUtf8(box.text).c_str());
    }
    if (!seam->errorReports.empty()) std::printf("error report: %s\n", seam->errorReports.front().c_str());

    delete Form1;
    Form1 = nullptr;
  }
  const Figures copy = Summary(copyMs);
  std::printf("\n%-44s %9s %9s %9s\n", "keystroke at the end, with repaint (ms)", "median", "p90", "worst");
  std::printf("%-44s %9.2f %9.2f %9.2f\n", "without the recovery copy", without.median, without.p90, without.worst);
  std::printf("%-44s %9.2f %9.2f %9.2f\n", "with the recovery copy taken and written", with.median, with.p90,
              with.worst);
  std::printf("%-44s %9.1f %9.1f %9.1f\n", "the copy, idle's end to its record on disk", copy.median, copy.p90,
              copy.worst);
  std::printf("the longest slice of a copy (a timer tick on the window thread): %.2f ms\n", longestSliceMs);
  std::printf("paste of 20,000,000 characters into Edit2: %.1f ms, %zu characters kept\n", pasteMs, pasted);
  std::printf("(%d keystrokes each; slices of %zu bytes)\n", samples, tessaline::RecoverySchedule::kSliceBytes);
  if (rows) {
    std::string out;
    out += tessaline::bench::RowLine("type one char, 64 MB, without the recovery copy (worst)", without.worst, "2");
    out += tessaline::bench::RowLine("type one char, 64 MB, while the recovery copy runs (worst)", with.worst, "2");
    out += tessaline::bench::RowLine("paste 20 MB into the find box (cut to 65536)", pasteMs, "n/a");
    std::fputs(out.c_str(), stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
