/*
 * Runs the editor's document-wide commands on a Memo: replacing text, numbering lines, checking
 * identity numbers, bracketing, cleaning up matched lines, and planning a column insertion. The
 * whole-text commands compute their result inside ReadText, from a view of the text, and touch the
 * memo only after that read has ended. A new text is then assigned outright, with no undo step.
 * Where the matched-line clean-up or the identity check wrote lines without altering a byte, the
 * undo memory is emptied instead. The input checks return a refusal value that separate functions
 * turn into the message shown.
 */
#include "core/document_commands.h"

#include <charconv>
#include <optional>
#include <utility>

#include "core/command_progress.h"
#include "core/line_cleanup.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/text_commands.h"
#include "core/text_lines.h"

namespace tessaline {

// LineCount leaves out the empty line after a final break while LineIndex still finds its start,
// and that difference is the test. "a\r\nb\r\n" counts 2 lines and LineIndex(2) is 6, so true;
// "a\r\nb" also counts 2, but LineIndex(2) is -1.
bool EndsWithBreak(const Memo& memo) {
  const int lineCount = memo.LineCount();
  return lineCount > 0 && memo.LineIndex(lineCount) >= 0;
}

// `written` is the index of the first line written back, or -1 for none. With no change and no
// written line the memo is left alone, its undo memory included.
void WriteLinesOutright(Memo& memo, const std::vector<std::string>& lines, bool finalBreak, bool changed,
                        int written) {
  if (changed) {
    memo.SetText(JoinWithBreaks(lines, finalBreak));
  } else if (written >= 0) {
    // Writing equal lines back still costs the undo memory, although the text stays the same.
    memo.ClearUndo();
  }
}

// ---- find and replace ---------------------------------------------------------

ReplaceRefusal CheckReplaceInputs(std::string_view find, std::string_view replacement, const Memo& memo) {
  // The order decides the message when several inputs are empty: the search text is reported
  // first, the document last.
  if (find.empty()) return ReplaceRefusal::kEmptyFind;
  if (replacement.empty()) return ReplaceRefusal::kEmptyReplacement;
  if (memo.LineCount() == 0) return ReplaceRefusal::kEmptyDocument;
  return ReplaceRefusal::kNone;
}

const char* ReplaceRefusalText(ReplaceRefusal refusal) {
  switch (refusal) {
    case ReplaceRefusal::kEmptyFind: return "查找内容不能为空！";
    case ReplaceRefusal::kEmptyReplacement: return "替换内容不能为空！";
    case ReplaceRefusal::kEmptyDocument: return "内容不能为空！";
    case ReplaceRefusal::kNone: break;
  }
  return "";
}

bool ReplaceInDocument(Memo& memo, std::string_view find, std::string_view replacement,
                       const CommandProgress& progress) {
  // Declared outside the callback so that the result outlives the read; assigning inside it would
  // change the text under the view. A cancelled replacement throws out of ReadText, before the
  // memo is touched.
  std::optional<std::string> replaced;
  memo.ReadText([&](std::string_view text) { replaced = ReplaceAllText(text, find, replacement, progress); });
  if (!replaced) return false;  // nothing matched, or an equal text
  memo.AssignText(std::move(*replaced), false);
  return true;
}

// ---- column insertion -----------------------------------------------------------

ColumnInsertRefusal CheckColumnInsertInputs(std::string_view content, std::string_view columnList,
                                            std::string_view modeText) {
  if (IsBlank(content)) return ColumnInsertRefusal::kEmptyContent;
  // Either a column list or a mode is enough; only when both are blank is there no place to
  // insert.
  if (Trim(columnList).empty() && Trim(modeText).empty()) return ColumnInsertRefusal::kNoPlace;
  return ColumnInsertRefusal::kNone;
}

// Checks the inputs and gathers the request without touching a memo. The caller must look at
// `refusal` first: on a refusal the request is empty or only partly filled.
ColumnInsertPlan PlanColumnInsert(const std::string& content, std::string_view columnList, std::string_view modeText,
                                  std::int32_t maxColumn) {
  ColumnInsertPlan plan;
  plan.refusal = CheckColumnInsertInputs(content, columnList, modeText);
  if (plan.refusal != ColumnInsertRefusal::kNone) return plan;
  const std::string list = Trim(columnList);
  plan.request.content = content;
  plan.request.modeText = Trim(modeText);
  plan.request.maxColumn = maxColumn;
  // With a blank list the mode alone gives the place, and `columns` keeps its default.
  if (!list.empty()) {
    ColumnListCheck check = CheckColumnList(list, maxColumn);  // raises for an item that is no integer
    if (check.tooLarge) {
      plan.refusal = ColumnInsertRefusal::kColumnTooLarge;
      // The offending item is kept because the refusal's message quotes it.
      plan.tooLargeItem = std::move(check.tooLargeItem);
      return plan;
    }
    plan.request.columns = ColumnSet(std::move(check.values));
  }
  return plan;
}

std::string ColumnInsertRefusalText(ColumnInsertRefusal refusal, std::string_view tooLargeItem) {
  switch (refusal) {
    case ColumnInsertRefusal::kEmptyContent: return Cp("新增加的内容不能为空！");
    case ColumnInsertRefusal::kNoPlace: return Cp("新增加内容的位置不能为空！");
    case ColumnInsertRefusal::kColumnTooLarge:
      return Cp("注意：所新增内容位置") + std::string(tooLargeItem) + Cp("大于最大列数！");
    case ColumnInsertRefusal::kNone: break;
  }
  return {};
}

// Every mode other than kPadFront gets the second message.
std::string PadOverflowText(InsertMode mode) {
  return mode == InsertMode::kPadFront ? Cp("注意：合并前补内容现已超出最大列,不予执行,请检查后重新输入！")
                                       : Cp("注意：合并后补内容现已超出最大列,不予执行,请检查后重新输入！");
}

std::int32_t MaxColumnOfLoadedDocument(const Memo& memo) {
  if (memo.IsBlank()) return 0;
  // One past the widest line: a widest line of 10 gives 11. A blank document gives 0 above, even
  // if its lines hold spaces.
  return memo.MaxLineWidth() + 1;
}

// ---- line numbers -------------------------------------------------------------

std::string NumberedLinesText(const std::vector<std::string>& lines, long long first) {
  std::size_t size = 0;
  // 24 bytes cover what is added to a line: at most 20 for the number with its sign, one space and
  // two for the break. The text therefore never has to grow while it is built.
  for (const std::string& line : lines) size += line.size() + 24;
  std::string text;
  text.reserve(size);
  long long index = first;
  char digits[24];
  for (const std::string& line : lines) {
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index++);
    (void)ec;  // 24 characters hold every 64-bit value
    text.append(digits, end);
    text += ' ';
    text += line;
    // The last line gets a break too: "a" and "b" numbered from 9 give "9 a\r\n10 b\r\n".
    text += "\r\n";
  }
  return text;
}

