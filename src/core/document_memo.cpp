#include "core/document_memo.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/background_free.h"
#include "core/byte_scan.h"
#include "core/codepage.h"

namespace tessaline {

namespace {

// Up to four bytes of the buffer from pos (a character is at most four bytes
// long), so that the code page's routines can read the character there even
// when it straddles the gap.
struct Window {
  char bytes[4];
  std::size_t size;
  Window(const TextBuffer& buffer, std::size_t pos) : size(std::min<std::size_t>(4, buffer.Length() - pos)) {
    for (std::size_t i = 0; i < size; ++i) bytes[i] = buffer.At(pos + i);
  }
  std::string_view View() const { return std::string_view(bytes, size); }
};

enum class CharClass { kBreak, kBlank, kWord, kOther };

CharClass ClassOf(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b == '\r' || b == '\n') return CharClass::kBreak;
  if (b <= 32) return CharClass::kBlank;
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') return CharClass::kWord;
  return CharClass::kOther;  // punctuation, and every character of 0x80 and above
}

}  // namespace

struct DocumentMemo::WidthCount {
  std::vector<int> widths;  // of the lines counted whole so far
  std::optional<LineWidthCounter> counter;  // feeds `widths`; holds the line under way
  std::size_t fed = 0;      // bytes of the text counted
  int codePage;             // the memo's, when the count began
  explicit WidthCount(int page) : codePage(page) { counter.emplace(widths, codePage); }
  // Starts again at `line`, whose start is `position`: the widths before it stay.
  void Rewind(std::size_t line, std::size_t position) {
    widths.resize(std::min(line, widths.size()));
    counter.emplace(widths, codePage);
    fed = position;
  }
};

DocumentMemo::DocumentMemo() = default;

DocumentMemo::DocumentMemo(const std::string& text) {
  if (HasOnlyCrLfBreaks(text)) {
    buffer_.Assign(text);
  } else {
    buffer_.Assign(NormalizeLineBreaks(text));
  }
}

DocumentMemo::~DocumentMemo() = default;

// ---- positions ----------------------------------------------------------------

std::size_t DocumentMemo::CharStartAtOrBefore(std::size_t pos) const {
  const std::size_t n = buffer_.Length();
  if (pos >= n) return n;
  if (pos == 0) return 0;
  const int codePage = CodePage();
  if (codePage == kCodePageRawBytes) return pos;
  if (codePage == kCodePageUtf8) {
    // Only a continuation byte can stand inside a character; the character
    // holding it starts at most three bytes before.
    if ((static_cast<unsigned char>(buffer_.At(pos)) & 0xC0) != 0x80) return pos;
    for (std::size_t k = 1; k <= 3 && k <= pos; ++k) {
      const std::size_t start = pos - k;
      if ((static_cast<unsigned char>(buffer_.At(start)) & 0xC0) == 0x80) continue;
      const Window w(buffer_, start);
      return CharLength(w.View(), 0, kCodePageUtf8) > k ? start : pos;
    }
    return pos;
  }
  // A byte outside the lead range ends a character (a byte of its own or a
  // trail byte), so a character starts after it; from there the lead-range
  // bytes pair up (every lead byte is also a trail byte). An odd one out
  // just before pos takes the byte at pos when that is a trail byte.
  // The run is counted a word at a time in the two parts of the buffer, so a
  // long run of Chinese text costs little.
  const std::string_view part1 = buffer_.Part1();
  std::size_t run;
  if (pos <= part1.size()) {
    run = GbkLeadRunBefore(reinterpret_cast<const unsigned char*>(part1.data()), pos);
  } else {
    const std::size_t inPart2 = pos - part1.size();
    run = GbkLeadRunBefore(reinterpret_cast<const unsigned char*>(buffer_.Part2().data()), inPart2);
    if (run == inPart2) run += GbkLeadRunBefore(reinterpret_cast<const unsigned char*>(part1.data()), part1.size());
  }
  if (run % 2 == 0 || !IsGbkTrailByte(static_cast<unsigned char>(buffer_.At(pos)))) return pos;
  return pos - 1;
}

std::size_t DocumentMemo::Snap(TextPos position) const {
  if (position <= 0) return 0;
  const std::size_t n = buffer_.Length();
  const std::size_t p = std::min(static_cast<std::size_t>(position), n);
  std::size_t i = CharStartAtOrBefore(p);
  if (i > 0 && i < n && buffer_.At(i) == '\n' && buffer_.At(i - 1) == '\r') --i;
  return i;
}

