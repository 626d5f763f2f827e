// The column insertion without a window: the column list check, the column
// pass and the mode pass over a whole document, driven as the insert button
// drives them.
//
// Whatever the input: nothing crashes; a column list that is not a list of
// integers fails only with EConvertError; the line breaks stay, so the line
// count does (a blank last line without a break comes out empty, and the mode
// pass then sees the text end at its last break, as the memo shows it); every
// line that comes out equals what a plain reference makes of its trimmed input
// line: the content before the character that holds each listed column (after
// the line for column L + 1), then the mode's placement, the padding to
// MaxColumn - 1, or the overflow at the first line that cannot be padded. With
// no column at or below L + 1 and no mode a line is only trimmed; with "前面"
// alone each line is the content and the trimmed line.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/column_insert.h"
#include "core/rtl.h"

namespace {

using tessaline::InsertMode;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_column_insert: %s\n", what);
  std::abort();
}

std::vector<std::string_view> SplitLines(std::string_view text, bool& finalBreak) {
  std::vector<std::string_view> lines;
  finalBreak = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t crlf = text.find("\r\n", pos);
    if (crlf == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, crlf - pos));
    pos = crlf + 2;
    finalBreak = pos == text.size();
  }
  return lines;
}

// The columns of a line, one entry per character: its bytes and how many
// UTF-16 units it takes.
struct Char {
  std::string_view bytes;
  std::int64_t units;
};
std::vector<Char> Chars(std::string_view line) {
  std::vector<Char> chars;
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t length = tessaline::CharLength(line, pos);
    if (length == 0 || pos + length > line.size()) Fail("CharLength out of the line");
    const std::string_view c = line.substr(pos, length);
    chars.push_back({c, static_cast<std::int64_t>(tessaline::Utf16Length(c))});
    pos += length;
  }
  return chars;
}

// The rebuild of one trimmed line, written plainly: for each character
// covering units [first, first + units), one copy of the content per listed
// column in that range, then the character; one copy after the line for
// column L + 1.
std::string ReferenceRebuild(std::string_view trimmed, const std::vector<std::int64_t>& columns,
                             std::string_view content) {
  std::string out;
  std::int64_t first = 1;
  for (const Char& c : Chars(trimmed)) {
    for (std::int64_t column : columns) {
      if (column >= first && column < first + c.units) out.append(content);
    }
    out.append(c.bytes);
    first += c.units;
  }
  for (std::int64_t column : columns) {
    if (column == first) out.append(content);
  }
  return out;
}

std::string Repeat(std::string_view s, std::int64_t times) {
  std::string out;
  for (std::int64_t i = 0; i < times; ++i) out.append(s);
  return out;
}

