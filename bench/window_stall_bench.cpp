// How long the window's thread stands still while a large document is open:
// the real main window, shown (offscreen), with a 10 ms timer on the window's
// own event loop that timestamps every tick. A gap between two ticks is a time
// the window could not repaint or answer input; the longest gap of each phase
// is its figure (an idle loop gives 10 ms).
//
//   bench_window_stall --size-mb=N [--name=TEXT] [--rows]
//     makes a GBK SQL document of about N MB (CR LF lines
//     "insert into t_user(id,name,city) values(0000000,'张三','北京');") in
//     the folder for temporary files, opens it as the user does, and measures:
//       - the open itself (the load; for information);
//       - idle afterwards, status ticks and the first count of the widths
//         included, until the refresh has ended and 3 s have passed;
//       - each long command (the column insertion, find and replace, the
//         context menu's whole-document commands, the selection clean-ups, the
//         identity check, statistics), from the click until the refresh after
//         it has ended; each starts from the document as opened (an undoable
//         command is undone, an outright one loads it again, unmeasured);
//       - the undo of the undoable commands (the longest);
//       - Esc 0.2 s into 插入行号: how long until the document is given back.
//   bench_window_stall --file=PATH ...   the same on an existing file
//
// --rows adds the lines bench/compare.sh reads (ROW|work|ms|-|-|50: the
// budget is the longest gap, 50 ms). The peak resident memory is printed at
// the end. A document the load refuses (too large for this build) ends the run
// with a note and the exit status 2.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/codepage.h"
#include "core/program_text.h"
#include "platform/application.h"
#include "platform/key_probe.h"
#include "platform/menus.h"
#include "platform/timer.h"
#include "window_bench_support.h"

namespace {

using tessaline::Cp;
using tessaline::bench::Clock;
using tessaline::bench::MsSince;

struct Options {
  double sizeMb = 500;
  std::string file;  // empty: a document is made and removed afterwards
  std::string name;  // how the rows name the document; default: its size
  bool rows = false;
};

// Every tick of the window's own 10 ms timer, and the longest gap between two.
class GapRecorder {
 public:
  GapRecorder() {
    timer_.SetEnabled(false);
    timer_.SetInterval(10);
    timer_.OnTimer = [this](tessaline::TObject*) { Tick(); };
  }
  void Start() {
    longest_ = 0;
    ticks_ = 0;
    last_ = Clock::now();
    timer_.SetEnabled(true);
  }
  // The longest gap since Start, the time since the last tick included.
  double Stop() {
    Tick();
    timer_.SetEnabled(false);
    return longest_;
  }
  int Ticks() const { return ticks_; }