std::size_t DocumentMemo::PrevCharStart(std::size_t pos) const {
  pos = std::min(pos, buffer_.Length());
  if (pos == 0) return 0;
  if (pos >= 2 && buffer_.At(pos - 1) == '\n' && buffer_.At(pos - 2) == '\r') return pos - 2;
  return CharStartAtOrBefore(pos - 1);
}

std::size_t DocumentMemo::NextCharStart(std::size_t pos) const {
  const std::size_t n = buffer_.Length();
  if (pos >= n) return n;
  if (buffer_.At(pos) == '\r' && pos + 1 < n && buffer_.At(pos + 1) == '\n') return pos + 2;
  const Window w(buffer_, pos);
  return pos + CharLength(w.View(), 0, CodePage());
}

std::size_t DocumentMemo::NextWordStart(std::size_t pos) const {
  const std::size_t n = buffer_.Length();
  if (pos >= n) return n;
  const CharClass c = ClassOf(buffer_.At(pos));
  if (c == CharClass::kBreak) return NextCharStart(pos);
  if (c != CharClass::kBlank) {
    while (pos < n && ClassOf(buffer_.At(pos)) == c) pos = NextCharStart(pos);
  }
  while (pos < n && ClassOf(buffer_.At(pos)) == CharClass::kBlank) pos = NextCharStart(pos);
  return pos;
}

std::size_t DocumentMemo::PrevWordStart(std::size_t pos) const {
  pos = std::min(pos, buffer_.Length());
  if (pos == 0) return 0;
  std::size_t p = PrevCharStart(pos);
  if (ClassOf(buffer_.At(p)) == CharClass::kBreak) return p;
  while (ClassOf(buffer_.At(p)) == CharClass::kBlank) {
    if (p == 0) return 0;
    const std::size_t q = PrevCharStart(p);
    if (ClassOf(buffer_.At(q)) == CharClass::kBreak) return p;
    p = q;
  }
  const CharClass c = ClassOf(buffer_.At(p));
  while (p > 0) {
    const std::size_t q = PrevCharStart(p);
    if (ClassOf(buffer_.At(q)) != c) break;
    p = q;
  }
  return p;
}

// ---- the code page ----------------------------------------------------------------

void DocumentMemo::SetCodePage(int codePage) {
  if (!IsDocumentCodePage(codePage) || codePage == codePage_) return;
  const int before = CodePage();
  codePage_ = codePage;
  if (codePage == before) return;
  // The same bytes, other characters: everything a view drew or measured of
  // them is gone, as after an assignment of the text.
  TextChange change;
  change.removed = change.inserted = buffer_.Length();
  change.linesRemoved = change.linesInserted = buffer_.CountLF();
  change.whole = true;
  if (OnTextChanging) OnTextChanging(0, change.removed);
  ForgetWidths();
  anchor_ = Snap(static_cast<long long>(std::min<std::size_t>(anchor_, std::size_t{1} << 62)));
  caret_ = Snap(static_cast<long long>(std::min<std::size_t>(caret_, std::size_t{1} << 62)));
  if (OnTextChanged) OnTextChanged(change);
  if (OnSelectionChanged) OnSelectionChanged();
}

// ---- lines --------------------------------------------------------------------

std::size_t DocumentMemo::LineEndOf(std::size_t line) const {
  // Every LF is preceded by its CR: the text is normalised.
  if (line < buffer_.CountLF()) return buffer_.LineStart(line + 1) - 2;
  return buffer_.Length();
}

std::size_t DocumentMemo::ContractLineCount() const {
  const std::size_t n = buffer_.Length();
  if (n == 0) return 0;
  return buffer_.CountLF() + (buffer_.At(n - 1) == '\n' ? 0 : 1);
}

// ---- changes ------------------------------------------------------------------

void DocumentMemo::Changed(const TextChange& change) {
  if (change.whole) {
    ForgetWidths();
  } else if (widthsKnown_) {
    SpliceWidths(change);
  } else if (widthCount_ != nullptr) {
    RewindWidthCount(change);
  }
  if (OnTextChanged) OnTextChanged(change);
  if (OnSelectionChanged) OnSelectionChanged();
  if (OnChange) OnChange();
}