// ---- the identity check ---------------------------------------------------------

std::size_t CheckIdNumbersInDocument(
    Memo& memo, const std::chrono::year_month_day& today, const std::function<void()>& eachLine,
    const std::function<void(std::size_t, const std::string&, const std::string&)>& onFailure) {
  if (memo.LineCount() == 0) return 0;
  if (!onFailure) {
    // The text read in place and the result written once.
    const CommandProgress progress = [&eachLine](std::uint64_t, std::uint64_t) {
      // `eachLine` also runs at each progress report of the check, on top of the counting walk
      // below. Returning true means this path is never cancelled.
      if (eachLine) eachLine();
      return true;
    };
    IdCheckResult result;
    std::size_t checked = 0;
    memo.ReadText([&](std::string_view text) {
      // The lines counted first, `eachLine` running once for each, as the
      // caller expects of a walk over the lines.
      LineWalker walker(text);
      TextLine line;
      while (walker.Next(line)) {
        if (eachLine) eachLine();
        checked += line.text.empty() ? 0 : 1;
      }
      result = CheckIdNumbersText(text, today, progress);
    });
    if (result.text) {
      memo.AssignText(std::move(*result.text), false);
    } else if (result.written) {
      memo.ClearUndo();
    }
    return checked;
  }
  // Must be asked of the memo, because the list from Lines looks the same with and without a final
  // break.
  const bool finalBreak = EndsWithBreak(memo);
  std::vector<std::string> lines = memo.Lines();
  bool changed = false;
  int written = -1;
  std::size_t checked = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (eachLine) eachLine();
    std::string& line = lines[i];
    if (line.empty()) continue;
    // Every non-empty line is written back, with its verdict appended (a
    // valid number's verdict is empty).
    if (written < 0) written = static_cast<int>(i);
    ++checked;
    const std::string verdict = CheckIdNumberOn(line, today);
    if (!verdict.empty()) {
      // Called before the verdict is appended, so the callback sees the line as it stood in the
      // document; `i` counts from 0.
      if (onFailure) onFailure(i, line, verdict);
      line += verdict;
      changed = true;
    }
  }
  WriteLinesOutright(memo, lines, finalBreak, changed, written);
  return checked;
}

