#include "core/line_cleanup.h"

#include "core/StringFunctions.h"
#include "core/codepage.h"

namespace tessaline {

namespace {

void AppendBlankFree(std::string& out, std::string_view line) {
  out.clear();
  for (char c : line)
    if (c != ' ') out.push_back(c);
}

}  // namespace

std::string BlankFreeForm(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  AppendBlankFree(out, line);
  return out;
}

std::string CollapseBlankRuns(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  int run = 0;
  for (char c : line) {
    if (c == ' ') {
      if (++run == 1) out.push_back(' ');
    } else {
      out.push_back(c);
      run = 0;
    }
  }
  return out;
}

std::string CleanedForm(LineCleanupKind kind, const std::string& selectedLine) {
  if (kind == LineCleanupKind::TrimLineEnd) {
    TStringFunction library;  // stateless: any instance is the library
    return library.TrimLineEnd(selectedLine);
  }
  return CollapseBlankRuns(selectedLine);
}

MatchedLineCleaner::MatchedLineCleaner(const std::vector<std::string>& selectedLines, LineCleanupKind kind) {
  forms_.reserve(selectedLines.size());
  for (const std::string& selected : selectedLines) {
    if (selected.empty()) continue;
    // A later selected line of the same blank-free form overwrites: in the
    // line-by-line walk it is the last to write the matching document line.
    forms_.insert_or_assign(BlankFreeForm(selected), CleanedForm(kind, selected));
  }
}

const std::string* MatchedLineCleaner::Match(std::string_view documentLine) {
  if (documentLine.empty() || forms_.empty()) return nullptr;
  AppendBlankFree(key_, documentLine);
  auto found = forms_.find(key_);
  return found == forms_.end() ? nullptr : &found->second;
}

LineCleanupResult CleanMatchedLines(std::vector<std::string> documentLines,
                                    const std::vector<std::string>& selectedLines, LineCleanupKind kind,
                                    const std::function<void()>& eachLine) {
  LineCleanupResult result;
  MatchedLineCleaner cleaner(selectedLines, kind);
  for (std::size_t i = 0; i < documentLines.size(); ++i) {
    if (eachLine) eachLine();
    std::string& line = documentLines[i];
    if (const std::string* form = cleaner.Match(line)) {
      if (!result.matched) result.firstMatch = static_cast<int>(i);
      result.matched = true;
      if (line != *form) {
        line = *form;
        result.changed = true;
      }
    }
  }
  result.lines = std::move(documentLines);
  return result;
}

std::string WithoutLastCharacter(std::string_view line) {
  // Read from the start: a trail byte may have the value of a lead byte or of
  // an ASCII character, so only a forward walk finds where the last one starts.
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < line.size(); pos += CharLength(line, pos)) last = pos;
  return std::string(line.substr(0, last));
}

BracketEdit BracketEnds(std::string_view first, std::string_view last, bool sameLine) {
  BracketEdit edit;
  if (!first.empty() && first.find('(') == std::string_view::npos) {
    edit.writeFirst = true;
    edit.first = "(" + std::string(first);
  }
  if (!last.empty() && last.find(')') == std::string_view::npos) {
    edit.writeLast = true;
    edit.last = (sameLine && edit.writeFirst ? edit.first : std::string(last)) + ")";
  }
  return edit;
}

std::string JoinWithBreaks(const std::vector<std::string>& lines, bool finalBreak) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  if (finalBreak && !lines.empty()) text += "\r\n";
  return text;
}

}  // namespace tessaline