bool DocumentMemo::Change(std::size_t start, std::size_t length, std::string_view text, bool undoable,
                          bool mergeable) {
  if (buffer_.Equals(start, length, text)) {
    anchor_ = caret_ = start + text.size();
    if (OnSelectionChanged) OnSelectionChanged();
    return false;
  }
  TextChange change;
  change.start = start;
  change.removed = length;
  change.inserted = text.size();
  change.firstLine = buffer_.LineOfPosition(start);
  change.linesRemoved = buffer_.LineOfPosition(start + length) - change.firstLine;
  change.linesInserted = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (OnTextChanging) OnTextChanging(start, length);
  if (undoable) {
    const bool merge = mergeable && length == 0 && !undo_.empty() && undo_.back().mergeable &&
                       undo_.back().pos + undo_.back().insertedLength == start;
    if (merge) {
      buffer_.Replace(start, length, text);
      undo_.back().insertedLength += text.size();
    } else {
      undo_.push_back(UndoStep{start, buffer_.Substr(start, length), text.size(), mergeable, nullptr, length});
      try {
        buffer_.Replace(start, length, text);
      } catch (...) {
        undo_.pop_back();
        throw;
      }
    }
  } else {
    buffer_.Replace(start, length, text);
    ClearUndoSteps();
  }
  // Snapped: a lone lead byte at either edge can pair with its new neighbour.
  anchor_ = caret_ = Snap(static_cast<TextPos>(start + text.size()));
  Changed(change);
  return true;
}

// ---- the contract -------------------------------------------------------------

std::string DocumentMemo::Text() const { return buffer_.Text(); }

void DocumentMemo::SetText(const std::string& text) {
  // A text already in CR LF form (what a loaded file usually is) is taken as
  // it is, without a normalised copy.
  std::string normalised;
  std::string_view entering = text;
  if (!HasOnlyCrLfBreaks(text)) {
    normalised = NormalizeLineBreaks(text);
    entering = normalised;
  }
  if (buffer_.Equals(entering)) return;
  TextChange change;
  change.removed = buffer_.Length();
  change.linesRemoved = buffer_.CountLF();
  change.whole = true;
  if (OnTextChanging) OnTextChanging(0, change.removed);
  // The text before goes off this thread to be freed (a long one takes long).
  TextBuffer assigned;
  assigned.Assign(entering);
  FreeInBackground(std::exchange(buffer_, std::move(assigned)));
  change.inserted = buffer_.Length();
  change.linesInserted = buffer_.CountLF();
  ClearUndoSteps();
  anchor_ = caret_ = 0;
  Changed(change);
}

TextPos DocumentMemo::LineCount() const { return static_cast<TextPos>(ContractLineCount()); }

std::string DocumentMemo::Line(TextPos index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= ContractLineCount()) return std::string();
  const auto line = static_cast<std::size_t>(index);
  const std::size_t start = buffer_.LineStart(line);
  return buffer_.Substr(start, LineEndOf(line) - start);
}

void DocumentMemo::SetLine(TextPos index, const std::string& line) {
  if (index < 0 || static_cast<std::size_t>(index) >= ContractLineCount()) return;
  const auto i = static_cast<std::size_t>(index);
  const std::size_t start = buffer_.LineStart(i);
  Change(start, LineEndOf(i) - start, NormalizeLineBreaks(line), false);
}

TextPos DocumentMemo::SelStart() const { return static_cast<TextPos>(SelMin()); }

void DocumentMemo::SetSelStart(TextPos position) {
  if (!undo_.empty()) undo_.back().mergeable = false;
  anchor_ = caret_ = Snap(position);
  if (OnSelectionChanged) OnSelectionChanged();
}

TextPos DocumentMemo::SelLength() const { return static_cast<TextPos>(SelMax() - SelMin()); }

void DocumentMemo::SetSelLength(TextPos length) {
  if (!undo_.empty()) undo_.back().mergeable = false;
  const std::size_t start = SelMin();
  anchor_ = start;
  caret_ = Snap(static_cast<TextPos>(start) + std::max<TextPos>(length, 0));
  if (OnSelectionChanged) OnSelectionChanged();
}

