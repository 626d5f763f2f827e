// What one run of tessaline-batch does: the subcommand with its inputs, the
// files and the output, as the command line gave them; and the table of the
// context menu's commands that `apply` offers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringFunctions.h"
#include "core/file_encoding.h"

namespace tessaline::batch {

enum class Action {
  kInsert,
  kReplace,
  kCheckIds,
  kHtml,
  kDeleteBlankLines,
  kDeleteSpaces,
  kDeleteDigits,
  kDeleteLetters,
  kCapitalize,
  kTrimLineEnds,
  kCollapseBlanks,
  kDeleteLastCharacter,
  kBrackets,
  kUpper,
  kLower,
  kLineNumbers,
  kComment,
  kJoin,
};

// How a command meets a stream (standard input). A file is always read whole,
// as the window's load reads it.
enum class Streaming {
  kPieces,  // chunks of whole lines; a line longer than a chunk goes in pieces cut at character boundaries
  kLines,   // chunks of whole lines; a longer line is read whole
  kEnds,    // chunks of whole lines; only the first and the last chunk hold the work
  kWhole,   // the whole document at once (it is read into memory)
};

// One row of `apply`'s table: a command of the window's context menu that
// changes the document.
struct MenuCommand {
  Action action;
  const char* caption;  // the menu's caption, UTF-8
  const char* alias;    // the short English name
  const char* summary;  // one line for `apply --list`
  Streaming streaming;
};
const std::vector<MenuCommand>& MenuCommands();
// By the caption (with or without its "(&X)", in UTF-8 or in the system code
// page) or by the alias; null when none has that name.
const MenuCommand* FindMenuCommand(std::string_view name);

struct Job {
  Action action = Action::kUpper;
  std::string title;  // how messages name the command: "insert", "apply upper"

  // insert
  std::string content;   // as typed: blanks kept
  std::string columns;   // the column list
  std::string modeUtf8;  // the mode box's entry ("前后", ...), or "" for none
  // replace
  std::string find;
  std::string replacement;
  // the selection-matched clean-ups: the selected lines; none given means
  // the whole document selected (as after 全选)
  std::vector<std::string> examples;
  std::string examplesFile;
  // check-ids
  bool failingOnly = false;
  std::chrono::year_month_day today;

  // the files and the output
  std::vector<std::string> files;  // "-" is standard input; none: standard input
  std::string output;              // -o
  bool dryRun = false;
  unsigned jobs = 0;               // -j; 0: every core
  std::optional<Encoding> encoding;  // --encoding, for standard input
};

// How this job meets a stream: a column list or a padding mode needs the
// widest line first, the selected lines of a whole-document selection are
// the document itself, and a dry run compares whole documents.
Streaming StreamingOf(const Job& job);

// The largest column of the insertion's column list, when it has one and
// every item is an integer: the whole list passes the check against a
// document exactly when its widest column is at least this.
std::optional<std::int64_t> LargestListedColumn(const Job& job);

// True for the commands whose exit status follows the identity check
// (0: every number passed) rather than a transform (0: something changed).
inline bool IsIdentityCheck(const Job& job) { return job.action == Action::kCheckIds; }

}  // namespace tessaline::batch
