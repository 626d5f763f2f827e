// The files of a run: each loaded as the window's open loads it, the command
// run on it, and the result saved as the window's save writes it (or shown
// as a diff), on a pool of threads, the reports handed back in file order.
//
// The code page: each document is edited in its own, as the window edits it
// (MemoCodePage of its load's format). The command runs with that code page
// as its thread's working code page (WorkingCodePageScope, one per thread),
// so that documents of different encodings run side by side on the pool and
// the desktop's code page, that of names and messages, never changes.
#pragma once

#include <functional>
#include <string>

#include "batch/document_job.h"
#include "batch/job.h"
#include "batch/report.h"

namespace tessaline::batch {

// One file, whole: what the run does to it and says about it. Never raises.
DocumentReport ProcessFile(const Job& job, const RunInputs& run, const std::string& path);

// Every file of the job on `threads` threads; `deliver` gets each report in
// the order of the files, on the calling thread, as soon as it and all
// before it are done.
void ProcessFiles(const Job& job, const RunInputs& run, unsigned threads,
                  const std::function<void(DocumentReport&)>& deliver);

}  // namespace tessaline::batch