void DocumentMemo::SetSelection(std::size_t anchor, std::size_t caret) {
  if (!undo_.empty()) undo_.back().mergeable = false;
  const auto clampToLong = [](std::size_t p) {
    return static_cast<TextPos>(std::min<std::size_t>(p, TextBuffer::kMaxLength));
  };
  anchor_ = Snap(clampToLong(anchor));
  caret_ = Snap(clampToLong(caret));
  if (OnSelectionChanged) OnSelectionChanged();
}

std::string DocumentMemo::SelText() const { return buffer_.Substr(SelMin(), SelMax() - SelMin()); }

void DocumentMemo::SetSelText(const std::string& text) { ReplaceSel(text, false); }

void DocumentMemo::SelectAll() {
  if (!undo_.empty()) undo_.back().mergeable = false;
  anchor_ = 0;
  caret_ = buffer_.Length();
  if (OnSelectionChanged) OnSelectionChanged();
}

void DocumentMemo::ReplaceSel(const std::string& text, bool undoable) {
  const std::size_t start = SelMin();
  Change(start, SelMax() - start, NormalizeLineBreaks(text), undoable);
}

TextPos DocumentMemo::LineFromChar(TextPos position) const {
  const std::size_t p = std::min(static_cast<std::size_t>(std::max<TextPos>(position, 0)), buffer_.Length());
  return static_cast<TextPos>(buffer_.LineOfPosition(p));
}

TextPos DocumentMemo::LineIndex(TextPos line) const {
  if (line < 0 || static_cast<std::size_t>(line) > buffer_.CountLF()) return -1;
  return static_cast<TextPos>(buffer_.LineStart(static_cast<std::size_t>(line)));
}

TextPos DocumentMemo::CaretLine() const { return static_cast<TextPos>(buffer_.LineOfPosition(caret_)); }

TextPos DocumentMemo::CaretColumn() const {
  return static_cast<TextPos>(caret_ - buffer_.LineStart(buffer_.LineOfPosition(caret_)));
}

void DocumentMemo::Undo() {
  if (undo_.empty()) return;
  UndoStep& step = undo_.back();
  if (step.before != nullptr) {
    // A prepared change: the text before it comes back whole, as it was kept.
    TextChange change;
    change.start = step.pos;
    change.removed = step.insertedLength;
    change.inserted = step.removedLength;
    change.firstLine = buffer_.LineOfPosition(step.pos);
    change.linesRemoved = buffer_.LineOfPosition(step.pos + step.insertedLength) - change.firstLine;
    change.linesInserted = step.before->LineOfPosition(step.pos + step.removedLength) -
                           step.before->LineOfPosition(step.pos);
    if (OnTextChanging) OnTextChanging(step.pos, step.insertedLength);
    FreeInBackground(std::exchange(buffer_, std::move(*step.before)));
    const std::size_t pos = step.pos;
    const std::size_t length = step.removedLength;
    undo_.pop_back();
    anchor_ = Snap(static_cast<long long>(pos));
    caret_ = Snap(static_cast<long long>(pos + length));
    ForgetWidths();
    Changed(change);
    return;
  }
  const bool wholeText = step.pos == 0 && step.insertedLength == buffer_.Length();
  // The whole text comes back with its line index, made first: by the
  // caller's MakeRestoredIndex for a long text (which may decline), else here.
  std::optional<LineStarts> starts;
  if (wholeText) {
    if (MakeRestoredIndex && step.removed.size() >= kLongRestoredText) {
      const std::size_t length = buffer_.Length();
      const std::size_t steps = undo_.size();
      starts = MakeRestoredIndex(step.removed);
      if (!starts) return;  // declined: nothing changes
      if (undo_.size() != steps || buffer_.Length() != length) {
        throw std::logic_error("Undo: the memo changed while the restored text's index was made");
      }
    } else {
      starts.emplace(step.removed);
    }
  }
  UndoStep& undone = undo_.back();
  TextChange change;
  change.start = undone.pos;
  change.removed = undone.insertedLength;
  change.inserted = undone.removed.size();
  change.firstLine = buffer_.LineOfPosition(undone.pos);
  change.linesRemoved = buffer_.LineOfPosition(undone.pos + undone.insertedLength) - change.firstLine;
  change.linesInserted = wholeText ? starts->Count()
                                   : static_cast<std::size_t>(
                                         std::count(undone.removed.begin(), undone.removed.end(), '\n'));
  if (OnTextChanging) OnTextChanging(undone.pos, undone.insertedLength);
  const std::size_t pos = undone.pos;
  const std::size_t restored = undone.removed.size();
  if (wholeText) {
    // The whole text: the kept bytes become the buffer again, without a copy
    // (nothing below allocates).
    ForgetWidths();
    FreeInBackground(buffer_.Exchange(std::move(undone.removed), std::move(*starts)));
  } else {
    buffer_.Replace(pos, undone.insertedLength, undone.removed);  // strongly safe: the step stays on failure
  }
  undo_.pop_back();
  // The restored bytes are selected; when the step only inserted, the caret
  // stands where the insertion was.
  anchor_ = Snap(static_cast<TextPos>(pos));
  caret_ = Snap(static_cast<TextPos>(pos + restored));
  Changed(change);
}