// The cancellable form: a `progress` that returns false makes the check throw before anything is
// assigned. The result tells whether lines were written back, which can be true with the text
// unchanged.
bool CheckIdNumbersInDocument(Memo& memo, const std::chrono::year_month_day& today, const CommandProgress& progress) {
  if (memo.LineCount() == 0) return false;
  IdCheckResult result;
  memo.ReadText([&](std::string_view text) { result = CheckIdNumbersText(text, today, progress); });
  if (result.text) {
    memo.AssignText(std::move(*result.text), false);
  } else if (result.written) {
    memo.ClearUndo();
  }
  return result.written;
}

// ---- the last character, brackets -------------------------------------------------

void DeleteLastCharacterOfDocument(Memo& memo) {
  const int count = memo.LineCount();
  if (count == 0) return;
  // The last counted line: an empty line after a final break is not one.
  const std::string last = memo.Line(count - 1);
  // An empty last line ends the command; the character before its break is not taken instead.
  // "ab\r\n\r\n" counts 2 lines, the second empty, and stays as it is.
  if (last.empty()) return;
  memo.SetLine(count - 1, WithoutLastCharacter(last));
}

void BracketDocument(Memo& memo, bool firstIsDocumentStart, bool lastIsDocumentEnd) {
  const int count = memo.LineCount();
  if (count == 0) return;
  // The two ends are tested independently, each on its line before any
  // change; only a document of one line puts both brackets on one line.
  const std::string first = firstIsDocumentStart ? memo.Line(0) : std::string();
  const std::string last = lastIsDocumentEnd ? memo.Line(count - 1) : std::string();
  // The last argument tells BracketEnds that `first` and `last` are the same line, so that one
  // edit can carry both brackets rather than the second write replacing the first.
  const BracketEdit edit = BracketEnds(first, last, firstIsDocumentStart && lastIsDocumentEnd && count == 1);
  if (edit.writeFirst) memo.SetLine(0, edit.first);
  if (edit.writeLast) memo.SetLine(count - 1, edit.last);
}

// ---- the selection-matched clean-ups ------------------------------------------------

bool CleanUpMatchedLinesInDocument(Memo& memo, const std::vector<std::string>& selectedLines, LineCleanupKind kind,
                                   const std::function<void()>& eachLine) {
  // An empty selection returns before the document is read, leaving the undo memory as it was.
  if (selectedLines.empty()) return false;
  return CleanUpMatchedLinesInDocument(memo, MatchedLineCleaner(selectedLines, kind), eachLine);
}

bool CleanUpMatchedLinesInDocument(Memo& memo, const MatchedLineCleaner& cleaner,
                                   const std::function<void()>& eachLine) {
  // Turns `eachLine` into a progress callback that never cancels. It therefore runs once per
  // progress report, not once per line.
  const CommandProgress progress = [&eachLine](std::uint64_t, std::uint64_t) {
    if (eachLine) eachLine();
    return true;
  };
  return CleanUpMatchedLinesInDocument(memo, cleaner, progress);
}

// The form the other two end in. It returns whether a line matched, not whether the text changed:
// a match that alters no byte gives true and empties the undo memory, while no match leaves the
// memo untouched.
bool CleanUpMatchedLinesInDocument(Memo& memo, const MatchedLineCleaner& cleaner, const CommandProgress& progress) {
  TextCleanupResult result;
  memo.ReadText([&](std::string_view text) { result = CleanMatchedLinesText(text, cleaner, progress); });
  if (result.text) {
    memo.AssignText(std::move(*result.text), false);
  } else if (result.matched) {
    memo.ClearUndo();
  }
  return result.matched;
}

}  // namespace tessaline
