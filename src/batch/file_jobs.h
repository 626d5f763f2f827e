// The files of a run: each loaded as the window's open loads it, the command
// run on it, and the result saved as the window's save writes it (or shown
// as a diff), on a pool of threads, the reports handed back in file order.
//
// The code page: the load converts every file into the system code page, in
// which the memo of the window edits it too, so all files of a run share the
// one code page the program started in and no thread changes it. Where a
// document gets a code page of its own from its load, DocumentCodePage is
// the one place that answers it.
#pragma once

#include <functional>
#include <string>

#include "batch/document_job.h"
#include "batch/job.h"
#include "batch/report.h"
#include "core/file_encoding.h"

namespace tessaline::batch {

// The code page in which a loaded document is edited.
int DocumentCodePage(const FileFormat& format);

// One file, whole: what the run does to it and says about it. Never raises.
DocumentReport ProcessFile(const Job& job, const DocumentInputs& inputs, const std::string& path,
                           int programCodePage);

// Every file of the job on `threads` threads; `deliver` gets each report in
// the order of the files, on the calling thread, as soon as it and all
// before it are done.
void ProcessFiles(const Job& job, const DocumentInputs& inputs, unsigned threads, int programCodePage,
                  const std::function<void(DocumentReport&)>& deliver);

}  // namespace tessaline::batch
