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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_progress.h"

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
//
// A flat hash table with open addressing over one byte arena that holds
// each blank-free form next to its cleaned form. A look-up touches one
// 16-byte slot and one spot of the arena, and CleanMatchedLines fetches
// both ahead of use for a block of lines at a time, so that a million
// look-ups in a table of 100,000 forms do not wait on memory one by one.
class MatchedLineCleaner {
 public:
  // Empty selected lines match nothing. When two selected lines share a
  // blank-free form, the later one in selection order decides.
  MatchedLineCleaner(const std::vector<std::string>& selectedLines, LineCleanupKind kind);
  // The same for the lines of a selection's text, split as a memo's line
  // list splits a text (text_lines.h).
  MatchedLineCleaner(std::string_view selectedText, LineCleanupKind kind);

  // True when the document line takes a cleaned form, which `form` then
  // shows (valid as long as the cleaner lives). An empty line takes none.
  bool Match(std::string_view documentLine, std::string_view& form);

  // The steps of Match, for callers that look up many lines: the line's
  // blank-free form (into `key`) and its hash; a hint to fetch the slot, and
  // then the arena spot, that the look-up will read; the look-up itself.
  static void BlankFreeKey(std::string_view documentLine, std::string& key);
  static std::size_t Hash(std::string_view key);
  void PrefetchSlot(std::size_t hash) const;
  void PrefetchEntry(std::size_t hash) const;
  bool Lookup(std::string_view key, std::size_t hash, std::string_view& form) const;
  bool Empty() const { return used_ == 0; }

 private:
  struct Slot {
    std::uint32_t tag = 0;        // high bits of the hash
    std::uint32_t keyLength = 0;  // the form follows the key in the arena
    std::uint64_t offset = 0;     // arena offset of the entry + 1; 0: a free slot
  };
  void Reserve(std::size_t selectedLines);
  void Add(std::string_view selected, LineCleanupKind kind);
  // The slot that holds `key`, or the free slot where it belongs.
  const Slot& Find(std::string_view key, std::size_t hash) const;
  std::string_view FormOf(const Slot& slot) const;

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::size_t used_ = 0;
  // Entries back to back: form length (4 bytes), blank-free form, cleaned form.
  std::string arena_;
  std::string key_;  // scratch for Match
};

struct LineCleanupResult {
  std::vector<std::string> lines;  // the document's lines afterwards
  bool matched = false;            // at least one document line was written
  bool changed = false;            // at least one written line differs from before
  int firstMatch = -1;             // index of the first written line, -1 for none
};

// The selection-matched clean-up over all document lines. `eachLine` (when
// set) runs once for each document line, in order: the window lets pending
// messages run there.
LineCleanupResult CleanMatchedLines(std::vector<std::string> documentLines,
                                    const std::vector<std::string>& selectedLines,
                                    LineCleanupKind kind,
                                    const std::function<void()>& eachLine = {});

// The same clean-up over a document's text (text_lines.h), read in place:
// the text with every matching line replaced by its form, made only when a
// line changed (else empty); `matched` when at least one line matched (and
// so was written back, changed or not). `progress`: command_progress.h.
struct TextCleanupResult {
  std::optional<std::string> text;
  bool matched = false;
};
TextCleanupResult CleanMatchedLinesText(std::string_view text, const MatchedLineCleaner& cleaner,
                                        const CommandProgress& progress = {});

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
