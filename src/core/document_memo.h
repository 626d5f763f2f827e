// DocumentMemo: the memo contract (memo.h) over a TextBuffer, shared by every
// memo: BufferMemo (no window), the Qt view and the Windows view. A view
// holds one, forwards the contract to it, and repaints from the TextChange
// notifications; the clipboard is the only thing a view supplies.
//
// Positions are bytes of the memo's code page (CodePage()). Selection,
// caret, undo, the CR LF normalisation of text that enters, and the clamping
// of positions to character starts all live here, so every memo behaves the
// same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/memo.h"
#include "core/text_buffer.h"

namespace tessaline {

// What one change did, in bytes of the text before it: [start, start +
// removed) became `inserted` bytes. firstLine is the line that held start;
// linesRemoved / linesInserted count the LF bytes removed and inserted.
struct TextChange {
  std::size_t start = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  std::size_t firstLine = 0;
  std::size_t linesRemoved = 0;
  std::size_t linesInserted = 0;
  bool whole = false;  // an assignment of the whole text: a view starts over
};

// A change made ready off the window's thread (a long command's result),
// with the whole text after it already in a buffer of its own, so that the
// memo takes it over without copying a byte: ApplyPrepared costs the same for
// a line as for gigabytes. It stands for one change of the contract: bytes
// [start, start + removed) of the text before it became the `inserted` bytes
// at start of `text`, as an undoable replacement (one undo step; Undo gives
// the text before it back, as a buffer, without copying it either) or an
// outright change (the undo memory emptied). kNone changes nothing;
// kForgetUndo changes no byte and empties the undo memory (a command that
// rewrote lines to what they were).
struct PreparedChange {
  enum class Kind { kNone, kForgetUndo, kOutright, kUndoable };
  Kind kind = Kind::kNone;
  TextBuffer text;  // the whole text afterwards (kOutright, kUndoable); CR LF breaks
  std::size_t start = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  // The selection afterwards. kNone and kForgetUndo leave the selection
  // where it is unless the command set it (selectionMoved).
  std::size_t anchor = 0;
  std::size_t caret = 0;
  bool selectionMoved = false;
};

class DocumentMemo : public Memo {
 public:
  DocumentMemo();
  explicit DocumentMemo(const std::string& text);
  ~DocumentMemo() override;

  // The contract. LineWidths and MaxLineWidth keep the widths they counted
  // (2 bytes a line while the widths fit 16 bits, else 4) and keep them
  // current across edits: a change marks the lines it touched, and the next
  // read counts only those again. An assignment of the whole text drops them.
  std::string Text() const override;
  void SetText(const std::string& text) override;
  TextPos LineCount() const override;
  std::string Line(TextPos index) const override;
  void SetLine(TextPos index, const std::string& line) override;
  TextPos SelStart() const override;
  void SetSelStart(TextPos position) override;
  TextPos SelLength() const override;
  void SetSelLength(TextPos length) override;
  std::string SelText() const override;
  void SetSelText(const std::string& text) override;
  void SelectAll() override;
  void ReplaceSel(const std::string& text, bool undoable) override;
  TextPos LineFromChar(TextPos position) const override;
  TextPos LineIndex(TextPos line) const override;
  TextPos CaretLine() const override;
  TextPos CaretColumn() const override;
  void Undo() override;
  bool CanUndo() const override;
  void ClearUndo() override;
  void CutToClipboard() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void ClearSelection() override;
  // The buffer made contiguous (its gap moved to the end) and read in place.
  void ReadText(const std::function<void(std::string_view text)>& read) override;
  // The string becomes the buffer; an undo step keeps the old bytes, taken
  // from the buffer as they are. Undoing such a step gives them back the same
  // way, so a command over the whole document and its undo copy nothing.
  void AssignText(std::string&& text, bool undoable) override;
  // A loaded text handed over with the index of its lines that the load
  // made (`starts` must be LineStarts(text)): as AssignText(text, false),
  // the string and the index taken as they are, without a copy or a scan of
  // the text. The text holds CR LF breaks only, as a load gives it.
  void AssignLoadedText(std::string&& text, LineStarts&& starts);
  bool IsBlank() const override;
  std::vector<std::string> Lines() const override;
  std::vector<int> LineWidths() const override;
  int MaxLineWidth() const override;

