// Line edits of the editing menu, computed in memory on the document's lines.
//
// The window reads the document's lines once, computes the result here and
// writes it back with one outright change, so that commands over a million
// lines cost one pass and one assignment instead of a write per line.
//
// - CleanMatchedLines: the selection-matched clean-up ("去行尾空格" and
//   "行内空格去多留一"). Every document line whose blank-free form equals the
//   blank-free form of a selected line is replaced by the cleaned form of that
//   selected line. The selected lines' forms are kept in a hash map, so the
//   work grows with document lines plus selected lines, not their product.
// - WithoutLastCharacter: a line without its last character, found by
//   reading the line from its start, so a double-byte character goes whole.
// - BracketEnds: the brackets put around a document by its first and last line.
// - JoinWithBreaks: lines joined with CR LF, with or without a final break.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaline {

// The line with every blank (the byte 32 alone) removed.
std::string BlankFreeForm(std::string_view line);
// Every run of blanks (byte 32) reduced to one blank; tabs and all other
// bytes stay and end a run.
std::string CollapseBlankRuns(std::string_view line);

enum class LineCleanupKind {
  TrimLineEnd,        // the selected line without its trailing bytes of code 0..32
  CollapseBlankRuns,  // the selected line with each run of blanks reduced to one
};

// The cleaned form of a selected line for a kind of clean-up.
std::string CleanedForm(LineCleanupKind kind, const std::string& selectedLine);

// The cleaned forms of the selected lines, looked up by blank-free form.
class MatchedLineCleaner {
 public:
  // Empty selected lines match nothing. When two selected lines share a
  // blank-free form, the later one in selection order decides.
  MatchedLineCleaner(const std::vector<std::string>& selectedLines, LineCleanupKind kind);

  // The cleaned form the document line takes, or nullptr when it takes none
  // (an empty line, or no selected line with its blank-free form). The
  // pointer stays valid as long as the cleaner lives.
  const std::string* Match(std::string_view documentLine);

 private:
  std::unordered_map<std::string, std::string> forms_;
  std::string key_;  // scratch for the blank-free form of the line looked up
};

struct LineCleanupResult {
  std::vector<std::string> lines;  // the document's lines afterwards
  bool matched = false;            // at least one document line was written
  bool changed = false;            // at least one written line differs from before
  int firstMatch = -1;             // index of the first written line, -1 for none
};

// The selection-matched clean-up over all document lines. `eachLine` (when
// set) runs once before each document line is looked at: the window lets
// pending messages run there.
LineCleanupResult CleanMatchedLines(std::vector<std::string> documentLines,
                                    const std::vector<std::string>& selectedLines,
                                    LineCleanupKind kind,
                                    const std::function<void()>& eachLine = {});

// The line without its last character (both bytes of a double-byte
// character, all bytes of a UTF-8 sequence); an empty line stays empty.
std::string WithoutLastCharacter(std::string_view line);

// What bracketing writes: "(" before a non-empty first line that holds no
// "(", and ")" after a non-empty last line that holds no ")". Both tests
// look at the lines as they were before any change; with one line
// (`sameLine`), the ")" goes after the line as the "(" left it.
struct BracketEdit {
  bool writeFirst = false;
  std::string first;
  bool writeLast = false;
  std::string last;
};
BracketEdit BracketEnds(std::string_view first, std::string_view last, bool sameLine);

// The lines joined with CR LF between them, and one after the last when
// `finalBreak` is set (and there is a line).
std::string JoinWithBreaks(const std::vector<std::string>& lines, bool finalBreak);

}  // namespace tessaline