 private:
  void Tick() {
    const auto now = Clock::now();
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    ++ticks_;
  }
  tessaline::TTimer timer_;
  Clock::time_point last_;
  double longest_ = 0;
  int ticks_ = 0;
};

std::string g_rows;
std::string g_docName;
std::string g_path;
std::vector<std::string> g_notes;

void Row(const std::string& work, double ms) { g_rows += tessaline::bench::RowLine(work, ms, "50"); }

// Runs the window's events (the recorder's ticks among them) for at least
// `seconds` and until the status refresh has ended.
void Settle(double seconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  tessaline::Application->RunUntil([&] { return Clock::now() >= end && !Form1->Refreshing(); });
}

long PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Loads the document as the user does; false when the load refused it.
bool Load() {
  Form1->fileDir->SetText(g_path);
  const std::size_t reports = g_notes.size();
  Form1->btnOpenClick(Form1->btnOpen);
  return g_notes.size() == reports;
}

// An error report ends the phase it came in with a note.
class StallSeam : public tessaline::bench::SilentSeam {
 public:
  void ShowErrorReport(const std::string& text) override {
    std::fprintf(stderr, "error report: %s\n", text.c_str());
    g_notes.push_back(text);
  }
};

void MakeDocument(const std::string& path, double sizeMb) {
  const std::string name = "\xD5\xC5\xC8\xFD";  // 张三
  const std::string city = "\xB1\xB1\xBE\xA9";  // 北京
  const auto target = static_cast<std::uintmax_t>(sizeMb * 1e6);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  chunk.reserve(std::size_t{8} << 20);
  std::uintmax_t written = 0;
  char line[128];
  for (long i = 0; written < target; ++i) {
    const int n = std::snprintf(line, sizeof line, "insert into t_user(id,name,city) values(%07ld,'%s','%s');\r\n",
                                i % 10000000, name.c_str(), city.c_str());
    chunk.append(line, static_cast<std::size_t>(n));
    written += static_cast<std::uintmax_t>(n);
    if (chunk.size() >= (std::size_t{8} << 20)) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

tessaline::TMenuItem* Item(const char* name) {
  for (int i = 0; i < Form1->PopupMenu1->Count(); ++i)
    if (Form1->PopupMenu1->Item(i)->Name() == name) return Form1->PopupMenu1->Item(i);
  std::fprintf(stderr, "no menu item %s\n", name);
  std::exit(1);
}

struct Command {
  const char* caption;  // UTF-8
  std::function<void()> prepare;
  std::function<void()> run;
};

std::function<void()> MenuItem(const char* name) {
  return [name] { Item(name)->Click(); };
}

void SelectFirstLine() {
  Form1->mFile->SetSelStart(0);
  Form1->mFile->SetSelLength(static_cast<int>(Form1->mFile->Line(0).size()));
}

std::vector<Command> Commands() {
  const auto insert = [](const char* mode, const char* content) {
    return [mode, content] {
      Form1->Edit1->SetText(content);
      Form1->ComboBox1->SetText("");
      Form1->ComboBox2->SetText(Cp(mode));
    };
  };
  const auto none = [] {};
  const auto click = [](tessaline::TButton* TForm1::*button) { return [button] { (Form1->*button)->Click(); }; };
  return {
      {"增加内容 前后 '", insert("前后", "'"), click(&TForm1::bt_add)},
      {"增加内容 后补 _", insert("后补", "_"), click(&TForm1::bt_add)},
      {"执行替换 张三 → 李四",
       [] {
         Form1->Edit2->SetText(Cp("张三"));
         Form1->Edit3->SetText(Cp("李四"));
       },
       click(&TForm1::Button1)},
      {"去空行", none, MenuItem("N14")},
      {"去空格", none, MenuItem("F1")},
      {"去数字", none, MenuItem("N15")},
      {"去字母", none, MenuItem("H1")},
      {"首字母大写", none, MenuItem("N13")},
      {"去行尾空格 (first line selected)", SelectFirstLine, MenuItem("N21")},
      {"行内空格去多留一 (first line selected)", SelectFirstLine, MenuItem("N22")},
      {"身份证号码效验", none, MenuItem("N25")},
      {"转换大写", none, MenuItem("N16")},
      {"转换小写", none, MenuItem("J1")},
      {"插入行号", none, MenuItem("N17")},
      {"合并行", none, MenuItem("N19")},
      {"统计", none, MenuItem("N20")},
  };
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  tessaline::bench::UseOffscreenUnlessSet();
  tessaline::bench::OtherArgs rest(argc, argv, [&](const char* arg) {
    if (std::strncmp(arg, "--size-mb=", 10) == 0) {
      options.sizeMb = std::atof(arg + 10);
    } else if (std::strncmp(arg, "--file=", 7) == 0) {
      options.file = arg + 7;
    } else if (std::strncmp(arg, "--name=", 7) == 0) {
      options.name = arg + 7;
    } else if (std::strcmp(arg, "--rows") == 0) {
      options.rows = true;
    } else {
      return false;
    }
    return true;
  });
  auto application = tessaline::bench::StartApplication(rest.argc(), rest.argv(), std::make_unique<StallSeam>());
  tessaline::bench::ShowForm();
  GapRecorder recorder;

  std::string folder;
  if (options.file.empty()) {
    folder = (std::filesystem::temp_directory_path() / "tessaline-stall-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    g_path = folder + "/users.sql";
    std::fprintf(stderr, "making %.0f MB in %s\n", options.sizeMb, g_path.c_str());
    MakeDocument(g_path, options.sizeMb);
  } else {
    g_path = options.file;
  }
  const std::uintmax_t bytes = std::filesystem::file_size(g_path);
  char size[32];
  std::snprintf(size, sizeof size, "%.0f MB", static_cast<double>(bytes) / 1e6);
  g_docName = options.name.empty() ? std::string(size) + " SQL" : options.name;
  std::printf("document: %s, %ju bytes\n", g_path.c_str(), bytes);
  const auto cleanUp = [&] {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  };

  // ---- the open, then idle ----
  recorder.Start();
  auto start = Clock::now();
  const bool loaded = Load();
  const double openMs = MsSince(start);
  const double openGap = recorder.Stop();
  if (!loaded) {
    std::printf("NOTE|%s: the load refused the document (%s)\n", g_docName.c_str(), g_notes.back().c_str());
    cleanUp();
    return 2;
  }
  std::printf("open: %.0f ms, the longest gap %.1f ms (the load runs on the window's thread)\n", openMs, openGap);
  recorder.Start();
  start = Clock::now();
  Settle(3.0);
  const double idleGap = recorder.Stop();
  std::printf("idle after the open (first count included, %.0f ms): the longest gap %.1f ms over %d ticks\n",
              MsSince(start), idleGap, recorder.Ticks());
  Row("longest window-thread gap, " + g_docName + ", idle after the open (first count of the widths)", idleGap);
  const std::string opened = Form1->mFile->Text();
  const std::int32_t openedMaxColumn = MaxColumn;

  // ---- each command from the document as opened ----
  double longestUndo = 0;
  for (const Command& command : Commands()) {
    command.prepare();
    recorder.Start();
    start = Clock::now();
    command.run();
    const double commandMs = MsSince(start);
    Settle(1.2);
    const double gap = recorder.Stop();
    const bool changed = !Form1->mFile->Buffer().Equals(opened);
    std::printf("%-44s %8.0f ms, the longest gap %6.1f ms over %5d ticks%s\n", command.caption, commandMs, gap,
                recorder.Ticks(), changed ? "" : " (no change)");
    Row("longest window-thread gap, " + g_docName + ", " + command.caption, gap);
    if (Form1->mFile->CanUndo()) {
      recorder.Start();
      Item("N10")->Click();
      Settle(1.2);
      const double undoGap = recorder.Stop();
      longestUndo = std::max(longestUndo, undoGap);
    } else if (changed) {
      if (!Load()) return 1;
      Settle(0.1);
    }
    MaxColumn = openedMaxColumn;
  }
  std::printf("撤消 after the undoable commands: the longest gap %.1f ms\n", longestUndo);
  Row("longest window-thread gap, " + g_docName + ", 撤消 after a command", longestUndo);

  // ---- Esc 0.2 s into a command ----
  tessaline::TTimer esc;
  esc.SetEnabled(false);
  esc.SetInterval(200);
  Clock::time_point pressed;
  esc.OnTimer = [&](tessaline::TObject*) {
    esc.SetEnabled(false);
    pressed = Clock::now();
    tessaline::PressKey(*Form1->mFile, tessaline::TKey::kEscape);
  };
  recorder.Start();
  esc.SetEnabled(true);
  start = Clock::now();
  Item("N17")->Click();
  const double commandMs = MsSince(start);
  const double cancelMs = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
  Settle(0.2);
  const double escGap = recorder.Stop();
  const bool unchanged = Form1->mFile->Buffer().Equals(opened) && !Form1->mFile->CanUndo();
  std::printf("Esc 0.2 s into 插入行号: the command ended %.0f ms after the key (%.0f ms in all), %s; the longest gap %.1f ms\n",
              cancelMs, commandMs, unchanged ? "the document as it was" : "THE DOCUMENT CHANGED", escGap);
  Row("longest window-thread gap, " + g_docName + ", Esc during 插入行号", escGap);
  if (options.rows) {
    g_rows += tessaline::bench::RowLine("Esc during 插入行号, " + g_docName + ": until the document is given back",
                                        cancelMs, "n/a");
  }

  std::printf("peak resident memory: %ld MB (%.1f x the file)\n", PeakMb(),
              static_cast<double>(PeakMb()) * 1048576.0 / static_cast<double>(bytes));
  if (options.rows) std::printf("%s", g_rows.c_str());
  delete Form1;
  Form1 = nullptr;
  cleanUp();
  return unchanged ? 0 : 1;
}
