#include "core/command_on_document.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/buffer_memo.h"

namespace tessaline {

PreparedChange PrepareWholeText(const TextBuffer& document, std::string&& text, bool undoable) {
  PreparedChange change;
  if (!HasOnlyCrLfBreaks(text)) text = NormalizeLineBreaks(text);
  if (document.Equals(text)) {
    // Freed here, on the worker: the caller's thread may be the window's.
    std::string equal = std::move(text);
    return change;
  }
  change.kind = undoable ? PreparedChange::Kind::kUndoable : PreparedChange::Kind::kOutright;
  change.start = 0;
  change.removed = document.Length();
  change.inserted = text.size();
  change.text.Exchange(std::move(text));
  change.anchor = change.caret = undoable ? change.inserted : 0;
  return change;
}

namespace {

// The new text once a command has changed the document: a BufferMemo that
// notes what each change did (and makes none of them undoable in itself: the
// window's memo keeps the undo step), counts the reads as progress and
// checks the cancel flag. It starts either as a copy of the document (for a
// command's first small edit) or as the command's first new whole text.
class ChangedText : public BufferMemo {
 public:
  using Kind = PreparedChange::Kind;

  explicit ChangedText(JobProgress& progress) : progress_(progress) {
    OnChange = [this] { ++changes_; };
  }

  // The document copied, its selection with it: the text a small edit is made in.
  void StartFromCopy(const TextBuffer& document, std::size_t anchor, std::size_t caret) {
    Buffer() = document;
    lengthBefore_ = Buffer().Length();
    SetSelection(anchor, caret);
  }
  // `text` (CR LF breaks, not equal to the document's) taken as it is as the
  // whole text after an assignment of the document's `documentLength` bytes.
  void StartFromText(std::string&& text, std::size_t documentLength, Kind kind, bool caretAtEnd) {
    lengthBefore_ = documentLength;
    BufferMemo::AssignText(std::move(text), false);
    Note(kind, 0, documentLength);
    const std::size_t at = caretAtEnd ? Buffer().Length() : 0;
    SetSelection(at, at);
  }

  // ---- what the command did ----
  Kind kind() const { return kind_; }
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
  void AssignText(std::string&& text, bool undoable) override {
    progress_.ThrowIfCancelled();
    const std::size_t before = Buffer().Length();
    const unsigned changes = changes_;
    BufferMemo::AssignText(std::move(text), false);
    if (changes_ != changes) Note(undoable ? Kind::kUndoable : Kind::kOutright, 0, before);
    // An undoable assignment leaves the caret at the end, also of an equal text.
    if (undoable) SetSelection(Buffer().Length(), Buffer().Length());
  }
  void SetLine(TextPos index, const std::string& line) override {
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
    const std::size_t start = std::min(Anchor(), Caret());
    const std::size_t length = std::max(Anchor(), Caret()) - start;
    const unsigned changes = changes_;
    BufferMemo::ReplaceSel(text, false);
    if (changes_ != changes) Note(undoable ? Kind::kUndoable : Kind::kOutright, start, length);
  }
  void Undo() override {}  // no step of its own: the window's memo keeps them
  bool CanUndo() const override { return false; }
  void ClearUndo() override {
    BufferMemo::ClearUndo();
    if (kind_ == Kind::kNone) {
      kind_ = Kind::kForgetUndo;
    } else if (kind_ == Kind::kUndoable) {
      kind_ = Kind::kOutright;
    }
  }
  void CutToClipboard() override {}
  void CopyToClipboard() override {}
  void PasteFromClipboard() override {}

  // ---- reads ----
  std::vector<std::string> Lines() const override {
    const TextBuffer& buffer = Buffer();
    const auto count = static_cast<std::size_t>(LineCount());
    JobMeter meter(&progress_, buffer.Length(), 0, 500);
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
      removed_ = firstLength_;
      inserted_ = Buffer().Length();
    }
    lengthBefore_ = Buffer().Length();
    progress_.SetPerMille(900);
  }

  JobProgress& progress_;
  unsigned changes_ = 0;
  Kind kind_ = Kind::kNone;
  std::size_t start_ = 0;
  std::size_t removed_ = 0;
  std::size_t inserted_ = 0;
  std::size_t lengthBefore_ = 0;  // the text's length before the next change
  std::size_t firstLength_ = 0;   // ... before the first one
};

// The memo a command runs on: until its first change it reads the held
// document in place (the view and the document's line index) and keeps a
// selection of its own; from then on everything goes to the changed text.
class DocumentStandIn : public Memo {
 public:
  using Kind = PreparedChange::Kind;

  DocumentStandIn(const TextBuffer& document, std::string_view text, std::size_t anchor, std::size_t caret,
                  JobProgress& progress)
      : document_(document),
        text_(text),
        anchor_(std::min(anchor, text.size())),
        caret_(std::min(caret, text.size())),
        progress_(progress) {
    if (text.size() != document.Length()) throw std::logic_error("RunOnDocument: the view is not the document's");
  }

