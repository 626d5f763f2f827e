#include "batch/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace tessaline::batch {

namespace {

// A line with its LF, when it has one.
struct Line {
  std::string_view text;
  std::size_t hash;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  const std::hash<std::string_view> hash;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, end - pos);
    lines.push_back(Line{line, hash(line)});
    pos = end;
  }
  return lines;
}

bool Same(const Line& a, const Line& b) { return a.hash == b.hash && a.text == b.text; }

enum class Op : unsigned char { kEqual, kDelete, kInsert };
struct Edit {
  Op op;
  std::size_t oldIndex;  // the old line (kEqual, kDelete) or the old position (kInsert)
  std::size_t newIndex;  // the new line (kEqual, kInsert) or the new position (kDelete)
};

constexpr std::size_t kLookAhead = 48;
constexpr std::size_t kContext = 3;

std::vector<Edit> Align(const std::vector<Line>& a, const std::vector<Line>& b) {
  std::vector<Edit> edits;
  edits.reserve(std::max(a.size(), b.size()));
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && Same(a[i], b[j])) {
      edits.push_back({Op::kEqual, i++, j++});
      continue;
    }
    if (i == a.size()) {
      edits.push_back({Op::kInsert, i, j++});
      continue;
    }
    if (j == b.size()) {
      edits.push_back({Op::kDelete, i++, j});
      continue;
    }
    // The nearest line ahead on either side that meets the other side's
    // current line: a run of lines deleted, or a run inserted.
    std::size_t deleted = 0, inserted = 0;
    for (std::size_t k = 1; k <= kLookAhead && deleted == 0 && inserted == 0; ++k) {
      if (i + k < a.size() && Same(a[i + k], b[j])) deleted = k;
      else if (j + k < b.size() && Same(a[i], b[j + k])) inserted = k;
    }
    if (deleted > 0) {
      for (std::size_t k = 0; k < deleted; ++k) edits.push_back({Op::kDelete, i++, j});
    } else if (inserted > 0) {
      for (std::size_t k = 0; k < inserted; ++k) edits.push_back({Op::kInsert, i, j++});
    } else {
      // A line rewritten in place.
      edits.push_back({Op::kDelete, i++, j});
      edits.push_back({Op::kInsert, i, j++});
    }
  }
  // Within a run of changes, the deletions first, then the insertions, as
  // diff prints them.
  for (std::size_t start = 0; start < edits.size();) {
    if (edits[start].op == Op::kEqual) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < edits.size() && edits[end].op != Op::kEqual) ++end;
    std::stable_partition(edits.begin() + static_cast<std::ptrdiff_t>(start),
                          edits.begin() + static_cast<std::ptrdiff_t>(end),
                          [](const Edit& e) { return e.op == Op::kDelete; });
    start = end;
  }
  return edits;
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  if (!line.empty() && line.back() == '\n') {
    out.append(line);
  } else {
    out.append(line);
    out += "\n\\ No newline at end of file\n";
  }
}

// "start,count" of a hunk's range: a range of no lines names the line before it.
std::string Range(std::size_t first, std::size_t count) {
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view oldText,
                        std::string_view newText) {
  if (oldText == newText) return {};
  const std::vector<Line> a = SplitLines(oldText);
  const std::vector<Line> b = SplitLines(newText);
  const std::vector<Edit> edits = Align(a, b);
  // The old and new lines before each edit, for the hunks' first line numbers.
  std::vector<std::size_t> oldBefore(edits.size() + 1), newBefore(edits.size() + 1);
  for (std::size_t k = 0; k < edits.size(); ++k) {
    oldBefore[k + 1] = oldBefore[k] + (edits[k].op != Op::kInsert);
    newBefore[k + 1] = newBefore[k] + (edits[k].op != Op::kDelete);
  }

  std::string out;
  out.append("--- ").append(oldName).append("\n+++ ").append(newName).append("\n");
  std::size_t e = 0;
  while (e < edits.size()) {
    while (e < edits.size() && edits[e].op == Op::kEqual) ++e;
    if (e == edits.size()) break;
    // A hunk: from kContext equal lines before the change to kContext after
    // the last change that lies within 2 * kContext equal lines of the one before.
    std::size_t begin = e;
    for (std::size_t k = 0; k < kContext && begin > 0 && edits[begin - 1].op == Op::kEqual; ++k) --begin;
    std::size_t end = e;
    while (true) {
      while (end < edits.size() && edits[end].op != Op::kEqual) ++end;
      std::size_t equal = end;
      while (equal < edits.size() && edits[equal].op == Op::kEqual && equal - end <= 2 * kContext) ++equal;
      if (equal < edits.size() && edits[equal].op != Op::kEqual && equal - end <= 2 * kContext) {
        end = equal;
        continue;
      }
      end = std::min(end + kContext, equal);
      break;
    }
    out.append("@@ -").append(Range(oldBefore[begin], oldBefore[end] - oldBefore[begin]));
    out.append(" +").append(Range(newBefore[begin], newBefore[end] - newBefore[begin])).append(" @@\n");
    for (std::size_t k = begin; k < end; ++k) {
      const Edit& edit = edits[k];
      if (edit.op == Op::kEqual) AppendLine(out, ' ', a[edit.oldIndex].text);
      else if (edit.op == Op::kDelete) AppendLine(out, '-', a[edit.oldIndex].text);
      else AppendLine(out, '+', b[edit.newIndex].text);
    }
    e = end;
  }
  return out;
}

}  // namespace tessaline::batch
