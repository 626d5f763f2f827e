#include <algorithm>
#include <cstdio>
#include <thread>

#include "batch/batch.h"
#include "batch/command_line.h"
#include "batch/document_job.h"
#include "batch/file_jobs.h"
#include "batch/report.h"
#include "batch/stream_job.h"
#include "core/codepage.h"
#include "core/document_commands.h"
#include "core/os.h"
#include "core/program_text.h"
#include "core/rtl.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <time.h>
#endif

namespace tessaline::batch {

namespace {

constexpr std::string_view kProgram = "tessaline-batch";

void Say(BatchIo& io, std::string_view text) {
  std::string line = std::string(kProgram) + ": " + std::string(text);
  if (line.back() != '\n') line += '\n';
  io.writeErr(line);
}

// The refusals that depend on the inputs alone, made once for the run, as
// the window makes them before it looks at the document.
bool RefusedByInputs(const Job& job, BatchIo& io) {
  if (job.action == Action::kInsert) {
    const ColumnInsertRefusal refusal = CheckColumnInsertInputs(job.content, job.columns, job.modeUtf8);
    if (refusal != ColumnInsertRefusal::kNone) {
      Say(io, job.title + ": " + ColumnInsertRefusalText(refusal));
      return true;
    }
  }
  if (job.action == Action::kReplace) {
    const BufferMemo oneLine("x");
    const ReplaceRefusal refusal = CheckReplaceInputs(job.find, job.replacement, oneLine);
    if (refusal != ReplaceRefusal::kNone) {
      Say(io, job.title + ": " + Cp(ReplaceRefusalText(refusal)));
      return true;
    }
  }
  return false;
}

// The exit status of a run from its documents' reports.
struct Tally {
  bool error = false;
  bool changed = false;
  bool idFailed = false;
  std::size_t idChecked = 0, idFailures = 0, documents = 0;
  void Add(const DocumentReport& report) {
    error = error || report.error;
    changed = changed || report.changed;
    idFailed = idFailed || report.idFailed > 0;
    idChecked += report.idChecked;
    idFailures += report.idFailed;
    ++documents;
  }
  int Status(const Job& job) const {
    if (error) return kExitError;
    if (IsIdentityCheck(job)) return idFailed ? kExitUnchanged : kExitChanged;
    return changed ? kExitChanged : kExitUnchanged;
  }
};

}  // namespace

int RunBatch(const std::vector<std::string>& args, BatchIo& io, const BatchSettings& settings) {
  // The arguments, the file names and the messages are in the desktop's code
  // page (SystemCodePage), which no run changes.
  ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.what) {
    case ParsedCommandLine::What::kHelp:
    case ParsedCommandLine::What::kList:
      return io.writeOut(Cp(parsed.text)) ? 0 : kExitError;
    case ParsedCommandLine::What::kError: Say(io, parsed.text); return kExitError;
    case ParsedCommandLine::What::kRun: break;
  }
  Job& job = parsed.job;
  if (RefusedByInputs(job, io)) return kExitError;

  const bool standardInput = job.files.empty() || (job.files.size() == 1 && job.files[0] == "-");
  if (!standardInput && std::find(job.files.begin(), job.files.end(), "-") != job.files.end()) {
    Say(io, job.title + ": \"-\" (standard input) cannot stand beside files");
    return kExitError;
  }

  Tally tally;
  auto deliver = [&](DocumentReport& report) {
    if (!report.out.empty() && !io.writeOut(report.out)) report.Error(kProgram, 0, "cannot write the standard output");
    if (!report.err.empty()) io.writeErr(report.err);
    tally.Add(report);
  };

  if (standardInput) {
    DocumentReport report = ProcessStream(job, io, settings);
    deliver(report);
    return tally.Status(job);
  }

  RunInputs run;
  try {
    run = ReadRunInputs(job);
  } catch (const Exception& e) {
    Say(io, job.examplesFile + ": " + e.Message());
    return kExitError;
  }
  const unsigned threads = job.jobs != 0 ? job.jobs : std::max(1u, std::thread::hardware_concurrency());
  ProcessFiles(job, run, threads, deliver);
  if (IsIdentityCheck(job) && tally.documents > 1) {
    Say(io, "total: " + std::to_string(tally.idChecked) + " lines checked in " + std::to_string(tally.documents) +
                " files, " + std::to_string(tally.idFailures) + " failed");
  }
  return tally.Status(job);
}

BatchIo ProcessIo() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  BatchIo io;
#ifdef __linux__
  // A pipe that the stream empties faster than its writer fills it would be
  // read a few kilobytes a call, each call a wake-up of both sides: a pipe
  // of a megabyte (where the system allows it), and after a read that found
  // it nearly empty a pause of a tenth of a millisecond, let each read take
  // a large piece. A file or a full pipe is read without a pause.
  fcntl(0, F_SETPIPE_SZ, 1 << 20);  // refused harmlessly for anything but a pipe
  io.readIn = [](char* buffer, std::size_t size) {
    const long long n = os::Read(0, buffer, size);
    if (n > 0 && static_cast<std::size_t>(n) < size && n < (1 << 16)) {
      const timespec pause{0, 100000};
      nanosleep(&pause, nullptr);
    }
    return n;
  };
#else
  io.readIn = [](char* buffer, std::size_t size) { return os::Read(0, buffer, size); };
#endif
  auto writeAll = [](int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const long long n = os::Write(fd, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  io.writeOut = [writeAll](std::string_view bytes) { return writeAll(1, bytes); };
  io.writeErr = [writeAll](std::string_view bytes) { return writeAll(2, bytes); };
  return io;
}

}  // namespace tessaline::batch
