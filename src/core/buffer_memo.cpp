#include "core/buffer_memo.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "core/codepage.h"

namespace tessaline {

std::string& BufferClipboard() {
  static std::string clipboard;
  return clipboard;
}

namespace {

std::size_t CountLineFeeds(std::string_view s) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

struct BufferMemo::State {
  // One undoable replacement: at pos, `removed` was replaced by
  // insertedLength bytes. Steps are undone last first, so the inserted bytes
  // stand at pos again when their step is undone and need not be kept.
  struct Step {
    std::size_t pos;
    std::string removed;
    std::size_t insertedLength;
  };

  std::string text;          // normalised: every CR and LF is part of a CR LF pair
  std::size_t lineFeeds = 0;  // LF bytes in text: the edit control counts lineFeeds + 1 lines
  std::size_t selStart = 0;   // the selection [selStart, selEnd); selEnd is the caret
  std::size_t selEnd = 0;
  std::vector<Step> undo;

  // The first entries of the edit control's line starts (starts[0] == 0;
  // complete at lineFeeds + 1 entries). Extended on demand by scanning on
  // from the last known start; a change at pos drops only the starts after
  // pos, so a walk that reads or rewrites the lines in order stays linear.
  mutable std::vector<std::size_t> starts{0};

  void ExtendStarts() const {
    const std::size_t q = text.find('\n', starts.back());
    starts.push_back(q + 1);  // only called while a line feed is left to find
  }

  // The start of edit-control line i (0 <= i <= lineFeeds).
  std::size_t LineStart(std::size_t i) const {
    while (starts.size() <= i) ExtendStarts();
    return starts[i];
  }

  // The end of the line that starts at `start`, before its CR LF.
  std::size_t LineEnd(std::size_t start) const {
    const std::size_t q = text.find('\n', start);
    return q == std::string::npos ? text.size() : q - 1;
  }

  // The edit-control line that holds position p (0 <= p <= size).
  std::size_t LineOf(std::size_t p) const {
    while (starts.size() <= lineFeeds && starts.back() <= p) ExtendStarts();
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
  }

  std::size_t LineCount() const {
    if (text.empty()) return 0;
    return lineFeeds + (text.back() == '\n' ? 0 : 1);
  }

  // position clamped to the text and moved back to the start of the
  // character it falls in, never between CR and LF. The characters are
  // read from the start of the line that holds the position: a line starts
  // after an LF, which is never part of a double-byte character.
  std::size_t Snap(long long position) const {
    if (position <= 0) return 0;
    const std::size_t p = std::min(static_cast<std::size_t>(position), text.size());
    const std::size_t lf = text.rfind('\n', p - 1);
    const std::size_t lineStart = lf == std::string::npos ? 0 : lf + 1;
    std::size_t i = lineStart;
    while (i < p) {
      const std::size_t n = CharLength(text, i);
      if (i + n > p) break;
      i += n;
    }
    if (i > 0 && i < text.size() && text[i] == '\n' && text[i - 1] == '\r') --i;
    return i;
  }

  // Replaces [from, to) (both character boundaries) by `inserted`, which is
  // already normalised. Returns false when the text stays the same, in which
  // case only the caret moves. The caret ends after the inserted text.
  bool Replace(std::size_t from, std::size_t to, std::string_view inserted, bool undoable) {
    const std::size_t caret = from + inserted.size();
    if (text.compare(from, to - from, inserted) == 0) {
      selStart = selEnd = caret;
      return false;
    }
    const std::size_t newLineFeeds =
        lineFeeds - CountLineFeeds(std::string_view(text).substr(from, to - from)) + CountLineFeeds(inserted);
    if (undoable) {
      undo.push_back(Step{from, text.substr(from, to - from), inserted.size()});
      try {
        text.replace(from, to - from, inserted);
      } catch (...) {
        undo.pop_back();
        throw;
      }
    } else {
      text.replace(from, to - from, inserted);
      undo.clear();
    }
    lineFeeds = newLineFeeds;
    DropStartsAfter(from);
    // Snapped: a lone lead byte at either edge can pair with its new neighbour.
    selStart = selEnd = Snap(static_cast<long long>(caret));
    return true;
  }

  void DropStartsAfter(std::size_t pos) {
    starts.erase(std::upper_bound(starts.begin(), starts.end(), pos), starts.end());
  }