bool DocumentMemo::CanUndo() const { return !undo_.empty(); }

void DocumentMemo::ClearUndo() { ClearUndoSteps(); }

void DocumentMemo::ClearUndoSteps() {
  for (UndoStep& step : undo_) {
    if (step.before != nullptr) FreeInBackground(std::move(*step.before));
    FreeInBackground(std::move(step.removed));
  }
  undo_.clear();
}

void DocumentMemo::ApplyPrepared(PreparedChange&& prepared) {
  using Kind = PreparedChange::Kind;
  if (prepared.kind == Kind::kNone || prepared.kind == Kind::kForgetUndo) {
    if (prepared.kind == Kind::kForgetUndo) ClearUndoSteps();
    if (prepared.selectionMoved) SetSelection(prepared.anchor, prepared.caret);
    return;
  }
  const std::size_t length = buffer_.Length();
  if (prepared.start > length || prepared.removed > length - prepared.start ||
      prepared.text.Length() != length - prepared.removed + prepared.inserted) {
    throw std::logic_error("ApplyPrepared: the change does not fit the text");
  }
  TextChange change;
  change.start = prepared.start;
  change.removed = prepared.removed;
  change.inserted = prepared.inserted;
  change.firstLine = buffer_.LineOfPosition(prepared.start);
  change.linesRemoved = buffer_.LineOfPosition(prepared.start + prepared.removed) - change.firstLine;
  change.linesInserted = prepared.text.LineOfPosition(prepared.start + prepared.inserted) -
                         prepared.text.LineOfPosition(prepared.start);
  // An outright change of everything is an assignment: a view starts over.
  change.whole = prepared.kind == Kind::kOutright && prepared.start == 0 && prepared.removed == length;
  // A change of the whole text keeps the old bytes alone, as an assignment's
  // step does (AssignText): its line index goes, so that the memory at rest
  // is the two texts and one index. Undo makes the index again.
  const bool wholeText = prepared.start == 0 && prepared.removed == length;
  if (prepared.kind == Kind::kUndoable) {
    // The step is made before anything changes: a failed allocation leaves all as it was.
    undo_.push_back(UndoStep{prepared.start, std::string(), prepared.inserted, false,
                             wholeText ? nullptr : std::make_unique<TextBuffer>(), prepared.removed});
  }
  if (OnTextChanging) OnTextChanging(prepared.start, prepared.removed);
  TextBuffer before = std::exchange(buffer_, std::move(prepared.text));
  if (prepared.kind == Kind::kUndoable && wholeText) {
    // The bytes change hands without a copy (the gap stands at the end already
    // after a command, which read the text as one view).
    undo_.back().removed = before.Exchange(std::string());
  } else if (prepared.kind == Kind::kUndoable) {
    *undo_.back().before = std::move(before);
  } else {
    FreeInBackground(std::move(before));
    ClearUndoSteps();
  }
  anchor_ = Snap(static_cast<long long>(prepared.anchor));
  caret_ = Snap(static_cast<long long>(prepared.caret));
  ForgetWidths();
  Changed(change);
}

void DocumentMemo::CutToClipboard() {
  if (anchor_ == caret_) return;
  SetClipboardText(SelText());
  ClearSelection();
}

void DocumentMemo::CopyToClipboard() {
  if (anchor_ == caret_) return;
  SetClipboardText(SelText());
}

void DocumentMemo::PasteFromClipboard() {
  const std::string clipboard = ClipboardText();
  if (clipboard.empty()) return;
  ReplaceSel(clipboard, true);
}

