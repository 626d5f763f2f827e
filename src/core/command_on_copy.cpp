/*
 * Works out a change to a document without touching the document itself, and describes it as a
 * PreparedChange. A command runs on a private copy whose overridden edits pass through Note, which
 * merges them into one replaced range. The run then hands over that range, the selection and the
 * copy's whole buffer. A shorter path takes a finished text and replaces everything. Cancelling is
 * an exception from the progress object, so a cancelled run returns no change.
 */
#include "core/command_on_copy.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/buffer_memo.h"

namespace tessaline {

PreparedChange PrepareWholeText(const TextBuffer& document, std::string text, bool undoable) {
  PreparedChange change;
  // Breaks are made CR LF before the comparison, so the text is compared in the form it would be
  // stored in.
  if (!HasOnlyCrLfBreaks(text)) text = NormalizeLineBreaks(text);
  if (document.Equals(text)) return change;
  change.kind = undoable ? PreparedChange::Kind::kUndoable : PreparedChange::Kind::kOutright;
  change.start = 0;
  change.removed = document.Length();
  change.inserted = text.size();
  change.text.Assign(text);
  // Frees the string's memory now that the buffer has been filled; its size had to be read before
  // this.
  std::string().swap(text);
  change.anchor = change.caret = undoable ? change.inserted : 0;
  return change;
}

namespace {

// The copy a command runs on: a BufferMemo that notes what each change did
// (and makes none of them undoable in itself: the window's memo keeps the
// undo step), counts the reads as progress and checks the cancel flag.
class CopyMemo : public BufferMemo {
 public:
  using Kind = PreparedChange::Kind;

  CopyMemo(const TextBuffer& document, std::size_t anchor, std::size_t caret, CommandProgress& progress)
      : progress_(progress) {
    Buffer() = document;
    SetSelection(anchor, caret);
    // Hooked up only after the copy is loaded, so loading counts as no change. Each edit compares
    // the counter before and after the base call, and one that changed nothing is not noted.
    OnChange = [this] { ++changes_; };
  }

  // ---- what the command did ----
  Kind kind() const { return kind_; }
  // Start and removed count bytes of the original document, inserted those of the final text.
  std::size_t start() const { return start_; }
  std::size_t removed() const { return removed_; }
  std::size_t inserted() const { return inserted_; }

  // ---- changes ----
  void SetText(const std::string& text) override {
    progress_.ThrowIfCancelled();
    const std::size_t before = Buffer().Length();
    const unsigned changes = changes_;
    BufferMemo::SetText(text);
    if (changes_ != changes) Note(Kind::kOutright, 0, before);
  }
  void SetLine(int index, const std::string& line) override {
    progress_.ThrowIfCancelled();
    if (index < 0 || index >= LineCount()) return;
    const auto i = static_cast<std::size_t>(index);
    const TextBuffer& buffer = Buffer();
    const std::size_t start = buffer.LineStart(i);
    const std::size_t end = i < buffer.CountLF() ? buffer.LineStart(i + 1) - 2 : buffer.Length();
    const unsigned changes = changes_;
    BufferMemo::SetLine(index, line);
    if (changes_ != changes) Note(Kind::kOutright, start, end - start);
  }
  void ReplaceSel(const std::string& text, bool undoable) override {
    progress_.ThrowIfCancelled();
    // The range is taken before the base call replaces the selection, and the anchor may lie
    // behind the caret.
    const std::size_t start = std::min(Anchor(), Caret());
    const std::size_t length = std::max(Anchor(), Caret()) - start;
    const unsigned changes = changes_;
    BufferMemo::ReplaceSel(text, false);
    if (changes_ != changes) Note(undoable ? Kind::kUndoable : Kind::kOutright, start, length);
  }
  void Undo() override {
    // Not a command's own step: what it brings back counts as an outright change.
    const std::size_t before = Buffer().Length();
    const unsigned changes = changes_;
    BufferMemo::Undo();
    if (changes_ != changes) Note(Kind::kOutright, 0, before);
  }
  void ClearUndo() override {
    BufferMemo::ClearUndo();
    if (kind_ == Kind::kNone) {
      kind_ = Kind::kForgetUndo;
    } else if (kind_ == Kind::kUndoable) {
      // An undoable change whose undo is then cleared can no longer be offered as a step.
      kind_ = Kind::kOutright;
    }
  }

