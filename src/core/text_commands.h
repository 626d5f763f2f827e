// The whole-document commands as pure functions: the document's text in (a
// view, only read), the new text out, nothing else touched. TStringFunction
// (StringFunctions.h) applies them to a memo, the window's handlers call
// them on the memo's own bytes (Memo::ReadText) and hand the result back in
// one assignment (Memo::AssignText); a program without a memo calls them on
// any text.
//
// The text is the memo's: lines separated by CR LF, no empty line after a
// final break (text_lines.h); bytes in the system code page, matched and
// removed at character boundaries (codepage.h). Each result is written once,
// into a string sized ahead where the size is known (with the spare room a
// text buffer keeps as its gap, so that the memo takes the string as it is).
// An optional result is empty when nothing changed (no second copy of an
// unchanged text is made). Each takes a CommandProgress (command_progress.h):
// checked every megabyte, it may cancel the command, which then throws
// CommandCancelled.
//
// The other commands of the same kind: the column insertion (InsertColumns,
// column_insert.h), the selection-matched clean-up (CleanMatchedLinesText,
// line_cleanup.h), the web page of save as (HtmlPageBytes, below), the
// document load (LoadDocument, file_encoding.h) and the save's bytes
// (FileBytesFromMemo, file_encoding.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_progress.h"
#include "core/file_encoding.h"

namespace tessaline {

// ---- undoable whole-text commands (the memo takes them as one undo step) ----

// "去空行": every line with more than bytes of code 0..32, unchanged, each
// followed by CR LF (the last one too); "" when none is left.
std::string DeleteBlankLinesText(std::string_view text, const CommandProgress& progress = {});
// "去空格": every blank (32) removed, then every ideographic space (U+3000).
std::optional<std::string> DeleteSpacesText(std::string_view text, const CommandProgress& progress = {});
// "转换大写" / "转换小写" of the whole text: the 26 ASCII letters only.
std::string UpperCaseText(std::string_view text, const CommandProgress& progress = {});
std::string LowerCaseText(std::string_view text, const CommandProgress& progress = {});
// "首字母大写": every line lower-cased, its first character and every
// character after a blank upper-cased when a letter, followed by CR LF.
std::string CapitalizeLinesText(std::string_view text, const CommandProgress& progress = {});
// "插入行号": every line as "<index from 0> <line>" followed by CR LF. A
// caller that gives a document in pieces of whole lines numbers a later
// piece from the lines before it (`firstIndex`).
std::string InsertLineNumbersText(std::string_view text, const CommandProgress& progress = {},
                                  std::uint64_t firstIndex = 0);
// "合并行": the lines with nothing between them.
std::string JoinLinesText(std::string_view text, const CommandProgress& progress = {});

// ---- outright whole-text commands --------------------------------------------------

// "去数字" / "去字母": every ASCII digit / letter that is a character of its
// own removed (the same text as removing them one kind after the other).
std::optional<std::string> DeleteDigitsText(std::string_view text, const CommandProgress& progress = {});
std::optional<std::string> DeleteLettersText(std::string_view text, const CommandProgress& progress = {});
// Find and replace: every occurrence of `find` (not empty) replaced by
// `replacement`, case-sensitive, left to right, a match starting only at a
// character boundary, the inserted text not searched again.
std::optional<std::string> ReplaceAllText(std::string_view text, std::string_view find, std::string_view replacement,
                                          const CommandProgress& progress = {});

// "身份证号码效验" over every line: each non-empty line followed by its
// verdict (CheckIdNumberOn); empty lines stay.
struct IdCheckResult {
  std::optional<std::string> text;  // empty when no line got a verdict
  bool written = false;             // a non-empty line was checked (and so written back)
};
IdCheckResult CheckIdNumbersText(std::string_view text, const std::chrono::year_month_day& today,
                                 const CommandProgress& progress = {});

// ---- the identity-number check of one line -----------------------------------------

// Today by the local clock (os::LocalTime: UTC where no local time is known).
std::chrono::year_month_day Today();
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// Year 1..9999, month 1..12, a day that month has.
bool IsCalendarDate(int year, int month, int day);
// The verdict for one line against a given today: "" for a valid number.
std::string CheckIdNumberOn(std::string_view s, const std::chrono::year_month_day& today);
// The age-limit test: fails only when the birth date lies more than 150
// years before today; `years` (the program passes 60) does not narrow it.
bool PassesAgeLimit(const std::chrono::year_month_day& birth, const std::chrono::year_month_day& today, int years);

// ---- "统计" --------------------------------------------------------------------------

// Bytes above 126 / bytes of 33..126 / characters whose UTF-16 units,
// converted back alone, take more than one byte (in GBK the double-byte
// characters). The window counts the memo's text with the bytes of code
// 0..32 at both ends left out.
std::int64_t CountHighBytes(std::string_view text);
std::int64_t CountVisibleAscii(std::string_view text);
std::int64_t CountWideChars(std::string_view text);

// ---- the web page of save as -----------------------------------------------------

// The page of a document: its text read as a string list reads a text file
// (up to the first byte 0; lines end at CR LF, a lone CR or a lone LF),
// "&", "<" and ">" escaped, "<br>" after every line, the lines of the page
// followed by CR LF; a head declares the encoding. The bytes in the format's
// encoding, its mark first; a character the encoding cannot hold gives the
// document's line in badLine and no bytes.
EncodedFile HtmlPageBytes(std::string_view text, const FileFormat& format, const CommandProgress& progress = {});

}  // namespace tessaline