  // Makes the line index of a long text that Undo brings back whole (the
  // text before a whole-document command), where the caller wants it made:
  // the window runs the count on a worker while its events go on, since it
  // takes about as long as reading the text. Returns no index to decline
  // (a cancel): Undo then changes nothing. Unset, and for a text under
  // kLongRestoredText bytes, Undo makes the index itself. The memo must not
  // change meanwhile.
  std::function<std::optional<LineStarts>(std::string_view text)> MakeRestoredIndex;
  static constexpr std::size_t kLongRestoredText = std::size_t{8} << 20;

  // Takes a prepared change over (see PreparedChange): one change of the
  // text, one notification, OnChange once. The kept widths are dropped (the
  // next count may go in steps, CountWidthsStep). Throws std::logic_error,
  // changing nothing, when the change does not fit this memo's text.
  void ApplyPrepared(PreparedChange&& change);

  // ---- the first count of the widths, in steps ----------------------------------

  // Counting the widths of a long document takes longer than a window may
  // stand still (about a nanosecond a byte: seconds for gigabytes). While
  // no widths are kept, each call counts about `bytes` more of the text (a
  // character is never split); it answers true once every width is known,
  // and from then on LineWidths and MaxLineWidth cost no more than the lines
  // that edits touch. An edit between two steps keeps the widths counted
  // before the line it touched, and the count goes on from that line. Kept
  // widths with more than `bytes` of touched lines to count again are
  // counted afresh in steps. LineWidths and MaxLineWidth during the steps
  // count the rest at once.
  bool CountWidthsStep(std::size_t bytes);
  // How much of the text the widths cover, in bytes (Length() once all are known).
  std::size_t WidthsCountedBytes() const;

  // ---- the code page ------------------------------------------------------------

  // How the bytes form characters (codepage.h): GBK, UTF-8 or raw bytes.
  // Until SetCodePage gives the memo one of its own (a loaded document's), it
  // follows the working code page of the thread that asks.
  int CodePage() const { return codePage_ != 0 ? codePage_ : WorkingCodePage(); }
  // Reads the same bytes in another code page: the kept widths are dropped,
  // the selection moves back to character starts, and the views start over
  // (OnTextChanging and OnTextChanged with a whole change); the text, the
  // undo memory and OnChange are left alone. Other values are ignored.
  void SetCodePage(int codePage);

  // ---- for views --------------------------------------------------------------

  // The bytes, for reading. An edit made through the buffer itself bypasses
  // the memo (no undo, no notification, kept widths not marked): make
  // changes through the memo.
  const TextBuffer& Buffer() const { return buffer_; }
  TextBuffer& Buffer() { return buffer_; }

  // The selection as anchor and caret (the caret may stand before the
  // anchor after a backwards selection by the user); SelStart/SelLength
  // above are min/abs of these.
  std::size_t Anchor() const { return anchor_; }
  std::size_t Caret() const { return caret_; }
  // Sets both, each clamped and moved back to a character start. Raises
  // OnSelectionChanged, never OnChange.
  void SetSelection(std::size_t anchor, std::size_t caret);

  // The start of the character before / after pos (CR LF is one step);
  // word moves as a plain edit does them (ASCII letters, digits and '_', and
  // runs of other non-blank characters, are words).
  std::size_t PrevCharStart(std::size_t pos) const;
  std::size_t NextCharStart(std::size_t pos) const;
  std::size_t PrevWordStart(std::size_t pos) const;
  std::size_t NextWordStart(std::size_t pos) const;
  // The largest character start <= pos.
  std::size_t CharStartAtOrBefore(std::size_t pos) const;

  // The user's edits, as typing and the edit keys make them: each is one
  // undo step (typing consecutive characters may merge into one step) and
  // refused when ReadOnly(). Text is bytes of the memo's code page; breaks are normalised.
  void UserInsert(std::string_view text);  // replaces the selection
  void UserBackspace();                     // deletes the selection, or the character before the caret
  void UserDelete();                        // deletes the selection, or the character after the caret
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // Called when a user's edit meets a read-only memo and is refused: the
  // three above call it, and a view calls ReportRefusedEdit for the edits it
  // refuses itself (cut, paste, undo, an input method's text), so that the
  // window can say why nothing happened.
  std::function<void()> OnEditRefused;
  void ReportRefusedEdit() const {
    if (OnEditRefused) OnEditRefused();
  }

