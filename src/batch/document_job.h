// One command run on one document, or on one chunk of a stream, held in a
// BufferMemo: the same core calls, in the same order, as the window's handler
// makes on its memo.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "batch/job.h"
#include "core/buffer_memo.h"

namespace tessaline::batch {

// The job's texts in the document's code page. The command line's texts
// come in the code page the program started in; a document that is edited in
// another one (a stream in its own encoding) gets them converted.
struct DocumentInputs {
  std::string content;
  std::string columns;
  std::string modeText;  // the mode box's entry, or ""
  std::string find;
  std::string replacement;
  bool wholeSelection = true;  // the selection-matched clean-ups: the whole document selected
  std::vector<std::string> selectedLines;
};

// Converts the job's texts from `fromCodePage` into `toCodePage`. False,
// with `error` (UTF-8), when a text holds a character that the document's
// code page cannot hold; the examples file is read here too (raising what
// the load raises).
bool PrepareInputs(const Job& job, int fromCodePage, int toCodePage, DocumentInputs& inputs, std::string& error);

// Where the memo's text lies in its document: a file is one piece, first and
// last; a stream comes in chunks.
struct Place {
  bool first = true;
  bool last = true;
  unsigned long long firstLine = 0;  // the document's index of the memo's first line
};

struct IdFailure {
  std::size_t line = 0;  // 0-based, in the memo
  std::string text;      // the line as it was
  std::string verdict;
};

struct MemoOutcome {
  bool refused = false;
  std::string refusal;        // the window's message, in the document's code page
  std::size_t refusalLine = 0;  // 1-based in the memo, 0 for the whole document
  std::size_t idChecked = 0;
  std::size_t idFailed = 0;
  std::vector<std::pair<std::string, std::size_t>> verdictCounts;  // in order of first appearance
  std::vector<IdFailure> idFailures;  // each failing line, for --failing-only only
};

// Runs the job's command on the memo. Raises what the core raises (the
// conversion error of a column item that is no integer).
void RunOnMemo(const Job& job, const DocumentInputs& inputs, BufferMemo& memo, const Place& place,
               MemoOutcome& outcome);

}  // namespace tessaline::batch