  PreparedChange Result() {
    PreparedChange change;
    if (changed_ == nullptr) {
      change.kind = forgetUndo_ ? Kind::kForgetUndo : Kind::kNone;
      change.anchor = anchor_;
      change.caret = caret_;
      change.selectionMoved = selectionMoved_;
      return change;
    }
    change.kind = changed_->kind();
    change.anchor = changed_->Anchor();
    change.caret = changed_->Caret();
    change.selectionMoved = true;
    if (change.kind == Kind::kNone || change.kind == Kind::kForgetUndo) return change;
    change.start = changed_->start();
    change.removed = changed_->removed();
    change.inserted = changed_->inserted();
    change.text = std::move(changed_->Buffer());
    return change;
  }

  // ---- reads ----
  std::string Text() const override {
    if (changed_ != nullptr) return changed_->Text();
    progress_.ThrowIfCancelled();
    std::string text(text_);
    progress_.SetPerMille(500);
    return text;
  }
  TextPos LineCount() const override {
    if (changed_ != nullptr) return changed_->LineCount();
    return static_cast<TextPos>(ContractLineCount());
  }
  std::string Line(TextPos index) const override {
    if (changed_ != nullptr) return changed_->Line(index);
    if (index < 0 || static_cast<std::size_t>(index) >= ContractLineCount()) return std::string();
    const auto line = static_cast<std::size_t>(index);
    const std::size_t start = document_.LineStart(line);
    return std::string(text_.substr(start, LineEndOf(line) - start));
  }
  TextPos SelStart() const override {
    if (changed_ != nullptr) return changed_->SelStart();
    return static_cast<TextPos>(SelMin());
  }
  TextPos SelLength() const override {
    if (changed_ != nullptr) return changed_->SelLength();
    return static_cast<TextPos>(SelMax() - SelMin());
  }
  std::string SelText() const override {
    if (changed_ != nullptr) return changed_->SelText();
    progress_.ThrowIfCancelled();
    std::string text(text_.substr(SelMin(), SelMax() - SelMin()));
    progress_.SetPerMille(500);
    return text;
  }
  TextPos LineFromChar(TextPos position) const override {
    if (changed_ != nullptr) return changed_->LineFromChar(position);
    return static_cast<TextPos>(document_.LineOfPosition(Clamp(position)));
  }
  TextPos LineIndex(TextPos line) const override {
    if (changed_ != nullptr) return changed_->LineIndex(line);
    if (line < 0 || static_cast<std::size_t>(line) > document_.CountLF()) return -1;
    return static_cast<TextPos>(document_.LineStart(static_cast<std::size_t>(line)));
  }
  TextPos CaretLine() const override {
    if (changed_ != nullptr) return changed_->CaretLine();
    return static_cast<TextPos>(document_.LineOfPosition(caret_));
  }
  TextPos CaretColumn() const override {
    if (changed_ != nullptr) return changed_->CaretColumn();
    return static_cast<TextPos>(caret_ - document_.LineStart(document_.LineOfPosition(caret_)));
  }
  bool CanUndo() const override { return false; }
  void ReadText(const std::function<void(std::string_view text)>& read) override {
    if (changed_ != nullptr) return changed_->ReadText(read);
    read(text_);
  }
  bool IsBlank() const override {
    if (changed_ != nullptr) return changed_->IsBlank();
    return std::all_of(text_.begin(), text_.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
  }
  std::vector<std::string> Lines() const override {
    if (changed_ != nullptr) return changed_->Lines();
    const std::size_t count = ContractLineCount();
    JobMeter meter(&progress_, text_.size(), 0, 500);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t start = document_.LineStart(i);
      const std::size_t end = LineEndOf(i);
      lines.emplace_back(text_.substr(start, end - start));
      meter.Advance(end - start + 2);
    }
    meter.Flush();
    return lines;
  }
  std::vector<int> LineWidths() const override {
    if (changed_ != nullptr) return changed_->LineWidths();
    return Memo::LineWidths();
  }
  int MaxLineWidth() const override {
    if (changed_ != nullptr) return changed_->MaxLineWidth();
    return Memo::MaxLineWidth();
  }

  // ---- the selection ----
  void SetSelStart(TextPos position) override {
    if (changed_ != nullptr) return changed_->SetSelStart(position);
    anchor_ = caret_ = Clamp(position);
    selectionMoved_ = true;
  }
  void SetSelLength(TextPos length) override {
    if (changed_ != nullptr) return changed_->SetSelLength(length);
    anchor_ = SelMin();
    caret_ = Clamp(static_cast<TextPos>(anchor_) + std::max<TextPos>(length, 0));
    selectionMoved_ = true;
  }
  void SelectAll() override {
    if (changed_ != nullptr) return changed_->SelectAll();
    anchor_ = 0;
    caret_ = text_.size();
    selectionMoved_ = true;
  }

