// The edit-control contract: what the program's commands rely on of a memo.
//
// Positions and lengths count bytes of the memo's code page, from 0, in 64
// bits (TextPos); line numbers are 64-bit as well. Line
// breaks are CR LF: text that enters the memo (assignment, replacement,
// paste, typing) has every LF that stands alone turned into CR LF, so the
// line list and the text always agree. A CR that no LF follows is no break
// but a character of its line (a file's lone CR comes back as it was); the
// Enter key types CR LF. A position is clamped to the text
// and moved back to the start of the character it falls in (never between
// the bytes of a double-byte character, nor between CR and LF).
//
// Two kinds of change: an undoable replacement (ReplaceSel with undoable =
// true, and the memo's own cut, paste and delete) is one undo step; an
// outright change (SetText, SetLine, SetSelText, ReplaceSel with undoable =
// false) records nothing and empties the undo memory. Assigning a text equal
// to the current one changes nothing, the undo memory included. Every change
// of the text calls OnChange once.
//
// BufferMemo (buffer_memo.h) holds a memo in memory; TMemo (src/platform)
// is the window's memo. Both pass the same contract suite.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// A position or a length in a document's text, in bytes: 64 bits, so that
// documents of any size the machine can hold are addressed.
using TextPos = std::int64_t;

// True when every LF of s belongs to a CR LF pair (a lone CR is a character).
bool HasOnlyCrLfBreaks(std::string_view s);
// s with every LF that stands alone turned into CR LF (the form in which
// text enters a memo); a CR without an LF stays as it is.
std::string NormalizeLineBreaks(std::string_view s);

class Memo {
 public:
  virtual ~Memo() = default;

  // The whole text, exactly as held (the last line ends with CR LF only when the text does).
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;

  // The line list: no empty last line after a final break; an empty memo has
  // no line. Line(i) is line i without its break ("" when i is out of range).
  // SetLine(i, s) replaces line i (an outright change; out of range: nothing).
  virtual TextPos LineCount() const = 0;
  virtual std::string Line(TextPos index) const = 0;
  virtual void SetLine(TextPos index, const std::string& line) = 0;

  // The selection. SetSelStart moves the caret there and selects nothing;
  // SetSelLength then selects that many bytes from the start.
  virtual TextPos SelStart() const = 0;
  virtual void SetSelStart(TextPos position) = 0;
  virtual TextPos SelLength() const = 0;
  virtual void SetSelLength(TextPos length) = 0;
  virtual std::string SelText() const = 0;
  virtual void SetSelText(const std::string& text) = 0;  // outright; caret after the new text
  virtual void SelectAll() = 0;

  // The edit-control request: replaces the selection, or inserts at the
  // caret; afterwards the caret stands after the inserted text, nothing selected.
  virtual void ReplaceSel(const std::string& text, bool undoable) = 0;
  // The line that holds position p / the position of line l's first
  // character (-1 when l is past the last line; l == LineCount() of a text
  // ending in a break gives the text's length).
  virtual TextPos LineFromChar(TextPos position) const = 0;
  virtual TextPos LineIndex(TextPos line) const = 0;

  // The caret (the selection's end), both from 0; the column counts bytes of the line.
  virtual TextPos CaretLine() const = 0;
  virtual TextPos CaretColumn() const = 0;

  // The memo's own operations. Cut, paste and delete are undoable and do
  // nothing when there is nothing to act on; copy with nothing selected
  // leaves the clipboard as it was.
  virtual void Undo() = 0;
  virtual bool CanUndo() const = 0;
  // Empties the undo memory and leaves the text as it is (the edit control's
  // own request; a command that rewrote lines without changing them uses it).
  virtual void ClearUndo() = 0;
  virtual void CutToClipboard() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
  virtual void ClearSelection() = 0;

  // ---- whole-document commands ----
  // Calls read(text) with the whole text as one contiguous view: the memo's
  // own bytes where it holds its text itself (no copy), else a copy of
  // Text(). The view is valid during the call only, and nothing may change
  // the text meanwhile (a command that lets messages run holds the document).
  virtual void ReadText(const std::function<void(std::string_view text)>& read);
  // Calls each(line, hasBreak) for every line of the line list, in order,
  // with the line as a view without its break (valid during that call) and
  // whether a break follows it (false only for a last line without one).
  void ForEachLine(const std::function<void(std::string_view line, bool hasBreak)>& each);
  // The whole text replaced by `text`, handed over: undoable = false is
  // SetText(text), an outright change; undoable = true is SelectAll() and
  // ReplaceSel(text, true), one undo step. A memo that holds its text itself
  // takes the string as its bytes without copying it, and its undo step
  // keeps the old text the same way. `text` is left unspecified.
  virtual void AssignText(std::string&& text, bool undoable);

  // Bulk reads that long documents need; the defaults go through the line list.
  // True when the text holds nothing but bytes of code 0..32.
  virtual bool IsBlank() const;
  // All lines at once, in order.
  virtual std::vector<std::string> Lines() const;
  // The width of every line in columns (UTF-16 units), in order.
  virtual std::vector<int> LineWidths() const;
  // The widest line's width in columns (0 for an empty memo): the largest of
  // LineWidths(), for a caller that needs no more than that.
  virtual int MaxLineWidth() const;

  // Called once for every change of the text.
  std::function<void()> OnChange;
};

}  // namespace tessaline