const char* const kModes[] = {"", "前面", "后面", "前后", "前补", "后补"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  tessaline::SetSystemCodePage(in.ConsumeBool() ? tessaline::kCodePageUtf8 : tessaline::kCodePageGbk);

  // The mode: one of the six entries, or any text (which counts as "前后").
  std::string modeText;
  const int modeChoice = in.ConsumeIntegralInRange<int>(0, 7);
  if (modeChoice < 6) {
    modeText = tessaline::FromUtf8(kModes[modeChoice]);
  } else {
    modeText = tessaline::Trim(in.ConsumeRandomLengthString(16));
  }
  const InsertMode mode = tessaline::InsertModeFromText(modeText);

  // The column list: written from numbers, or any text.
  std::string list;
  if (in.ConsumeBool()) {
    const int items = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < items; ++i) {
      if (i > 0) list += ',';
      const std::int64_t value = in.ConsumeIntegralInRange<std::int64_t>(-3, 40);
      list += in.ConsumeBool() ? std::to_string(value) : " " + std::to_string(value);
    }
  } else {
    list = in.ConsumeRandomLengthString(40);
  }
  list = tessaline::Trim(list);

  // The content box holds one line: no CR or LF.
  std::string content = in.ConsumeRandomLengthString(12);
  std::erase_if(content, [](char c) { return c == '\r' || c == '\n'; });
  if (tessaline::IsBlank(content)) content += 'X';  // the command refuses a blank content

  // MaxColumn: as the status refresh leaves it (the widest line plus one), or any
  // value; kept small enough that padding stays within a few megabytes.
  const bool realMaxColumn = in.ConsumeBool();
  const std::int32_t anyMaxColumn = in.ConsumeIntegralInRange<std::int32_t>(-2, 64);

  // The document, as the memo holds it: every lone CR or LF made CR LF.
  const std::string text = tessaline::BufferMemo(in.ConsumeRemainingBytesAsString()).Text();
  bool finalBreak = false;
  const std::vector<std::string_view> lines = SplitLines(text, finalBreak);

  std::int32_t maxColumn = anyMaxColumn;
  if (realMaxColumn) {
    std::size_t widest = 0;
    for (std::string_view line : lines) widest = std::max(widest, tessaline::Utf16Length(line));
    if (widest > 64) return 0;
    maxColumn = static_cast<std::int32_t>(widest) + 1;
  }

  if (list.empty() && modeText.empty()) return 0;  // the command refuses before it starts

  tessaline::ColumnInsertRequest request;
  request.content = content;
  request.modeText = modeText;
  request.maxColumn = maxColumn;
  std::vector<std::int64_t> columns;
  if (!list.empty()) {
    tessaline::ColumnListCheck check;
    try {
      check = tessaline::CheckColumnList(list, maxColumn);
    } catch (const tessaline::EConvertError&) {
      return 0;  // the command reports it; nothing is written
    }
    if (check.tooLarge) {
      if (list.find(check.tooLargeItem) == std::string::npos) Fail("too-large item not in the list");
      return 0;
    }
    for (std::int64_t v : check.values) {
      if (v > maxColumn) Fail("a value above MaxColumn passed the check");
    }
    request.columns = tessaline::ColumnSet(check.values);
    columns = request.columns->Columns();
    if (!std::is_sorted(columns.begin(), columns.end()) ||
        std::adjacent_find(columns.begin(), columns.end()) != columns.end() ||
        (!columns.empty() && columns.front() < 1))
      Fail("the column set is not ascending, unique and positive");
  }

  // The progress only goes forward, and a command that ends says so last.
  std::uint64_t lastDone = 0;
  std::uint64_t lastTotal = 0;
  bool backwards = false;
  const tessaline::ColumnInsertResult result =
      tessaline::InsertColumns(text, request, [&](std::uint64_t done, std::uint64_t total) {
        backwards |= done < lastDone || done > total;
        lastDone = done;
        lastTotal = total;
        return true;
      });

  // The reference. The column pass: every line trimmed and rebuilt.
  const std::size_t contentColumns = tessaline::Utf16Length(content);
  std::vector<std::string> expected;
  for (std::string_view line : lines) {
    std::string out(tessaline::TrimmedView(line));
    if (request.columns) out = ReferenceRebuild(out, columns, content);
    expected.push_back(std::move(out));
  }
  bool expectedBreak = finalBreak;
  std::size_t overflowLine = lines.size();
  if (mode != InsertMode::kNone) {
    // The mode pass walks the lines as the column pass left them: a last line
    // without a break that came out empty is no line of the memo any more.
    if (request.columns && !finalBreak && !expected.empty() && expected.back().empty()) {
      expected.pop_back();
      expectedBreak = !expected.empty();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string line = tessaline::Trim(expected[i]);
      const auto L = static_cast<std::int64_t>(tessaline::Utf16Length(line));
      switch (mode) {
        case InsertMode::kNone:
          break;
        case InsertMode::kFront:
          line = content + line;
          break;
        case InsertMode::kBack:
          line += content;
          break;
        case InsertMode::kBothEnds:
          line = line.empty() ? content : content + line + content;
          break;
        case InsertMode::kPadFront:
        case InsertMode::kPadBack: {
          if (L + static_cast<std::int64_t>(contentColumns) > maxColumn) {
            overflowLine = i;
            break;
          }
          const std::int64_t width = static_cast<std::int64_t>(maxColumn) - 1;
          if (L > 0 && L < width) {
            const std::string pad = Repeat(content, width - L);
            line = mode == InsertMode::kPadFront ? pad + line : line + pad;
          }
          break;
        }
      }
      if (overflowLine != lines.size()) break;
      expected[i] = std::move(line);
    }
  }

  if (text.empty()) {
    if (!result.text.empty() || result.overflow) Fail("an empty document changed");
    return 0;
  }
  if (overflowLine != lines.size()) {
    if (!result.overflow) Fail("no overflow reported");
    if (result.overflowLine != overflowLine) Fail("overflow at the wrong line");
    if (!result.text.empty()) Fail("an overflow carries text");
    return 0;
  }
  if (result.overflow) Fail("an overflow where every line fits");

  // The same breaks, so the same line count and the final break as before.
  const auto breaks = [](std::string_view t) {
    std::size_t n = 0;
    for (std::size_t pos = t.find("\r\n"); pos != std::string_view::npos; pos = t.find("\r\n", pos + 2)) ++n;
    return n;
  };
  if (breaks(result.text) != breaks(text)) Fail("the line count changed");
  std::string expectedText;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) expectedText += "\r\n";
    expectedText += expected[i];
  }
  if (expectedBreak) expectedText += "\r\n";
  if (result.text != expectedText) Fail("the text differs from the reference");
  if (backwards) Fail("the progress went back or past its total");
  if (!result.overflow && !text.empty() && (request.columns || mode != InsertMode::kNone) &&
      (lastDone != lastTotal || lastTotal == 0))
    Fail("the progress did not end at its total");
  return 0;
}
