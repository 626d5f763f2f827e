// One command run on one document, or on one chunk of a stream, held in a
// BufferMemo: the same core calls, in the same order, as the window's handler
// makes on its memo.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/job.h"
#include "core/buffer_memo.h"

namespace tessaline::batch {

// The command line's texts are the desktop's (SystemCodePage): they come
// as a terminal or a script types them, as the window's boxes give theirs. A
// document is edited in its own code page, the thread's working code page
// while the document's command runs; what crosses into it is converted as
// the window converts the text of its boxes.

// What a run reads once for all its documents: the selected lines of the
// selection-matched clean-ups (--example, --examples-from), each in the code
// page it came in.
struct SelectedLine {
  std::string text;
  int codePage = 0;
};
struct RunInputs {
  std::vector<SelectedLine> selectedLines;
};
// Splits the --example texts into lines as the window's scratch memo splits
// a selection, and loads --examples-from as the window loads a document
// (raising what the load raises).
RunInputs ReadRunInputs(const Job& job);

// The job's texts as the document's command takes them.
struct DocumentInputs {
  std::string content;     // in the document's code page: what it cannot hold is '?', as typed text
  std::string columns;     // the desktop's, as the window takes its column box
  std::string modeText;    // the mode box's entry in the desktop's code page, or ""
  std::string find;        // in the document's code page
  bool findHeld = true;    // false: the find text holds a character the document cannot hold; nothing matches
  std::string replacement; // in the document's code page, as the content
  bool wholeSelection = true;  // the selection-matched clean-ups: the whole document selected
  std::vector<std::string> selectedLines;  // in the document's code page; a line it cannot hold matches none and is left out
  std::vector<std::string> notes;  // what the conversion did to an input, for standard error (desktop)
};

// The job's texts for the document whose code page is the thread's working
// code page.
DocumentInputs InputsInDocument(const Job& job, const RunInputs& run);

// Where the memo's text lies in its document: a file is one piece, first and
// last; a stream comes in chunks.
struct Place {
  bool first = true;
  bool last = true;
  unsigned long long firstLine = 0;  // the document's index of the memo's first line
  // A stream checks its column list against its widest line itself, as
  // its chunks go by: a chunk inserts at every listed column unchecked.
  bool columnsChecked = false;
};

struct IdFailure {
  std::size_t line = 0;  // 0-based, in the memo
  std::string text;      // the line as it was, in the document's code page
  std::string verdict;   // in the document's code page
};

struct MemoOutcome {
  bool refused = false;
  std::string refusal;        // the window's message, in the desktop's code page
  std::size_t refusalLine = 0;  // 1-based in the memo, 0 for the whole document
  std::size_t idChecked = 0;
  std::size_t idFailed = 0;
  std::vector<std::pair<std::string, std::size_t>> verdictCounts;  // in order of first appearance; the document's code page
  std::vector<IdFailure> idFailures;  // each failing line, for --failing-only only
};

// Runs the job's command on the memo, in the thread's working code page,
// which is the memo's. Raises what the core raises (the conversion error of
// a column item that is no integer).
void RunOnMemo(const Job& job, const DocumentInputs& inputs, BufferMemo& memo, const Place& place,
               MemoOutcome& outcome);

// The commands whose whole work is one core function of the memo's text,
// whose result the window's handler gives its memo whole (the context menu's
// case, digit, letter and blank removals, blank lines, capitals, line
// numbers, join): for them a text needs no memo around it. RunOnText gives,
// for one of them, the memo's text afterwards for `text` (non-empty, as a
// memo holds it: CR LF breaks), in the thread's working code page; none
// when the command leaves the text as it is.
bool RunsOnTextAlone(const Job& job);
std::optional<std::string> RunOnText(const Job& job, std::string_view text, const Place& place);

}  // namespace tessaline::batch
