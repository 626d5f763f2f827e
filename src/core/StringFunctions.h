// The text command library: clean-ups and conversions of the document memo,
// the character counters, the caret-line selection, the HTML export, the
// padding of the column insertion and the identity-number check.
//
// TStringFunction has no state; the program uses its one instance through
// the global StringFunction, which exists from start-up to the normal end.
#pragma once

#include <string>

#include "core/file_encoding.h"
#include "core/memo.h"

namespace tessaline {

// A calendar date (proleptic Gregorian).
struct Date {
  int year = 1;
  int month = 1;
  int day = 1;
  friend auto operator<=>(const Date&, const Date&) = default;
};
// Today by the local clock.
Date Today();
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
bool IsCalendarDate(int year, int month, int day);

// The identity-number check against a given today (CheckIdNumber uses
// Today()): `s` in the working code page, its length and positions counted in
// its 8-bit form (codepage.h), the verdict in the working code page.
std::string CheckIdNumberOn(const std::string& s, const Date& today);
// The age-limit test: fails only when the birth date lies more than 150
// years before today; `years` (the program passes 60) does not narrow it.
bool PassesAgeLimit(const Date& birth, const Date& today, int years);

}  // namespace tessaline

class TStringFunction {
 public:
  void ReplaceSelection(tessaline::Memo& memo, const std::string& text);
  void DeleteBlankLines(tessaline::Memo& memo);
  void DeleteSpaces(tessaline::Memo& memo);
  void DeleteDigits(tessaline::Memo& memo);
  void DeleteLetters(tessaline::Memo& memo);
  std::string TrimLineEnd(const std::string& s);
  void ConvertToUpper(tessaline::Memo& memo);
  void ConvertToLower(tessaline::Memo& memo);
  bool IsLowerLetter(char c);
  char UpperLetter(char c);
  std::string CapitalizeWords(const std::string& s);
  void CapitalizeLines(tessaline::Memo& memo);
  void InsertLineNumbers(tessaline::Memo& memo);
  void CommentSelection(tessaline::Memo& memo);
  void JoinLines(tessaline::Memo& memo);
  int CountHighBytes(const std::string& s);
  int CountWideChars(const std::string& s);
  int CountVisibleAscii(const std::string& s);
  void SelectCaretLine(tessaline::Memo& memo);
  void ExportHtml(const std::string& sourcePath, const std::string& targetPath);
  // The same page in a document's format: a head declares its encoding
  // (<meta charset="...">) and the page is written in it, its mark first, CR
  // LF after every line. A character the encoding cannot hold raises
  // EConvertError (UnholdableLineText) and writes nothing.
  void ExportHtml(const std::string& sourcePath, const std::string& targetPath,
                  const tessaline::FileFormat& format);
  std::string PadToColumn(std::string line, std::string content, std::string mode, int width);
  std::string CheckIdNumber(const std::string& s);
};

extern TStringFunction* StringFunction;
