#include "batch/document_job.h"

#include <limits>

#include "core/codepage.h"
#include "core/document_commands.h"
#include "core/file_encoding.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/text_commands.h"

namespace tessaline::batch {

namespace {

// A text of the desktop in the working code page, as the window converts a
// box's text; false when the working code page cannot hold one of its
// characters (each then a '?').
bool DesktopTextInDocument(const std::string& text, std::string& out) {
  out = DesktopToWorking(text);
  return CanHold(ToUtf16(text, SystemCodePage()), WorkingCodePage());
}

}  // namespace

RunInputs ReadRunInputs(const Job& job) {
  RunInputs run;
  for (const std::string& example : job.examples) {
    // A selected text is split into lines as the window's scratch memo splits it.
    for (std::string& line : BufferMemo(example).Lines()) {
      run.selectedLines.push_back(SelectedLine{std::move(line), SystemCodePage()});
    }
  }
  if (!job.examplesFile.empty()) {
    // The examples are a document of their own, loaded as the window loads one.
    const LoadedDocument examples = LoadDocument(job.examplesFile);
    const int codePage = MemoCodePage(examples.format);
    for (std::string& line : BufferMemo(examples.memoText).Lines()) {
      run.selectedLines.push_back(SelectedLine{std::move(line), codePage});
    }
  }
  return run;
}

DocumentInputs InputsInDocument(const Job& job, const RunInputs& run) {
  DocumentInputs inputs;
  auto note = [&](const char* option, const char* what) {
    inputs.notes.push_back(std::string(option) + ": a character that the document's encoding cannot hold " + what);
  };
  // What the desktop holds and the document cannot: on a UTF-8 desktop, a
  // character GBK lacks for a GBK document or one of raw bytes.
  if (!DesktopTextInDocument(job.content, inputs.content)) note("--content", "goes in as \"?\"");
  if (!DesktopTextInDocument(job.replacement, inputs.replacement)) note("--replace", "goes in as \"?\"");
  // A find text the document cannot hold occurs nowhere in it.
  inputs.findHeld = DesktopTextInDocument(job.find, inputs.find);
  if (!inputs.findHeld) note("--find", "occurs nowhere in it: nothing is replaced");
  // The column list and the mode are the window's own boxes, read in the desktop's code page.
  inputs.columns = job.columns;
  inputs.modeText = job.modeUtf8.empty() ? std::string() : Cp(job.modeUtf8);

  inputs.wholeSelection = job.examples.empty() && job.examplesFile.empty();
  const int codePage = WorkingCodePage();
  bool dropped = false;
  for (const SelectedLine& line : run.selectedLines) {
    // A selection is the document's own text: a line it cannot hold matches none of its lines.
    if (line.codePage != codePage && !CanHold(ToUtf16(line.text, line.codePage), codePage)) {
      dropped = true;
      continue;
    }
    inputs.selectedLines.push_back(ConvertCodePage(line.text, line.codePage, codePage));
  }
  if (dropped) {
    inputs.notes.emplace_back(
        "--example/--examples-from: a line with a character that the document's encoding cannot hold matches "
        "none of its lines");
  }
  return inputs;
}

void RunOnMemo(const Job& job, const DocumentInputs& inputs, BufferMemo& memo, const Place& place,
               MemoOutcome& outcome) {
  TStringFunction& library = *StringFunction;
  const bool wholeDocument = place.first && place.last;
  switch (job.action) {
    case Action::kInsert: {
      // The bound is what the status refresh set after the load; only a
      // column list and the padding modes read it.
      const bool needsBound = !Trim(inputs.columns).empty() || IsPaddingMode(InsertModeFromText(inputs.modeText));
      const std::int32_t maxColumn = place.columnsChecked ? std::numeric_limits<std::int32_t>::max()
                                     : needsBound         ? MaxColumnOfLoadedDocument(memo)
                                                          : 0;
      const ColumnInsertPlan plan = PlanColumnInsert(inputs.content, inputs.columns, inputs.modeText, maxColumn);
      if (plan.refusal != ColumnInsertRefusal::kNone) {
        outcome.refused = true;
        outcome.refusal = ColumnInsertRefusalText(plan.refusal, plan.tooLargeItem);
        return;
      }
      const std::string text = memo.Text();
      ColumnInsertResult result = InsertColumns(text, plan.request);
      if (result.overflow) {
        outcome.refused = true;
        outcome.refusal = PadOverflowText(InsertModeFromText(plan.request.modeText));
        outcome.refusalLine = result.overflowLine + 1;
        return;
      }
      if (result.text != text) memo.SetText(result.text);
      return;
    }
    case Action::kReplace: {
      // The texts' own tests were made once for the run; a document without
      // a line is refused, as the window refuses it. A stream in chunks has
      // lines in every chunk.
      if (wholeDocument) {
        const ReplaceRefusal refusal = CheckReplaceInputs(inputs.find, inputs.replacement, memo);
        if (refusal != ReplaceRefusal::kNone) {
          outcome.refused = true;
          outcome.refusal = Cp(ReplaceRefusalText(refusal));
          return;
        }
      }
      if (inputs.findHeld) ReplaceInDocument(memo, inputs.find, inputs.replacement);
      return;
    }
    case Action::kCheckIds:
      outcome.idChecked = CheckIdNumbersInDocument(
          memo, job.today, {}, [&](std::size_t line, const std::string& text, const std::string& verdict) {
            ++outcome.idFailed;
            auto counted = outcome.verdictCounts.begin();
            while (counted != outcome.verdictCounts.end() && counted->first != verdict) ++counted;
            if (counted == outcome.verdictCounts.end()) {
              outcome.verdictCounts.emplace_back(verdict, 1);
            } else {
              ++counted->second;
            }
            if (job.failingOnly) outcome.idFailures.push_back(IdFailure{line, text, verdict});
          });
      return;
    case Action::kHtml: return;  // the page is made by its writer
    case Action::kDeleteBlankLines: library.DeleteBlankLines(memo); return;
    case Action::kDeleteSpaces: library.DeleteSpaces(memo); return;
    case Action::kDeleteDigits: library.DeleteDigits(memo); return;
    case Action::kDeleteLetters: library.DeleteLetters(memo); return;
    case Action::kCapitalize: library.CapitalizeLines(memo); return;
    case Action::kTrimLineEnds:
    case Action::kCollapseBlanks: {
      const LineCleanupKind kind =
          job.action == Action::kTrimLineEnds ? LineCleanupKind::TrimLineEnd : LineCleanupKind::CollapseBlankRuns;
      if (inputs.wholeSelection) {
        // 全选, then the command: the selected text is the whole text, split
        // into lines by the scratch memo.
        memo.SelectAll();
        const std::string selected = memo.SelText();
        if (selected.empty()) return;
        const BufferMemo scratch(selected);
        CleanUpMatchedLinesInDocument(memo, scratch.Lines(), kind);
        return;
      }
      CleanUpMatchedLinesInDocument(memo, inputs.selectedLines, kind);
      return;
    }
    case Action::kDeleteLastCharacter:
      if (place.last) DeleteLastCharacterOfDocument(memo);
      return;
    case Action::kBrackets:
      if (place.first || place.last) BracketDocument(memo, place.first, place.last);
      return;
    case Action::kUpper: library.ConvertToUpper(memo); return;
    case Action::kLower: library.ConvertToLower(memo); return;
    case Action::kLineNumbers:
      if (place.firstLine == 0) {
        library.InsertLineNumbers(memo);
      } else {
        // A later chunk of a stream goes on counting where the chunk before stopped.
        memo.SelectAll();
        library.ReplaceSelection(memo, NumberedLinesText(memo.Lines(), static_cast<long long>(place.firstLine)));
      }
      return;
    case Action::kComment:
      // 全选, then 新增注释: the mark goes once, before the document's first character.
      if (place.first) {
        memo.SelectAll();
        library.CommentSelection(memo);
      }
      return;
    case Action::kJoin: library.JoinLines(memo); return;
  }
}

bool RunsOnTextAlone(const Job& job) {
  switch (job.action) {
    case Action::kDeleteBlankLines:
    case Action::kDeleteSpaces:
    case Action::kDeleteDigits:
    case Action::kDeleteLetters:
    case Action::kCapitalize:
    case Action::kUpper:
    case Action::kLower:
    case Action::kLineNumbers:
    case Action::kJoin: return true;
    default: return false;
  }
}

std::optional<std::string> RunOnText(const Job& job, std::string_view text, const Place& place) {
  // The same functions as the library's memo commands (StringFunctions.h)
  // call on the memo's text; a fresh memo has nothing selected, so the case
  // commands take the whole text.
  std::optional<std::string> result;
  switch (job.action) {
    case Action::kDeleteBlankLines: result = DeleteBlankLinesText(text); break;
    case Action::kDeleteSpaces: result = DeleteSpacesText(text); break;
    case Action::kDeleteDigits: result = DeleteDigitsText(text); break;
    case Action::kDeleteLetters: result = DeleteLettersText(text); break;
    case Action::kCapitalize: result = CapitalizeLinesText(text); break;
    case Action::kUpper: result = UpperCaseText(text); break;
    case Action::kLower: result = LowerCaseText(text); break;
    // A later chunk of a stream goes on counting where the chunk before stopped.
    case Action::kLineNumbers: result = InsertLineNumbersText(text, {}, place.firstLine); break;
    case Action::kJoin: result = JoinLinesText(text); break;
    default: return std::nullopt;  // not one of them
  }
  // None: nothing removed. The memo would normalise an LF without its CR,
  // but none of these results has one: the removals never take a CR or an
  // LF nor stand between the two of a pair, the case commands change letters
  // alone, and the others end every line they write with CR LF (a line of
  // the text holds no LF). An equal text changes nothing.
  if (result && *result == text) return std::nullopt;
  return result;
}

}  // namespace tessaline::batch