  void Assign(std::string normalised) {
    text = std::move(normalised);
    lineFeeds = CountLineFeeds(text);
    starts.assign(1, 0);
    undo.clear();
    selStart = selEnd = 0;
  }
};

BufferMemo::BufferMemo() : state_(std::make_unique<State>()) {}

BufferMemo::BufferMemo(const std::string& text) : state_(std::make_unique<State>()) {
  state_->Assign(NormalizeLineBreaks(text));
}

BufferMemo::~BufferMemo() = default;

std::string BufferMemo::Text() const { return state_->text; }

void BufferMemo::SetText(const std::string& text) {
  std::string normalised = NormalizeLineBreaks(text);
  if (normalised == state_->text) return;
  state_->Assign(std::move(normalised));
  if (OnChange) OnChange();
}

int BufferMemo::LineCount() const { return static_cast<int>(state_->LineCount()); }

std::string BufferMemo::Line(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= state_->LineCount()) return std::string();
  const std::size_t start = state_->LineStart(static_cast<std::size_t>(index));
  return state_->text.substr(start, state_->LineEnd(start) - start);
}

void BufferMemo::SetLine(int index, const std::string& line) {
  if (index < 0 || static_cast<std::size_t>(index) >= state_->LineCount()) return;
  const std::size_t start = state_->LineStart(static_cast<std::size_t>(index));
  if (state_->Replace(start, state_->LineEnd(start), NormalizeLineBreaks(line), false) && OnChange) OnChange();
}

int BufferMemo::SelStart() const { return static_cast<int>(state_->selStart); }

void BufferMemo::SetSelStart(int position) { state_->selStart = state_->selEnd = state_->Snap(position); }

int BufferMemo::SelLength() const { return static_cast<int>(state_->selEnd - state_->selStart); }

void BufferMemo::SetSelLength(int length) {
  state_->selEnd = state_->Snap(static_cast<long long>(state_->selStart) + std::max(length, 0));
}

std::string BufferMemo::SelText() const {
  return state_->text.substr(state_->selStart, state_->selEnd - state_->selStart);
}

void BufferMemo::SetSelText(const std::string& text) { ReplaceSel(text, false); }

void BufferMemo::SelectAll() {
  state_->selStart = 0;
  state_->selEnd = state_->text.size();
}

void BufferMemo::ReplaceSel(const std::string& text, bool undoable) {
  if (state_->Replace(state_->selStart, state_->selEnd, NormalizeLineBreaks(text), undoable) && OnChange) OnChange();
}

int BufferMemo::LineFromChar(int position) const {
  const std::size_t p = std::min(static_cast<std::size_t>(std::max(position, 0)), state_->text.size());
  return static_cast<int>(state_->LineOf(p));
}

int BufferMemo::LineIndex(int line) const {
  if (line < 0 || static_cast<std::size_t>(line) > state_->lineFeeds) return -1;
  return static_cast<int>(state_->LineStart(static_cast<std::size_t>(line)));
}

int BufferMemo::CaretLine() const { return static_cast<int>(state_->LineOf(state_->selEnd)); }

int BufferMemo::CaretColumn() const {
  return static_cast<int>(state_->selEnd - state_->LineStart(state_->LineOf(state_->selEnd)));
}

void BufferMemo::Undo() {
  State& s = *state_;
  if (s.undo.empty()) return;
  State::Step step = std::move(s.undo.back());
  s.undo.pop_back();
  const std::size_t newLineFeeds =
      s.lineFeeds - CountLineFeeds(std::string_view(s.text).substr(step.pos, step.insertedLength)) +
      CountLineFeeds(step.removed);
  try {
    s.text.replace(step.pos, step.insertedLength, step.removed);
  } catch (...) {
    s.undo.push_back(std::move(step));
    throw;
  }
  s.lineFeeds = newLineFeeds;
  s.DropStartsAfter(step.pos);
  // The restored bytes are selected; when the step only inserted, the caret
  // stands where the insertion was.
  s.selStart = s.Snap(static_cast<long long>(step.pos));
  s.selEnd = s.Snap(static_cast<long long>(step.pos + step.removed.size()));
  if (OnChange) OnChange();
}

bool BufferMemo::CanUndo() const { return !state_->undo.empty(); }

void BufferMemo::ClearUndo() { state_->undo.clear(); }

void BufferMemo::CutToClipboard() {
  if (state_->selStart == state_->selEnd) return;
  BufferClipboard() = SelText();
  ClearSelection();
}

void BufferMemo::CopyToClipboard() {
  if (state_->selStart == state_->selEnd) return;
  BufferClipboard() = SelText();
}

void BufferMemo::PasteFromClipboard() {
  const std::string& clipboard = BufferClipboard();
  if (clipboard.empty()) return;
  ReplaceSel(clipboard, true);
}

void BufferMemo::ClearSelection() {
  if (state_->selStart == state_->selEnd) return;
  ReplaceSel(std::string(), true);
}

bool BufferMemo::IsBlank() const {
  const std::string& t = state_->text;
  return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::vector<std::string> BufferMemo::Lines() const {
  const std::string& t = state_->text;
  std::vector<std::string> lines;
  lines.reserve(state_->LineCount());
  std::size_t start = 0;
  while (start < t.size()) {
    const std::size_t end = state_->LineEnd(start);
    lines.emplace_back(t, start, end - start);
    start = end + 2;  // past CR LF; beyond the size after the last line
  }
  return lines;
}

std::vector<int> BufferMemo::LineWidths() const {
  const std::string_view t = state_->text;
  std::vector<int> widths;
  widths.reserve(state_->LineCount());
  std::size_t start = 0;
  while (start < t.size()) {
    const std::size_t end = state_->LineEnd(start);
    widths.push_back(static_cast<int>(Utf16Length(t.substr(start, end - start))));
    start = end + 2;
  }
  return widths;
}

}  // namespace tessaline
