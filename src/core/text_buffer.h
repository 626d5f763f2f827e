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
// Cost: Replace is O(length of the edit + distance the gap moves) plus
// O(number of line starts after the edit) for the index, which holds starts
// relative to a movable split point so that edits near the same place (typing,
// a walk over the lines) cost O(1) amortised in the index as well.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(std::string text);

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

  // Replaces bytes [start, start + length) by text. start and length are
  // clamped to the buffer.
  void Replace(std::size_t start, std::size_t length, std::string_view text);
  // Replaces everything (one allocation; the index is rebuilt in one pass).
  void Assign(std::string text);

  // Lines as described above.
  std::size_t LineCountWithLast() const;             // CountLF() + 1
  std::size_t LineStart(std::size_t line) const;     // line <= CountLF(); else Length()
  std::size_t LineOfPosition(std::size_t pos) const; // the line holding pos (pos == Length(): the last)

 private:
  std::vector<char> data_;     // [0, gapStart_) text, [gapStart_, gapEnd_) gap, [gapEnd_, size) text
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
  // Line starts after the first (line 0 starts at 0): starts_[k] is the start
  // of line k + 1. Entries at k >= split_ are stored less delta_ (the shift of
  // the edits not yet applied to them).
  mutable std::vector<std::size_t> starts_;
  mutable std::size_t split_ = 0;
  mutable std::ptrdiff_t delta_ = 0;
};

}  // namespace tessaline
