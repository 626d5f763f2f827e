// The window's commands as they run on one document, without the window: the
// checks of their inputs with the refusals the window shows, and the steps a
// handler takes around its library call. The window's handlers call these,
// and so does the command-line program, so that both give the same bytes for
// the same document and inputs.
//
// What stays in a handler is only what a window has: message boxes, focus,
// the busy state, pending messages (the `eachLine` hooks), the selection.
// Texts are in the system code page; the refusal texts are the window's.
#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringFunctions.h"
#include "core/column_insert.h"
#include "core/command_progress.h"
#include "core/line_cleanup.h"
#include "core/memo.h"

namespace tessaline {

// True when the memo's text ends with a line break after its last line.
bool EndsWithBreak(const Memo& memo);

// Writes a command's result lines as the document: one outright change.
// `changed` tells whether any line differs from the document's; `written`
// is a line the command wrote (-1 for none). When lines were written but
// none changed, the document stays as it is and only its undo memory is
// emptied, as a write of those lines would have done.
void WriteLinesOutright(Memo& memo, const std::vector<std::string>& lines, bool finalBreak, bool changed,
                        int written);

// ---- find and replace ---------------------------------------------------------

enum class ReplaceRefusal { kNone, kEmptyFind, kEmptyReplacement, kEmptyDocument };
// The tests of the replace button, in its order. Neither text is trimmed.
ReplaceRefusal CheckReplaceInputs(std::string_view find, std::string_view replacement, const Memo& memo);
// "查找内容不能为空！", "替换内容不能为空！", "内容不能为空！" (UTF-8; "" for kNone).
const char* ReplaceRefusalText(ReplaceRefusal refusal);
// Every occurrence of `find` replaced in the whole text (rtl.h ReplaceAll) and
// assigned outright; nothing matched leaves the memo and its undo memory as
// they were. True when the text changed.
// `progress` sees the walk and may cancel it (command_progress.h).
bool ReplaceInDocument(Memo& memo, std::string_view find, std::string_view replacement,
                       const CommandProgress& progress = {});

// ---- column insertion -----------------------------------------------------------

enum class ColumnInsertRefusal {
  kNone,
  kEmptyContent,     // "新增加的内容不能为空！"
  kNoPlace,          // "新增加内容的位置不能为空！"
  kColumnTooLarge,   // "注意：所新增内容位置" + item + "大于最大列数！"
};

// The first two tests of the insert button, made before the command turns
// busy: the content trimmed, the column list and the mode trimmed.
ColumnInsertRefusal CheckColumnInsertInputs(std::string_view content, std::string_view columnList,
                                            std::string_view modeText);

struct ColumnInsertPlan {
  ColumnInsertRefusal refusal = ColumnInsertRefusal::kNone;
  std::string tooLargeItem;     // for kColumnTooLarge, as written in the list
  ColumnInsertRequest request;  // what to run, when refusal is kNone
};
// All tests of the insert button and the request it runs: the content as
// typed, the column list and the mode trimmed, the list checked against
// maxColumn. An item that is not an integer raises EConvertError, as in the
// window.
ColumnInsertPlan PlanColumnInsert(const std::string& content, std::string_view columnList,
                                  std::string_view modeText, std::int32_t maxColumn);
// The message the window shows for a refusal (system code page).
std::string ColumnInsertRefusalText(ColumnInsertRefusal refusal, std::string_view tooLargeItem = {});
// The message of a padding mode that stops at an overflowing line.
std::string PadOverflowText(InsertMode mode);
// The bound the insertion reads for a document just loaded: what the status
// refresh sets, the widest line's width plus one; 0 for a blank document,
// which the refresh leaves alone (0 is the bound before any refresh).
std::int32_t MaxColumnOfLoadedDocument(const Memo& memo);

// ---- line numbers -------------------------------------------------------------

// The lines numbered from `first`: "%d %s\r\n" for each, the decimal number
// without filling, a blank, the line, CR LF.
std::string NumberedLinesText(const std::vector<std::string>& lines, long long first);

// ---- the identity check ---------------------------------------------------------

// Every non-empty line checked as an identity number against `today` and
// written back with its verdict appended (a valid number's verdict is
// empty), in one outright change. `eachLine` runs once per line before it is
// read; `onFailure` once for each failing line (0-based index, the line as
// read, the verdict). Returns the number of lines checked (non-empty).
std::size_t CheckIdNumbersInDocument(
    Memo& memo, const std::chrono::year_month_day& today, const std::function<void()>& eachLine = {},
    const std::function<void(std::size_t line, const std::string& text, const std::string& verdict)>& onFailure = {});

// The same without the failures' report, the walk seen by `progress`, which
// may cancel it: true when a line was checked (and so written back).
bool CheckIdNumbersInDocument(Memo& memo, const std::chrono::year_month_day& today, const CommandProgress& progress);

// ---- the last character, brackets -------------------------------------------------

// The last counted line without its last character (an outright write of
// that line); nothing for an empty memo or an empty last line.
void DeleteLastCharacterOfDocument(Memo& memo);
// "(" before the first line and ")" after the last (BracketEnds), written
// through the line list. `firstIsDocumentStart` / `lastIsDocumentEnd` say
// which ends of the document this memo holds: a document read in pieces
// brackets its first piece's first line and its last piece's last line.
void BracketDocument(Memo& memo, bool firstIsDocumentStart = true, bool lastIsDocumentEnd = true);

// ---- the selection-matched clean-ups ------------------------------------------------

// Every document line whose blank-free form equals a selected line's takes
// that selected line's cleaned form (CleanMatchedLines), written outright
// when a line matched. The caller keeps the selection. True when a line matched.
bool CleanUpMatchedLinesInDocument(Memo& memo, const std::vector<std::string>& selectedLines, LineCleanupKind kind,
                                   const std::function<void()>& eachLine = {});
// The same with the selected lines' cleaner made already.
bool CleanUpMatchedLinesInDocument(Memo& memo, const MatchedLineCleaner& cleaner,
                                   const std::function<void()>& eachLine = {});
// The same with the walk seen by `progress`, which may cancel it.
bool CleanUpMatchedLinesInDocument(Memo& memo, const MatchedLineCleaner& cleaner, const CommandProgress& progress);

}  // namespace tessaline
