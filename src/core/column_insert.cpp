#include "core/column_insert.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/codepage.h"
#include "core/line_feeds.h"
#include "core/os.h"
#include "core/rtl.h"
#include "core/text_buffer.h"
#include "core/text_lines.h"

namespace tessaline {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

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
    AppendPaddedLine(out, trimmed, columns);
    return true;
  }

  // The bytes Append adds for a padded line, or nothing when it overflows.
  std::optional<std::size_t> PaddedSize(std::string_view line) const {
    const std::string_view trimmed = TrimmedView(line);
    const std::size_t columns = Utf16Length(trimmed);
    if (PadOverflows(columns, contentColumns_, request_.maxColumn)) return std::nullopt;
    const auto lineColumns = static_cast<std::int64_t>(columns);
    std::size_t size = trimmed.size();
    if (lineColumns > 0 && lineColumns < width_ && !request_.content.empty()) {
      size += static_cast<std::size_t>(width_ - lineColumns) * request_.content.size();
    }
    return size;
  }

 private:
  void AppendPaddedLine(std::string& out, std::string_view trimmed, std::size_t columns) const {
    const auto lineColumns = static_cast<std::int64_t>(columns);
    if (lineColumns > 0 && lineColumns < width_) {
      AppendPadded(out, trimmed, request_.content, mode_ == InsertMode::kPadFront, width_);
    } else {
      out.append(trimmed);  // empty, or already at the width
    }
  }

  const ColumnInsertRequest& request_;
  InsertMode mode_;
  std::size_t contentColumns_;
  std::int64_t width_;
};

// A string for the new text, with the room a text buffer keeps as its gap;
// the pages of one of an exact size given at once (os::PrepareForWriting).
std::string NewText(std::size_t size, bool exact = false) {
  std::string text;
  text.reserve(size + TextBuffer::SpareGap(size));
  if (exact && size >= (std::size_t{1} << 20)) os::PrepareForWriting(text.data(), size);
  return text;
}

// The two passes one after the other, each over a whole text: for a content
// that holds a line break, whose copies make lines of their own for the mode
// pass.
ColumnInsertResult InsertInTwoPasses(std::string_view text, const ColumnInsertRequest& request, InsertMode mode,
                                     const CommandProgress& progress) {
  ColumnInsertResult result;
  const bool columnPass = request.columns.has_value();
  ProgressMeter first(progress, 2 * text.size());
  std::string columnText;
  if (columnPass) {
    columnText = NewText(text.size());
    LineWalker walker(text);
    TextLine line;
    while (walker.Next(line)) {
      first.At(line.start);
      AppendRebuiltLine(columnText, TrimmedView(line.text), *request.columns, request.content);
      if (line.hasBreak) columnText.append(kLineBreak);
    }
    if (mode == InsertMode::kNone) {
      first.Finish();
      result.text = std::move(columnText);
      return result;
    }
    text = columnText;
  }
  const ModePass pass(request, mode);
  // The second pass is told as the second half of the input's progress.
  const std::uint64_t input = columnPass ? first.Total() / 2 : text.size();
  const double scale = text.empty() ? 0.0 : static_cast<double>(input) / static_cast<double>(text.size());
  ProgressMeter second(progress, 2 * input, input);
  std::string out = NewText(text.size());
  LineWalker walker(text);
  TextLine line;
  std::size_t index = 0;
  while (walker.Next(line)) {
    second.At(static_cast<std::uint64_t>(static_cast<double>(line.start) * scale));
    if (!pass.Append(out, line.text)) {
      result.overflow = true;
      result.overflowLine = index;
      return result;
    }
    if (line.hasBreak) out.append(kLineBreak);
    ++index;
  }
  second.Finish();
  result.text = std::move(out);
  return result;
}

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

void AppendPadded(std::string& out, std::string_view line, std::string_view content, bool front, std::int64_t width) {
  const std::int64_t missing = width - static_cast<std::int64_t>(Utf16Length(line));
  std::size_t copies = 0;
  if (missing >= 1 && !content.empty()) {
    copies = static_cast<std::size_t>(missing);
    if (content.size() > (out.max_size() - out.size() - line.size()) / copies) {
      throw std::length_error("PadToColumn: padded line too long");
    }
  }
  if (!front) out.append(line);
  for (std::size_t i = 0; i < copies; ++i) out.append(content);
  if (front) out.append(line);
}

ColumnInsertResult InsertColumns(std::string_view text, const ColumnInsertRequest& request,
                                 const CommandProgress& progress) {
  ColumnInsertResult result;
  const InsertMode mode = InsertModeFromText(request.modeText);
  const bool columnPass = request.columns.has_value();
  const bool modePass = mode != InsertMode::kNone;
  if (text.empty() || (!columnPass && !modePass)) {
    result.text = std::string(text);
    return result;
  }
  const std::string& content = request.content;
  if (content.find_first_of("\r\n") != std::string::npos) return InsertInTwoPasses(text, request, mode, progress);

  const ModePass pass(request, mode);
  std::string out;
  std::uint64_t total = text.size();
  std::uint64_t base = 0;
  if (IsPaddingMode(mode) && !columnPass) {
    // Measured first: an overflow is found before anything is written, and
    // the new text is made at its size.
    ProgressMeter measuring(progress, 2 * total);
    std::size_t size = 0;
    LineWalker walker(text);
    TextLine line;
    std::size_t index = 0;
    while (walker.Next(line)) {
      measuring.At(line.start);
      const std::optional<std::size_t> padded = pass.PaddedSize(line.text);
      if (!padded) {
        result.overflow = true;
        result.overflowLine = index;
        return result;
      }
      size += *padded + (line.hasBreak ? kLineBreak.size() : 0);
      ++index;
    }
    out = NewText(size, true);
    base = total;
    total *= 2;
  } else {
    // Each line gains at most its copies of the content (two for the ends;
    // a column list counted as two, and the text grows past that if need be).
    std::size_t inserts = modePass ? (mode == InsertMode::kBothEnds ? 2 : 1) : 0;
    if (columnPass) inserts += std::min<std::size_t>(request.columns->Columns().size(), 2);
    if (IsPaddingMode(mode)) inserts = 2;
    const std::size_t lines = CountLineFeeds(text) + 1;
    out = NewText(text.size() + lines * content.size() * inserts);
  }

  ProgressMeter meter(progress, total, base);
  std::string rebuilt;  // one line after the column pass
  LineWalker walker(text);
  TextLine line;
  std::size_t index = 0;
  while (walker.Next(line)) {
    meter.At(line.start);
    std::string_view current = line.text;
    if (columnPass) {
      rebuilt.clear();
      AppendRebuiltLine(rebuilt, TrimmedView(current), *request.columns, content);
      current = rebuilt;
      // A last line without a break that the column pass left empty is no
      // line of the text the mode pass walks.
      if (modePass && !line.hasBreak && rebuilt.empty()) break;
    }
    if (!modePass) {
      out.append(current);
    } else if (!pass.Append(out, current)) {
      result.overflow = true;
      result.overflowLine = index;
      return result;
    }
    if (line.hasBreak) out.append(kLineBreak);
    ++index;
  }
  meter.Finish();
  result.text = std::move(out);
  return result;
}

}  // namespace tessaline