  // ---- changes ----
  void SetText(const std::string& text) override {
    if (changed_ != nullptr) return changed_->SetText(text);
    progress_.ThrowIfCancelled();
    std::string entering = HasOnlyCrLfBreaks(text) ? text : NormalizeLineBreaks(text);
    if (document_.Equals(entering)) return;  // an equal text changes nothing
    Start().StartFromText(std::move(entering), text_.size(), Kind::kOutright, false);
  }
  void AssignText(std::string&& text, bool undoable) override {
    if (changed_ != nullptr) return changed_->AssignText(std::move(text), undoable);
    progress_.ThrowIfCancelled();
    if (!HasOnlyCrLfBreaks(text)) text = NormalizeLineBreaks(text);
    if (document_.Equals(text)) {
      // As SetText, or as SelectAll and an equal replacement: the caret at the end.
      if (undoable) {
        anchor_ = caret_ = text_.size();
        selectionMoved_ = true;
      }
      return;
    }
    Start().StartFromText(std::move(text), text_.size(), undoable ? Kind::kUndoable : Kind::kOutright, undoable);
  }
  void SetLine(TextPos index, const std::string& line) override {
    if (changed_ != nullptr) return changed_->SetLine(index, line);
    progress_.ThrowIfCancelled();
    if (index < 0 || static_cast<std::size_t>(index) >= ContractLineCount()) return;
    StartFromCopy().SetLine(index, line);
  }
  void SetSelText(const std::string& text) override { ReplaceSel(text, false); }
  void ReplaceSel(const std::string& text, bool undoable) override {
    if (changed_ != nullptr) return changed_->ReplaceSel(text, undoable);
    progress_.ThrowIfCancelled();
    if (SelMin() == 0 && SelMax() == text_.size() && !text_.empty()) {
      // The whole text replaced: the new text is made once, the document not copied.
      std::string entering = NormalizeLineBreaks(text);
      if (document_.Equals(entering)) {
        anchor_ = caret_ = text_.size();  // the same bytes: only the caret moves, after them
        selectionMoved_ = true;
        return;
      }
      Start().StartFromText(std::move(entering), text_.size(), undoable ? Kind::kUndoable : Kind::kOutright, true);
      return;
    }
    StartFromCopy().ReplaceSel(text, undoable);
  }
  void Undo() override {}
  void ClearUndo() override {
    if (changed_ != nullptr) return changed_->ClearUndo();
    forgetUndo_ = true;
  }
  // No clipboard on the worker: the window's memo has it.
  void CutToClipboard() override {}
  void CopyToClipboard() override {}
  void PasteFromClipboard() override {}
  void ClearSelection() override {
    if (changed_ != nullptr) return changed_->ClearSelection();
    if (anchor_ != caret_) ReplaceSel(std::string(), true);
  }

 private:
  ChangedText& Start() {
    changed_ = std::make_unique<ChangedText>(progress_);
    if (forgetUndo_) changed_->ClearUndo();
    return *changed_;
  }
  ChangedText& StartFromCopy() {
    ChangedText& changed = Start();
    changed.StartFromCopy(document_, anchor_, caret_);
    return changed;
  }
  std::size_t Clamp(TextPos position) const {
    return std::min(static_cast<std::size_t>(std::max<TextPos>(position, 0)), text_.size());
  }
  std::size_t SelMin() const { return std::min(anchor_, caret_); }
  std::size_t SelMax() const { return std::max(anchor_, caret_); }
  // Every LF is preceded by its CR: the text is a memo's.
  std::size_t LineEndOf(std::size_t line) const {
    return line < document_.CountLF() ? document_.LineStart(line + 1) - 2 : text_.size();
  }
  std::size_t ContractLineCount() const {
    if (text_.empty()) return 0;
    return document_.CountLF() + (text_.back() == '\n' ? 0 : 1);
  }

  const TextBuffer& document_;
  std::string_view text_;
  std::size_t anchor_;
  std::size_t caret_;
  JobProgress& progress_;
  bool selectionMoved_ = false;
  bool forgetUndo_ = false;
  std::unique_ptr<ChangedText> changed_;
};

}  // namespace

PreparedChange RunOnDocument(const TextBuffer& document, std::string_view text, std::size_t anchor,
                             std::size_t caret,
                             const std::function<void(Memo& memo, JobProgress& progress)>& command,
                             JobProgress& progress) {
  progress.ThrowIfCancelled();
  DocumentStandIn memo(document, text, anchor, caret, progress);
  command(memo, progress);
  progress.ThrowIfCancelled();
  return memo.Result();
}

}  // namespace tessaline
