#include "core/column_insert.h"

#include <algorithm>
#include <cstring>

#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "core/rtl.h"

namespace tessaline {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// One line of a document text: [begin, end) and whether a break follows it.
struct LineSpan {
  std::string_view line;
  bool hasBreak;
};

// Walks the lines of a text whose breaks are CR LF. A text ending in a break
// has no empty line after it; an empty text has no line.
class LineWalker {
 public:
  explicit LineWalker(std::string_view text) : text_(text) {}
  bool Next(LineSpan& span) {
    if (pos_ >= text_.size()) return false;
    const char* base = text_.data();
    std::size_t from = pos_;
    for (;;) {
      const void* hit = std::memchr(base + from, '\n', text_.size() - from);
      if (hit == nullptr) {
        span = {text_.substr(pos_), false};
        pos_ = text_.size();
        return true;
      }
      std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
      if (lf > pos_ && base[lf - 1] == '\r') {
        span = {text_.substr(pos_, lf - 1 - pos_), true};
        pos_ = lf + 1;
        return true;
      }
      from = lf + 1;  // an LF without its CR is not a break of the memo
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  LineWalker walker(text);
  LineSpan span;
  while (walker.Next(span)) ++count;
  return count;
}

// The mode pass on one line: appends the new line, or returns false when a
// padding mode refuses it.
class ModePass {
 public:
  ModePass(const ColumnInsertRequest& request, InsertMode mode)
      : request_(request),
        mode_(mode),
        contentColumns_(Utf16Length(request.content)),
        width_(static_cast<std::int64_t>(request.maxColumn) - 1) {}

  bool Append(std::string& out, std::string_view line) const {
    const std::string_view trimmed = TrimmedView(line);
    const std::string& content = request_.content;
    switch (mode_) {
      case InsertMode::kNone:
        out.append(trimmed);
        return true;
      case InsertMode::kFront:  // the set {1}
        out.append(content);
        out.append(trimmed);
        return true;
      case InsertMode::kBack:  // the set {L + 1}
        out.append(trimmed);
        out.append(content);
        return true;
      case InsertMode::kBothEnds:  // the set {1, L + 1}: one copy for an empty line
        out.append(content);
        if (!trimmed.empty()) {
          out.append(trimmed);
          out.append(content);
        }
        return true;
      case InsertMode::kPadFront:
      case InsertMode::kPadBack:
        break;
    }
    const std::size_t columns = Utf16Length(trimmed);
    if (PadOverflows(columns, contentColumns_, request_.maxColumn)) return false;
    const auto lineColumns = static_cast<std::int64_t>(columns);
    if (lineColumns > 0 && lineColumns < width_) {
      // width_ > lineColumns > 0 here, so it fits the padding's int.
      out.append(StringFunction->PadToColumn(std::string(trimmed), content, request_.modeText,
                                             static_cast<int>(width_)));
    } else {
      out.append(trimmed);  // empty, or already at the width
    }
    return true;
  }

 private:
  const ColumnInsertRequest& request_;
  InsertMode mode_;
  std::size_t contentColumns_;
  std::int64_t width_;
};

}  // namespace

InsertMode InsertModeFromText(std::string_view trimmedMode) {
  if (trimmedMode.empty()) return InsertMode::kNone;
  if (trimmedMode == FromUtf8("前面", SystemCodePage())) return InsertMode::kFront;
  if (trimmedMode == FromUtf8("后面", SystemCodePage())) return InsertMode::kBack;
  if (trimmedMode == FromUtf8("前补", SystemCodePage())) return InsertMode::kPadFront;
  if (trimmedMode == FromUtf8("后补", SystemCodePage())) return InsertMode::kPadBack;
  return InsertMode::kBothEnds;
}

ColumnListCheck CheckColumnList(std::string_view list, std::int64_t maxColumn) {
  ColumnListCheck check;
  if (list.empty()) return check;
  // ',' is below 0x40, so it is never the trail byte of a double-byte
  // character: splitting at the byte splits at characters.
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item =
        list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::int64_t value = StrToInt64(item);  // the conversion error ends the check
    if (value > maxColumn) {
      check.tooLarge = true;
      check.tooLargeItem = std::string(item);
      return check;
    }
    check.values.push_back(value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return check;
}

ColumnSet::ColumnSet(std::vector<std::int64_t> values) : columns_(std::move(values)) {
  std::erase_if(columns_, [](std::int64_t v) { return v < 1; });
  std::sort(columns_.begin(), columns_.end());
  columns_.erase(std::unique(columns_.begin(), columns_.end()), columns_.end());
}

bool ColumnSet::Contains(std::int64_t column) const {
  return std::binary_search(columns_.begin(), columns_.end(), column);
}

std::string_view TrimmedView(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return s.substr(begin, end - begin);
}

void AppendRebuiltLine(std::string& out, std::string_view line, const ColumnSet& columns,
                       std::string_view content) {
  const int codePage = WorkingCodePage();
  const char* p = line.data();
  const std::size_t n = line.size();
  std::size_t pos = 0;     // byte position of the character at column `column`
  std::size_t copied = 0;  // bytes of the line already in `out`
  std::int64_t column = 1;
  for (const std::int64_t target : columns.Columns()) {
    while (column < target && pos < n) {
      if (static_cast<unsigned char>(p[pos]) < 0x80) {
        ++pos;
        ++column;
        continue;
      }
      const std::size_t length = CharLength(line, pos, codePage);
      // Two units for a character outside the BMP and for a GBK pair without mapping.
      const auto units =
          static_cast<std::int64_t>(length == 1 ? 1 : Utf16Length(line.substr(pos, length)));
      if (column + units > target) break;  // the target is inside the character: insert before it
      pos += length;
      column += units;
    }
    if (column < target && pos >= n) break;  // past L + 1: this and every later column insert nothing
    out.append(p + copied, pos - copied);
    copied = pos;
    out.append(content);
  }
  out.append(p + copied, n - copied);
}

std::string RebuildLine(std::string_view line, const ColumnSet& columns, std::string_view content) {
  std::string out;
  const std::string_view trimmed = TrimmedView(line);
  out.reserve(trimmed.size() + content.size() * columns.Columns().size());
  AppendRebuiltLine(out, trimmed, columns, content);
  return out;
}

bool PadOverflows(std::size_t lineColumns, std::size_t contentColumns, std::int64_t maxColumn) {
  // Both counts are sizes of strings in memory, far below 2^62.
  return static_cast<std::int64_t>(lineColumns) + static_cast<std::int64_t>(contentColumns) > maxColumn;
}

ColumnInsertResult InsertColumns(std::string_view text, const ColumnInsertRequest& request,
                                 const std::function<void()>& perLine) {
  ColumnInsertResult result;
  const InsertMode mode = InsertModeFromText(request.modeText);
  const bool columnPass = request.columns.has_value();
  const bool modePass = mode != InsertMode::kNone;
  if (text.empty() || (!columnPass && !modePass)) {
    result.text = std::string(text);
    return result;
  }
  const auto yield = [&perLine] {
    if (perLine) perLine();
  };
  const std::size_t lineCount = CountLines(text);
  const std::size_t contentBytes = request.content.size();

  // Column pass: into its own buffer when the mode pass follows, else straight into the result.
  std::string columnText;
  if (columnPass) {
    const std::size_t perLineInserts = std::min<std::size_t>(request.columns->Columns().size(), 2);
    columnText.reserve(text.size() + lineCount * contentBytes * perLineInserts);
    LineWalker walker(text);
    LineSpan span;
    while (walker.Next(span)) {
      yield();
      AppendRebuiltLine(columnText, TrimmedView(span.line), *request.columns, request.content);
      if (span.hasBreak) columnText.append(kLineBreak);
    }
    if (!modePass) {
      result.text = std::move(columnText);
      return result;
    }
    text = columnText;
  }

  // Mode pass, over the lines as the column pass left them.
  const ModePass pass(request, mode);
  std::string out;
  out.reserve(text.size() + lineCount * contentBytes * (mode == InsertMode::kBothEnds ? 2 : 1));
  LineWalker walker(text);
  LineSpan span;
  std::size_t index = 0;
  while (walker.Next(span)) {
    yield();
    if (!pass.Append(out, span.line)) {
      result.overflow = true;
      result.overflowLine = index;
      return result;
    }
    if (span.hasBreak) out.append(kLineBreak);
    ++index;
  }
  result.text = std::move(out);
  return result;
}

}  // namespace tessaline
