// The column insertion, without a window: the column list as the command
// checks it, the rebuild of a line with a set of columns, the mode pass and
// the two passes over a whole document, computed in memory.
//
// Columns count UTF-16 units of the TRIMMED line (bytes 0..32 dropped at both
// ends): column k is the place before the k-th unit, column L + 1 the place
// after the last of L units. A GBK double-byte character is one column; a
// character outside the BMP (UTF-8) is two, a surrogate pair, and so is a GBK
// pair that has no mapping (codepage.h). Such a character is never split: a
// column that falls between its two units inserts before it, as does the
// column of its first unit, so every listed column from 1 to L + 1 still
// inserts exactly one copy of the content and every character stays whole.
//
// Lines are walked by characters (CharLength) and their units counted; no
// line is converted to UTF-16.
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

// The mode box's trimmed text, as the command reads it. Any text other than
// the empty one, "前面", "后面", "前补" and "后补" counts as "前后".
enum class InsertMode { kNone, kFront, kBack, kBothEnds, kPadFront, kPadBack };
InsertMode InsertModeFromText(std::string_view trimmedMode);
inline bool IsPaddingMode(InsertMode mode) {
  return mode == InsertMode::kPadFront || mode == InsertMode::kPadBack;
}

// The outcome of checking a column list against the widest column.
struct ColumnListCheck {
  std::vector<std::int64_t> values;  // every item's value, in list order
  bool tooLarge = false;             // an item is greater than maxColumn ...
  std::string tooLargeItem;          // ... this one, exactly as written in the list
};

// Checks the trimmed column list. It is split at every ASCII comma, left to
// right, and each item (blanks kept) is read by StrToInt64: the first item
// that is not an integer throws EConvertError with its text, and the items
// after it are not looked at. An item greater than maxColumn stops the check
// with tooLarge. Items of value 0 or below pass. An empty list gives no values.
ColumnListCheck CheckColumnList(std::string_view list, std::int64_t maxColumn);

// The columns of a rebuild: ascending, each once, values below 1 dropped.
class ColumnSet {
 public:
  ColumnSet() = default;
  explicit ColumnSet(std::vector<std::int64_t> values);
  const std::vector<std::int64_t>& Columns() const { return columns_; }
  bool Contains(std::int64_t column) const;

 private:
  std::vector<std::int64_t> columns_;
};

// `s` without the bytes of code 0..32 at both ends (a view into s).
std::string_view TrimmedView(std::string_view s);

// Appends `trimmedLine` with `content` inserted at every column of `columns`
// (see the file comment); columns above L + 1 insert nothing.
void AppendRebuiltLine(std::string& out, std::string_view trimmedLine, const ColumnSet& columns,
                       std::string_view content);
// The line trimmed and rebuilt.
std::string RebuildLine(std::string_view line, const ColumnSet& columns, std::string_view content);

// True when a padding mode must refuse a trimmed line of `lineColumns`
// columns: the line and one copy of the content pass maxColumn.
bool PadOverflows(std::size_t lineColumns, std::size_t contentColumns, std::int64_t maxColumn);

// Appends `line` padded to `width` columns: width less the line's columns
// copies of `content` (none when that is below 1 or the content is empty) in
// front of the line (`front`, "前补") or behind it. Throws std::length_error
// when the padded line could not be held.
void AppendPadded(std::string& out, std::string_view line, std::string_view content, bool front, std::int64_t width);

// What one command does, its inputs read once when it starts.
struct ColumnInsertRequest {
  std::string content;               // as typed, blanks included
  std::optional<ColumnSet> columns;  // the checked column list; none: no column pass
  std::string modeText;              // the trimmed mode text; empty: no mode pass
  std::int32_t maxColumn = 0;        // the widest column when the command began
};

struct ColumnInsertResult {
  bool overflow = false;         // a padding mode refused a line: nothing is to be written
  std::size_t overflowLine = 0;  // ... the first such line (0-based)
  std::string text;              // the new document text (empty on overflow)
};

// Both passes over a document's text (CR LF between lines, as the memo holds
// it; no empty last line after a final break): the column pass over every
// line, then the mode pass over the lines as the column pass left them.
// Every line comes out trimmed; the breaks stay as they were, the final one
// included exactly when the text had it. A padding mode checks every line for
// overflow; at the first one the result is `overflow` and carries no text.
//
// One walk over the lines: each line goes through both passes before the
// next is read (a content holding a line break, which would make new lines
// for the mode pass, takes the two passes one after the other), and the new
// text is written once. A padding mode without a column pass first measures
// every line, so that an overflow is found before anything is written and
// the new text is made at its exact size. `progress`: command_progress.h.
ColumnInsertResult InsertColumns(std::string_view text, const ColumnInsertRequest& request,
                                 const CommandProgress& progress = {});

}  // namespace tessaline