  // ---- reads ----
  std::vector<std::string> Lines() const override {
    const TextBuffer& buffer = Buffer();
    const auto count = static_cast<std::size_t>(LineCount());
    ProgressMeter meter(&progress_, buffer.Length(), 0, 500);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t start = buffer.LineStart(i);
      const std::size_t end = i < buffer.CountLF() ? buffer.LineStart(i + 1) - 2 : buffer.Length();
      lines.push_back(buffer.Substr(start, end - start));
      meter.Advance(end - start + 2);
    }
    meter.Flush();
    return lines;
  }
  std::string Text() const override {
    progress_.ThrowIfCancelled();
    std::string text = BufferMemo::Text();
    progress_.SetPerMille(500);
    return text;
  }
  std::string SelText() const override {
    progress_.ThrowIfCancelled();
    std::string text = BufferMemo::SelText();
    progress_.SetPerMille(500);
    return text;
  }

 private:
  // A change of [start, start + removed) of the text before it; the inserted
  // bytes follow from the lengths.
  void Note(Kind kind, std::size_t start, std::size_t removed) {
    // Length 10 before, 4 removed, 13 now: 13 + 4 - 10 = 7 bytes inserted.
    const std::size_t inserted = Buffer().Length() + removed - lengthBefore_;
    if (kind_ == Kind::kNone || kind_ == Kind::kForgetUndo) {
      kind_ = kind_ == Kind::kForgetUndo && kind == Kind::kUndoable ? Kind::kUndoable : kind;
      start_ = start;
      removed_ = removed;
      inserted_ = inserted;
      firstLength_ = lengthBefore_;
    } else {
      // Several changes: one from the start to the end.
      if (kind == Kind::kOutright) kind_ = Kind::kOutright;
      start_ = 0;
      // Later positions refer to an already changed text, so the merged range covers the original
      // from 0 to its full length.
      removed_ = firstLength_;
      inserted_ = Buffer().Length();
    }
    lengthBefore_ = Buffer().Length();
    progress_.SetPerMille(900);
  }

  CommandProgress& progress_;
  unsigned changes_ = 0;
  Kind kind_ = Kind::kNone;
  std::size_t start_ = 0;
  std::size_t removed_ = 0;
  std::size_t inserted_ = 0;
  std::size_t lengthBefore_ = 0;  // the text's length before the next change
  std::size_t firstLength_ = 0;   // ... before the first one

 public:
  // Must run before the command's first change, as Note derives the inserted bytes from this
  // length.
  void BeginRun() { lengthBefore_ = Buffer().Length(); }
};

}  // namespace

PreparedChange RunOnCopy(const TextBuffer& document, std::size_t anchor, std::size_t caret,
                         const std::function<void(Memo& copy, CommandProgress& progress)>& command,
                         CommandProgress& progress) {
  progress.ThrowIfCancelled();
  CopyMemo copy(document, anchor, caret, progress);
  copy.BeginRun();
  command(copy, progress);
  progress.ThrowIfCancelled();
  PreparedChange change;
  change.kind = copy.kind();
  if (change.kind == PreparedChange::Kind::kNone || change.kind == PreparedChange::Kind::kForgetUndo) return change;
  change.start = copy.start();
  change.removed = copy.removed();
  change.inserted = copy.inserted();
  change.anchor = copy.Anchor();
  change.caret = copy.Caret();
  // Moved out last, after the selection has been read from the copy.
  change.text = std::move(copy.Buffer());
  return change;
}

}  // namespace tessaline