void DocumentMemo::ClearSelection() {
  if (anchor_ == caret_) return;
  ReplaceSel(std::string(), true);
}

void DocumentMemo::ReadText(const std::function<void(std::string_view text)>& read) { read(buffer_.Contiguous()); }

void DocumentMemo::AssignText(std::string&& text, bool undoable) {
  if (!HasOnlyCrLfBreaks(text)) text = NormalizeLineBreaks(text);
  if (!undoable) {
    // As SetText: an equal text changes nothing.
    if (buffer_.Equals(text)) return;
    TextChange change;
    change.removed = buffer_.Length();
    change.linesRemoved = buffer_.CountLF();
    change.whole = true;
    if (OnTextChanging) OnTextChanging(0, change.removed);
    ForgetWidths();  // before the new index is made: the old widths are of no use
    // The text before goes off this thread to be freed (a long one takes long).
    FreeInBackground(buffer_.Exchange(std::move(text)));
    change.inserted = buffer_.Length();
    change.linesInserted = buffer_.CountLF();
    ClearUndoSteps();
    anchor_ = caret_ = 0;
    Changed(change);
    return;
  }
  // As SelectAll and an undoable replacement of the selection: an equal text
  // leaves the caret at the end and records nothing.
  SelectAll();
  const std::size_t length = buffer_.Length();
  if (buffer_.Equals(text)) {
    anchor_ = caret_ = length;
    if (OnSelectionChanged) OnSelectionChanged();
    return;
  }
  TextChange change;
  change.removed = length;
  change.inserted = text.size();
  change.linesRemoved = buffer_.CountLF();
  if (OnTextChanging) OnTextChanging(0, length);
  undo_.reserve(undo_.size() + 1);  // so that keeping the old text cannot fail once it is out
  ForgetWidths();
  std::string old = buffer_.Exchange(std::move(text));
  undo_.push_back(UndoStep{0, std::move(old), change.inserted, false, nullptr, 0});
  change.linesInserted = buffer_.CountLF();
  anchor_ = caret_ = Snap(static_cast<TextPos>(change.inserted));
  Changed(change);
}

void DocumentMemo::AssignLoadedText(std::string&& text, LineStarts&& starts) {
  if (buffer_.Equals(text)) return;  // as SetText: an equal text changes nothing
  TextChange change;
  change.removed = buffer_.Length();
  change.linesRemoved = buffer_.CountLF();
  change.whole = true;
  if (OnTextChanging) OnTextChanging(0, change.removed);
  ForgetWidths();
  FreeInBackground(buffer_.Exchange(std::move(text), std::move(starts)));
  change.inserted = buffer_.Length();
  change.linesInserted = buffer_.CountLF();
  ClearUndoSteps();
  anchor_ = caret_ = 0;
  Changed(change);
}

bool DocumentMemo::IsBlank() const {
  return AllAtMost32(buffer_.Part1()) && AllAtMost32(buffer_.Part2());
}

std::vector<std::string> DocumentMemo::Lines() const {
  const std::size_t count = ContractLineCount();
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = buffer_.LineStart(i);
    lines.push_back(buffer_.Substr(start, LineEndOf(i) - start));
  }
  return lines;
}

void DocumentMemo::CountLineWidths(std::size_t first, std::size_t last, std::vector<int>& out) const {
  const std::size_t base = out.size();
  const std::size_t from = buffer_.LineStart(first);
  const std::size_t to = last < buffer_.CountLF() ? buffer_.LineStart(last + 1) : buffer_.Length();
  // Each line ends with its LF (or the text's end), which no character runs
  // across, so the lines are counted as the whole text would count them.
  const std::string_view part1 = buffer_.Part1();
  const std::string_view part2 = buffer_.Part2();
  LineWidthCounter counter(out, CodePage());
  if (from < part1.size()) counter.Feed(part1.substr(from, std::min(to, part1.size()) - from));
  if (to > part1.size()) {
    const std::size_t at = std::max(from, part1.size()) - part1.size();
    counter.Feed(part2.substr(at, to - part1.size() - at));
  }
  counter.Finish();
  out.resize(base + (last - first + 1), 0);  // the counter gives nothing for an empty last line
}

