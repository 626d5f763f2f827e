// TextBuffer: the bytes of a document in a gap buffer, with an index of its
// line starts that every edit keeps up to date without rescanning the
// document.
//
// The buffer knows bytes and LF only: a line ends after each LF byte (the
// memo holds CR LF; the CR stays part of the line's bytes here). Line i runs
// from LineStart(i) to LineStart(i + 1) (or to Length() for the last line),
// its LF included. There are always CountLF() + 1 lines, the last one
// possibly empty; the memo contract's "no empty last line" is the caller's
// view of that.
//
// Positions are 64-bit: a buffer holds whatever the machine can hold. The
// index (line_starts.h) keeps a start in 32 bits, relative to the base of
// its chunk of lines.
//
// Cost: Replace is O(length of the edit + distance the gap moves) plus, for
// the index, O(log lines) and, where breaks come or go, the rewrite of a
// chunk of a few thousand starts; edits near the same place (typing, a walk
// over the lines in order) cost O(1) amortised in the chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_starts.h"

namespace tessaline {

class TextBuffer {
 public:
  // The longest text a buffer holds: beyond any memory, so that positions,
  // their sums and the memo's signed 64-bit positions never overflow; an edit
  // or an assignment beyond it throws std::length_error and changes nothing.
  static constexpr std::size_t kMaxLength = static_cast<std::size_t>(PTRDIFF_MAX / 4);

  TextBuffer() = default;
  explicit TextBuffer(std::string_view text);
  TextBuffer(const TextBuffer& other);
  TextBuffer& operator=(const TextBuffer& other);
  TextBuffer(TextBuffer&&) noexcept = default;
  TextBuffer& operator=(TextBuffer&&) noexcept = default;

  // The gap a buffer of `length` bytes keeps after growing or taking a text:
  // enough that typing and small edits do not reallocate, small enough that
  // the buffer at rest stays within a few percent of the text. A command that
  // builds a new text for the buffer reserves this much beyond it, so that
  // the buffer takes the string as it is.
  static std::size_t SpareGap(std::size_t length);

  std::size_t Length() const;
  char At(std::size_t pos) const;                   // pos < Length()
  // Bytes [start, start + length) clamped to the buffer, copied.
  std::string Substr(std::size_t start, std::size_t length) const;
  std::string Text() const { return Substr(0, Length()); }
  // Bytes [start, start + length) as one contiguous view. Moves the gap out
  // of the range if needed (so it is not const); valid until the next edit.
  std::string_view View(std::size_t start, std::size_t length);
  // The two contiguous parts of the whole buffer (before and after the gap),
  // for scans that must not move the gap.
  std::string_view Part1() const;
  std::string_view Part2() const;
  // The whole text as one view: the gap is moved to the end (a move of the
  // bytes after it, nothing when it stands there already). Valid until the
  // next edit; View() and the parts never move the gap while it stands at
  // the end, so reading the buffer meanwhile keeps it valid.
  std::string_view Contiguous();

  // True when bytes [start, start + length) (clamped) equal text.
  bool Equals(std::size_t start, std::size_t length, std::string_view text) const;
  bool Equals(std::string_view text) const { return Equals(0, Length(), text); }

  // Replaces bytes [start, start + length) by text. start and length are
  // clamped to the buffer. text may be a view into this buffer. Strongly
  // exception-safe: when an allocation fails, nothing has changed.
  void Replace(std::size_t start, std::size_t length, std::string_view text);
  // Replaces everything (one allocation of the text and a gap; the index is
  // rebuilt in the same pass). The gap stands at the end.
  void Assign(std::string_view text);
  // Replaces everything by `text`, taking the string itself as the buffer's
  // bytes (its spare capacity becomes the gap, at the end), and gives the old
  // text back as a string, also without copying it. Strongly exception-safe:
  // when the index of the new text cannot be made, nothing has changed and
  // `text` is left as it was.
  std::string Exchange(std::string&& text);
  // The same with the index of the text's lines made already (a load makes
  // it on its way): `starts` must be LineStarts(text).
  std::string Exchange(std::string&& text, LineStarts&& starts);
  // The bytes the buffer holds beyond the text (gap) and the index (for
  // the memory figures of benchmarks).
  std::size_t CapacityBytes() const;

  // Lines as described above.
  std::size_t CountLF() const { return starts_.Count(); }
  std::size_t LineCountWithLast() const { return starts_.Count() + 1; }
  std::size_t LineStart(std::size_t line) const;     // line <= CountLF(); else Length()
  std::size_t LineOfPosition(std::size_t pos) const; // the line holding pos (pos == Length(): the last)

 private:
  std::size_t GapLength() const { return gapEnd_ - gapStart_; }
  void MoveGap(std::size_t pos);
  // Makes the gap at least `need` bytes long (may reallocate; text unchanged).
  void ReserveGap(std::size_t need);
  // [0, gapStart_) text, [gapStart_, gapEnd_) gap, [gapEnd_, capacity_) text;
  // data_.size() == capacity_. A string, so that a text built elsewhere is
  // taken over without a copy and the old one handed back the same way.
  std::string data_;
  std::size_t capacity_ = 0;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
  // Line starts after the first (line 0 starts at 0).
  LineStarts starts_;
};

}  // namespace tessaline
