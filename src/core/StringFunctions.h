// The text command library: clean-ups and conversions of the document memo,
// the character counters, the caret-line selection, the HTML export, the
// padding of the column insertion and the identity-number check.
//
// TStringFunction has no state; the program uses its one instance through
// the global StringFunction, which exists from start-up to the normal end.
// The work on the text is the pure functions of text_commands.h: a method
// that takes the memo reads the memo's bytes in place, computes the new text
// once and hands it to the memo in one assignment. A command over the whole
// text takes a CommandProgress (command_progress.h) that sees its progress and
// may cancel it; a cancelled command throws CommandCancelled and has handed
// nothing to the memo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_encoding.h"
#include "core/memo.h"
#include "core/text_commands.h"

class TStringFunction {
 public:
  void ReplaceSelection(tessaline::Memo& memo, const std::string& text);
  void DeleteBlankLines(tessaline::Memo& memo) { DeleteBlankLines(memo, {}); }
  void DeleteBlankLines(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  void DeleteSpaces(tessaline::Memo& memo) { DeleteSpaces(memo, {}); }
  void DeleteSpaces(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  void DeleteDigits(tessaline::Memo& memo) { DeleteDigits(memo, {}); }
  void DeleteDigits(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  void DeleteLetters(tessaline::Memo& memo) { DeleteLetters(memo, {}); }
  void DeleteLetters(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  std::string TrimLineEnd(const std::string& s);
  void ConvertToUpper(tessaline::Memo& memo) { ConvertToUpper(memo, {}); }
  void ConvertToUpper(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  void ConvertToLower(tessaline::Memo& memo) { ConvertToLower(memo, {}); }
  void ConvertToLower(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  bool IsLowerLetter(char c);
  char UpperLetter(char c);
  std::string CapitalizeWords(const std::string& s);
  void CapitalizeLines(tessaline::Memo& memo) { CapitalizeLines(memo, {}); }
  void CapitalizeLines(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  void InsertLineNumbers(tessaline::Memo& memo) { InsertLineNumbers(memo, {}); }
  void InsertLineNumbers(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  void CommentSelection(tessaline::Memo& memo);
  void JoinLines(tessaline::Memo& memo) { JoinLines(memo, {}); }
  void JoinLines(tessaline::Memo& memo, const tessaline::CommandProgress& progress);
  std::int64_t CountHighBytes(std::string_view s);
  std::int64_t CountWideChars(std::string_view s);
  std::int64_t CountVisibleAscii(std::string_view s);
  void SelectCaretLine(tessaline::Memo& memo);
  void ExportHtml(const std::string& sourcePath, const std::string& targetPath);
  // The same page in a document's format: a head declares its encoding
  // (<meta charset="...">) and the page is written in it, its mark first, CR
  // LF after every line. A character the encoding cannot hold raises
  // EConvertError (UnholdableLineText) and writes nothing.
  void ExportHtml(const std::string& sourcePath, const std::string& targetPath,
                  const tessaline::FileFormat& format);
  // The same page made from the document's text itself, as a text file of it
  // would give it (HtmlPageBytes), without such a file.
  void ExportHtmlText(std::string_view text, const std::string& targetPath, const tessaline::FileFormat& format);
  std::string PadToColumn(std::string line, std::string content, std::string mode, int width);
  std::string CheckIdNumber(const std::string& s);
};

extern TStringFunction* StringFunction;
