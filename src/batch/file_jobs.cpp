#include "batch/file_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "batch/unified_diff.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/file_encoding.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/scope_exit.h"
#include "core/textfile.h"

namespace tessaline::batch {

namespace {

// The window's save as .htm: the document written as a text file to a
// temporary file, the page made from it beside the document (or at -o).
void WritePage(const Job& job, const std::string& path, const LoadedDocument& document, DocumentReport& report) {
  if (IsBlank(document.memoText)) return report.Error(path, 0, Cp("内容不能为空！"));
  const std::string page = job.output.empty() ? ChangeFileExt(path, ".htm") : job.output;
  if (page == path) {
    return report.Error(path, 0, "the page would replace the document itself; name another with -o");
  }
  const std::string source = CreateTempFile();
  const ScopeExit removeSource([&source] { RemoveFile(source); });
  WriteFileSafely(source, document.memoText);
  StringFunction->ExportHtml(source, page, document.format);
  report.changed = true;
}

// The end of a run on a file: the new memo text saved as the window saves
// it, to the file itself or to -o, or shown as a diff.
void Save(const Job& job, const std::string& path, const FileFormat& format, std::string text, bool changed,
          DocumentReport& report) {
  report.changed = changed;
  const std::string& target = job.output.empty() ? path : job.output;
  // A file the command leaves as it was is not written again (its bytes
  // stay exactly as they are); -o always gets the result.
  if (!report.changed && job.output.empty()) return;
  // As the window's save: a blank document is not saved.
  if (IsBlank(text)) return report.Error(path, 0, Cp("内容不能为空！"));
  EncodedFile file = FileBytesFromMemoTextInPlace(std::move(text), format);
  if (file.badLine != 0) {
    return report.Error(path, static_cast<std::size_t>(file.badLine), UnholdableLineText(file.badLine, format.encoding));
  }
  if (job.dryRun) {
    report.out += UnifiedDiff(path, target, ReadWholeFile(path), file.bytes);
    return;
  }
  WriteFileSafely(target, file.bytes);
}

void Process(const Job& job, const RunInputs& run, const std::string& path, DocumentReport& report) {
  LoadedDocument document = LoadDocument(path);
  if (document.format.asIs) {
    report.Message(path, 0, Cp("文件不是有效的 GBK 或 UTF-8 文本，已按原样打开，每个字节按一个字符处理。"));
  }
  if (job.action == Action::kHtml) return WritePage(job, path, document, report);

  // The document in its own code page, as the window's open gives it to its memo.
  const int codePage = MemoCodePage(document.format);
  const WorkingCodePageScope working(codePage);
  const DocumentInputs inputs = InputsInDocument(job, run);
  for (const std::string& note : inputs.notes) report.Message(path, 0, note);
  if (RunsOnTextAlone(job) && !document.memoText.empty()) {
    // The command's function on the loaded text, as the memo's command
    // runs it, without a memo: the text goes from the load to the save.
    std::optional<std::string> result = RunOnText(job, document.memoText, Place{});
    const bool changed = result.has_value();
    return Save(job, path, document.format, changed ? std::move(*result) : std::move(document.memoText), changed,
                report);
  }
  BufferMemo memo(document.memoText);
  memo.SetCodePage(codePage);
  MemoOutcome outcome;
  RunOnMemo(job, inputs, memo, Place{}, outcome);
  if (outcome.refused) return report.Error(path, outcome.refusalLine, outcome.refusal);
  if (job.action == Action::kCheckIds) {
    report.idChecked = outcome.idChecked;
    for (const auto& [verdict, count] : outcome.verdictCounts) {
      report.CountVerdict(DocumentTextToDesktop(verdict, codePage), count);
    }
    for (const IdFailure& failure : outcome.idFailures) {
      report.out.append(path).append(":").append(std::to_string(failure.line + 1)).append(":");
      report.out.append(DocumentTextToDesktop(failure.text + failure.verdict, codePage)).append("\n");
    }
    report.IdSummary(path);
    if (job.failingOnly) return;
  }

  std::string text = memo.Text();
  const bool changed = text != document.memoText;
  Save(job, path, document.format, std::move(text), changed, report);
}

}  // namespace

DocumentReport ProcessFile(const Job& job, const RunInputs& run, const std::string& path) {
  DocumentReport report;
  try {
    Process(job, run, path, report);
  } catch (const Exception& e) {
    report.Error(path, 0, e.Message());
  } catch (const std::bad_alloc&) {
    report.Error(path, 0, "out of memory");
  } catch (const std::exception& e) {
    report.Error(path, 0, e.what());
  }
  return report;
}

void ProcessFiles(const Job& job, const RunInputs& run, unsigned threads,
                  const std::function<void(DocumentReport&)>& deliver) {
  const std::size_t count = job.files.size();
  threads = static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, count));
  std::vector<DocumentReport> reports(count);
  std::vector<char> done(count, 0);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};

  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      DocumentReport report = ProcessFile(job, run, job.files[i]);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        reports[i] = std::move(report);
        done[i] = 1;
      }
      finished.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    DocumentReport report;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[i] != 0; });
      report = std::move(reports[i]);
    }
    deliver(report);
  }
  for (std::thread& thread : pool) thread.join();
}

}  // namespace tessaline::batch