void DocumentMemo::KeepWidths(std::vector<int>&& widths) const {
  widthsWide_ = !std::all_of(widths.begin(), widths.end(), [](int w) { return w <= 0xFFFF; });
  if (widthsWide_) {
    widths32_ = std::move(widths);
  } else {
    widths16_.assign(widths.begin(), widths.end());
  }
  widthsKnown_ = true;
  widthsDirty_ = false;
  spliceWork_ = 0;
}

bool DocumentMemo::StepWidthCount(std::size_t bytes) const {
  if (widthCount_ == nullptr) {
    widthCount_ = std::make_unique<WidthCount>(CodePage());
    widthCount_->widths.reserve(buffer_.CountLF() + 1);
  }
  WidthCount& count = *widthCount_;
  const std::size_t length = buffer_.Length();
  const std::size_t to = bytes >= length - count.fed ? length : count.fed + bytes;
  // The part of [fed, to) before the gap, then the part after it: a
  // character may straddle the two, which the counter allows for.
  const std::string_view part1 = buffer_.Part1();
  const std::string_view part2 = buffer_.Part2();
  if (count.fed < part1.size()) count.counter->Feed(part1.substr(count.fed, std::min(to, part1.size()) - count.fed));
  if (to > part1.size()) {
    const std::size_t at = std::max(count.fed, part1.size()) - part1.size();
    count.counter->Feed(part2.substr(at, to - part1.size() - at));
  }
  count.fed = to;
  if (to < length) return false;
  count.counter->Finish();
  std::vector<int> widths = std::move(count.widths);
  widthCount_.reset();
  widths.resize(buffer_.CountLF() + 1, 0);  // the counter gives nothing for an empty last line
  KeepWidths(std::move(widths));
  return true;
}

void DocumentMemo::RewindWidthCount(const TextChange& change) {
  // The lines before the one that held the change's start are as they were,
  // and start where they did.
  if (change.start >= widthCount_->fed) return;
  const std::size_t line = std::min(change.firstLine, widthCount_->widths.size());
  widthCount_->Rewind(line, buffer_.LineStart(line));
}

bool DocumentMemo::CountWidthsStep(std::size_t bytes) {
  if (widthsKnown_) {
    if (!widthsDirty_) return true;
    const std::size_t from = buffer_.LineStart(dirtyFirst_);
    const std::size_t to = dirtyLast_ < buffer_.CountLF() ? buffer_.LineStart(dirtyLast_ + 1) : buffer_.Length();
    if (to - from <= bytes) {
      CountWidths();
      return true;
    }
    ForgetWidths();
  }
  return StepWidthCount(bytes);
}

std::size_t DocumentMemo::WidthsCountedBytes() const {
  if (widthsKnown_ && !widthsDirty_) return buffer_.Length();
  return widthCount_ != nullptr ? widthCount_->fed : 0;
}

void DocumentMemo::CountWidths() const {
  if (!widthsKnown_) {
    StepWidthCount(std::numeric_limits<std::size_t>::max());
    return;
  }
  if (!widthsDirty_) return;
  std::vector<int> fresh;
  fresh.reserve(dirtyLast_ - dirtyFirst_ + 1);
  CountLineWidths(dirtyFirst_, dirtyLast_, fresh);
  if (!widthsWide_ && !std::all_of(fresh.begin(), fresh.end(), [](int w) { return w <= 0xFFFF; })) {
    widths32_.assign(widths16_.begin(), widths16_.end());
    std::vector<std::uint16_t>().swap(widths16_);
    widthsWide_ = true;
  }
  if (widthsWide_) {
    std::copy(fresh.begin(), fresh.end(), widths32_.begin() + static_cast<std::ptrdiff_t>(dirtyFirst_));
  } else {
    std::transform(fresh.begin(), fresh.end(), widths16_.begin() + static_cast<std::ptrdiff_t>(dirtyFirst_),
                   [](int w) { return static_cast<std::uint16_t>(w); });
  }
  widthsDirty_ = false;
  spliceWork_ = 0;
}