  // Called before each change of the text, when set, with the bytes about to
  // be replaced ([start, start + removed) of the text before the change): a
  // view that must tell what was removed (accessibility, the X11 primary
  // selection) reads them here. Costs nothing when unset.
  std::function<void(std::size_t start, std::size_t removed)> OnTextChanging;
  // Called after each change of the text, before OnChange, with what changed.
  std::function<void(const TextChange&)> OnTextChanged;
  // Called when the caret or the anchor moved.
  std::function<void()> OnSelectionChanged;

 protected:
  // The clipboard: BufferMemo keeps a string, a view speaks to the system.
  // Text is in the memo's code page.
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string ClipboardText() = 0;

 private:
  struct UndoStep {
    std::size_t pos;
    std::string removed;
    std::size_t insertedLength;
    bool mergeable;  // typing: the next typed character may join it
    // A prepared change's step: the whole text before it, kept as it was
    // (`removed` stays empty), and how many of its bytes the change replaced.
    std::unique_ptr<TextBuffer> before;
    std::size_t removedLength;
  };
  // The first count of the widths while it goes in steps.
  struct WidthCount;
  // Empties the undo memory; the long texts its steps keep are freed off
  // this thread.
  void ClearUndoSteps();

  // Every change goes through here: replaces [start, start + length) (character
  // starts) by text (already normalised), records the undo step if undoable
  // (else clears the undo memory; mergeable: typing that a next typed
  // character may join), puts the caret after the new text, notifies. A
  // replacement by the same bytes only moves the caret and returns false.
  bool Change(std::size_t start, std::size_t length, std::string_view text, bool undoable,
              bool mergeable = false);
  // Notifies the views and OnChange of a change made (and brings the kept
  // widths along).
  void Changed(const TextChange& change);
  void ForgetWidths();
  // The kept widths after a change that is not a whole assignment: the lines
  // it replaced give way to as many placeholders as it made, which are
  // marked for counting at the next read.
  void SpliceWidths(const TextChange& change);
  // Makes the kept widths current: counts them all when none are kept, else
  // only the marked lines.
  void CountWidths() const;
  // While no widths are kept: counts up to `bytes` more of the first count
  // (started when none is under way); true when all widths are then kept.
  bool StepWidthCount(std::size_t bytes) const;
  // Keeps `widths` (one per buffer line) as the widths of the text.
  void KeepWidths(std::vector<int>&& widths) const;
  // A change before the point the first count has reached: the count goes
  // back to the line the change touched.
  void RewindWidthCount(const TextChange& change);
  // Appends the widths of buffer lines [first, last] (an empty last line
  // counts 0) to out.
  void CountLineWidths(std::size_t first, std::size_t last, std::vector<int>& out) const;
  // position clamped to the text and moved back to a character start, never
  // between CR and LF.
  std::size_t Snap(TextPos position) const;
  std::size_t SelMin() const { return anchor_ < caret_ ? anchor_ : caret_; }
  std::size_t SelMax() const { return anchor_ < caret_ ? caret_ : anchor_; }
  // The end of line `line` (0 <= line <= CountLF()), before its CR LF.
  std::size_t LineEndOf(std::size_t line) const;
  // The contract's line count.
  std::size_t ContractLineCount() const;

  TextBuffer buffer_;
  // The widths counted, one per buffer line (CountLF() + 1 of them: an empty
  // last line, which the line list leaves out, is kept as 0), held across
  // changes (the status refresh asks for them every second, and an edit
  // touches a few lines): 16 bits a line while every width fits, else 32.
  // Lines [dirtyFirst_, dirtyLast_] hold placeholders while widthsDirty_.
  mutable std::vector<std::uint16_t> widths16_;
  mutable std::vector<int> widths32_;
  mutable bool widthsKnown_ = false;
  mutable bool widthsWide_ = false;
  mutable bool widthsDirty_ = false;
  mutable std::size_t dirtyFirst_ = 0;
  mutable std::size_t dirtyLast_ = 0;
  // Bytes of kept widths moved by changes of the line count since the widths
  // were last current; past a bound set by the text's length the widths are
  // dropped, so that a command adding or removing lines one by one all over a
  // long document never costs more than counting it again.
  mutable std::size_t spliceWork_ = 0;
  int codePage_ = 0;  // 0: the working code page
  mutable std::unique_ptr<WidthCount> widthCount_;  // the first count, while it goes in steps
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
  std::vector<UndoStep> undo_;
  bool readOnly_ = false;
};

}  // namespace tessaline
