// Very large files through the real window, offscreen: a file of many lines
// (1 GiB by default) and a file of one long line (100 MiB by default). For each,
// the open command (dialog answered at once), then one status refresh tick;
// printed: the wall time of each step, the peak resident memory of the process
// after it (getrusage ru_maxrss) and that peak against the file's size, and the
// error report when the load refuses the file.
//
//   bench_large_load [--lines-mib N] [--line-mib N] [--keep-limit]
//
// Each file is measured in a fresh process (the peak memory only grows), made
// in the folder for temporary files and deleted afterwards. --keep-limit
// measures with the program's check of the available memory; without it the
// check is lifted to show what the load would cost without one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/file1.h"
#include "core/codepage.h"
#include "core/textfile.h"
#include "platform/application.h"
#include "window_bench_support.h"

namespace {

// Answers the open dialog with one path and records the error report.
class AnswerSeam : public tessaline::bench::SilentSeam {
 public:
  explicit AnswerSeam(std::string path) : path_(std::move(path)) {}
  std::string errorReport;
  void ShowErrorReport(const std::string& text) override { errorReport = text; }
  bool FileDialog(tessaline::FileDialogRequest&, std::string& chosen) override {
    chosen = path_;
    return true;
  }

 private:
  std::string path_;
};

double PeakRssMib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Writes `bytes` bytes: lines of a SQL insert (many lines), or one line of digits.
void MakeFile(const std::string& path, std::size_t bytes, bool oneLine) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  if (oneLine) {
    for (int i = 0; block.size() < (1 << 20); ++i) block += static_cast<char>('0' + i % 10);
  } else {
    char line[80];
    for (int i = 0; block.size() < (1 << 20); ++i) {
      std::snprintf(line, sizeof line, "insert into t_user(id,name,city) values(%07d,'name','city');\r\n", i);
      block += line;
    }
  }
  std::size_t left = bytes;
  while (left > 0) {
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!oneLine && bytes >= 2) {  // end on a line break
    out.seekp(static_cast<std::streamoff>(bytes - 2));
    out.write("\r\n", 2);
  }
}

// One measurement, in this process: open `path` through the window, then tick.
int MeasureOne(const std::string& path, const char* label, bool keepLimit, int argc, char** argv) {
  if (!keepLimit) tessaline::SetAvailableMemoryForTesting(UINT64_MAX);
  auto owned = std::make_unique<AnswerSeam>(path);
  AnswerSeam* seam = owned.get();
  const auto application = tessaline::bench::StartApplication(argc, argv, std::move(owned));
  Form1->Timer1->SetEnabled(false);
  Form1->Timer2->SetEnabled(false);
  Form1->mFile->SetText("previous document\r\n");

  std::ifstream probe(path, std::ios::binary | std::ios::ate);
  const double sizeMib = static_cast<double>(probe.tellg()) / (1024.0 * 1024.0);
  const double baseMib = PeakRssMib();

  auto start = std::chrono::steady_clock::now();
  Form1->Buttonopentxt->Click();
  const double loadSeconds = tessaline::bench::SecondsSince(start);
  const double loadPeak = PeakRssMib();
  const bool loaded = seam->errorReport.empty();

  std::printf("%-22s %9.1f MiB  load %7.3f s  peak RSS %8.1f MiB (%.2fx file, %.1f MiB before)  lines %lld\n", label,
              sizeMib, loadSeconds, loadPeak, loadPeak / sizeMib, baseMib,
              static_cast<long long>(Form1->mFile->LineCount()));
  if (!loaded) {
    std::printf("%-22s refused: %s; the document kept: %s\n", "", seam->errorReport.c_str(),
                Form1->mFile->Text() == "previous document\r\n" ? "yes" : "NO");
  } else {
    start = std::chrono::steady_clock::now();
    Form1->Timer1Timer(Form1->Timer1);
    const double tickSeconds = tessaline::bench::SecondsSince(start);
    std::printf("%-22s status tick %7.3f s  peak RSS %8.1f MiB (%.2fx file)  MaxColumn %d  column items %d\n", "",
                tickSeconds, PeakRssMib(), PeakRssMib() / sizeMib, MaxColumn, Form1->ComboBox1->ItemCount());
    start = std::chrono::steady_clock::now();
    const std::size_t end = Form1->mFile->Text().size();
    const double textSeconds = tessaline::bench::SecondsSince(start);
    Form1->mFile->SetSelStart(static_cast<int>(end));
    start = std::chrono::steady_clock::now();
    Form1->mFile->TypeText("x");
    std::printf("%-22s whole text read %7.3f s  one character typed at the end %7.3f s  peak RSS %8.1f MiB\n", "",
                textSeconds, tessaline::bench::SecondsSince(start), PeakRssMib());
  }
  std::fflush(stdout);
  delete Form1;
  Form1 = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tessaline::bench::UseOffscreenUnlessSet();
  std::signal(SIGXFSZ, SIG_IGN);
  std::size_t linesMib = 1024;
  std::size_t lineMib = 100;
  bool keepLimit = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--one") == 0 && i + 2 < argc) {
      // The child: --one <path> <label> [--keep-limit]
      const bool keep = i + 3 < argc && std::strcmp(argv[i + 3], "--keep-limit") == 0;
      return MeasureOne(argv[i + 1], argv[i + 2], keep, 1, argv);
    }
    if (std::strcmp(argv[i], "--lines-mib") == 0 && i + 1 < argc) linesMib = std::strtoul(argv[++i], nullptr, 10);
    if (std::strcmp(argv[i], "--line-mib") == 0 && i + 1 < argc) lineMib = std::strtoul(argv[++i], nullptr, 10);
    if (std::strcmp(argv[i], "--keep-limit") == 0) keepLimit = true;
  }
  std::printf("memory a load may take (available now): %llu bytes%s\n",
              static_cast<unsigned long long>(tessaline::AvailableMemoryForLoad()),
              keepLimit ? "" : " (not checked in these measurements; --keep-limit checks it)");
  struct Case {
    std::string label;
    std::size_t bytes;
    bool oneLine;
  };
  const std::vector<Case> cases = {
      {"lines/" + std::to_string(linesMib) + "MiB", linesMib << 20, false},
      {"one-line/" + std::to_string(lineMib) + "MiB", lineMib << 20, true},
  };
  int status = 0;
  for (const Case& c : cases) {
    const std::string path = tessaline::TempFolder() + "/tessaline-large-load-" + std::to_string(::getpid());
    MakeFile(path, c.bytes, c.oneLine);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<const char*> args = {"/proc/self/exe", "--one", path.c_str(), c.label.c_str()};
      if (keepLimit) args.push_back("--keep-limit");
      args.push_back(nullptr);
      ::execv("/proc/self/exe", const_cast<char* const*>(args.data()));
      std::_Exit(127);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
      std::printf("%-22s the measuring process ended abnormally (status %d)\n", c.label.c_str(), wstatus);
      status = 1;
    }
    std::remove(path.c_str());
  }
  return status;
}