void DocumentMemo::SpliceWidths(const TextChange& change) {
  // The change replaced buffer lines [f, f + linesRemoved] of the text before
  // it by lines [f, f + linesInserted]. A character never runs across a line
  // break (LF is neither a lead nor a trail byte, nor a UTF-8 continuation),
  // so the lines outside those keep their widths.
  const std::size_t f = change.firstLine;
  const std::size_t removed = change.linesRemoved + 1;
  const std::size_t inserted = change.linesInserted + 1;
  const auto splice = [&](auto& kept) {
    using Width = typename std::remove_reference_t<decltype(kept)>::value_type;
    if (kept.size() != buffer_.CountLF() + change.linesRemoved - change.linesInserted + 1 || f + removed > kept.size()) {
      return false;  // not the widths of the text before the change: count afresh
    }
    const auto at = kept.begin() + static_cast<std::ptrdiff_t>(f);
    const std::size_t common = std::min(removed, inserted);
    std::fill(at, at + static_cast<std::ptrdiff_t>(common), Width{0});
    if (removed != inserted) {
      spliceWork_ += (kept.size() - f) * sizeof(Width);
      if (spliceWork_ > 2 * buffer_.Length() + (std::size_t{1} << 20)) return false;
      if (removed > inserted) {
        kept.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(removed));
      } else {
        kept.insert(at + static_cast<std::ptrdiff_t>(common), inserted - common, Width{0});
      }
    }
    return true;
  };
  bool kept;
  try {
    kept = widthsWide_ ? splice(widths32_) : splice(widths16_);
  } catch (const std::bad_alloc&) {
    kept = false;
  }
  if (!kept) {
    ForgetWidths();
    return;
  }
  // The marked lines, renumbered: those before the change stay, those after
  // it move by the lines it added, those it replaced become its own.
  const std::size_t lastOld = f + change.linesRemoved;
  const std::size_t lastNew = f + change.linesInserted;
  const auto renumber = [&](std::size_t line, std::size_t within) {
    if (line < f) return line;
    if (line > lastOld) return line - change.linesRemoved + change.linesInserted;
    return within;
  };
  if (widthsDirty_) {
    dirtyFirst_ = std::min(renumber(dirtyFirst_, f), f);
    dirtyLast_ = std::max(renumber(dirtyLast_, lastNew), lastNew);
  } else {
    dirtyFirst_ = f;
    dirtyLast_ = lastNew;
    widthsDirty_ = true;
  }
}

std::vector<int> DocumentMemo::LineWidths() const {
  CountWidths();
  const std::size_t count = ContractLineCount();
  if (widthsWide_) return std::vector<int>(widths32_.begin(), widths32_.begin() + static_cast<std::ptrdiff_t>(count));
  return std::vector<int>(widths16_.begin(), widths16_.begin() + static_cast<std::ptrdiff_t>(count));
}

int DocumentMemo::MaxLineWidth() const {
  CountWidths();
  // The kept empty last line counts 0, which changes no maximum.
  if (widthsWide_) return widths32_.empty() ? 0 : *std::max_element(widths32_.begin(), widths32_.end());
  return widths16_.empty() ? 0 : *std::max_element(widths16_.begin(), widths16_.end());
}

void DocumentMemo::ForgetWidths() {
  widthCount_.reset();
  widthsKnown_ = false;
  widthsWide_ = false;
  widthsDirty_ = false;
  spliceWork_ = 0;
  std::vector<std::uint16_t>().swap(widths16_);
  std::vector<int>().swap(widths32_);
}

// ---- the user's edits ----------------------------------------------------------

void DocumentMemo::UserInsert(std::string_view text) {
  if (text.empty()) return;
  if (readOnly_) {
    ReportRefusedEdit();
    return;
  }
  const std::string normalised = NormalizeLineBreaks(text);
  const bool typing = normalised.find('\n') == std::string::npos;
  const std::size_t start = SelMin();
  Change(start, SelMax() - start, normalised, true, typing);
}

void DocumentMemo::UserBackspace() {
  if (readOnly_) {
    ReportRefusedEdit();
    return;
  }
  if (anchor_ != caret_) {
    const std::size_t start = SelMin();
    Change(start, SelMax() - start, std::string_view(), true);
    return;
  }
  if (caret_ == 0) return;
  const std::size_t from = PrevCharStart(caret_);
  Change(from, caret_ - from, std::string_view(), true);
}

void DocumentMemo::UserDelete() {
  if (readOnly_) {
    ReportRefusedEdit();
    return;
  }
  if (anchor_ != caret_) {
    const std::size_t start = SelMin();
    Change(start, SelMax() - start, std::string_view(), true);
    return;
  }
  const std::size_t to = NextCharStart(caret_);
  if (to == caret_) return;
  Change(caret_, to - caret_, std::string_view(), true);
}

}  // namespace tessaline
