// Utf16Index: byte positions of a TextBuffer (in its memo's code page) <-> offsets
// in UTF-16 units of the same text, as accessibility interfaces count them,
// without converting the document.
//
// The index holds checkpoints (byte position, UTF-16 offset) at character
// starts about every kSpacing bytes, built lazily as far as a query needs; a
// query walks at most one checkpoint's span. An edit keeps the checkpoints
// before it, and moves the ones after it by the edit's byte and UTF-16
// difference, found by scanning only the new bytes up to the next checkpoint;
// so typing anywhere in a 64 MB document costs a few KB of scanning plus a
// shift of about 8,000 entries. The total length is known once the index
// reaches the end, and kept across edits.
//
// Knows bytes and the code page only (core/codepage.h); nothing of Qt.
#pragma once

#include <cstddef>
#include <vector>

namespace tessaline {

class DocumentMemo;
class TextBuffer;

class Utf16Index {
 public:
  static constexpr std::size_t kSpacing = 8192;

  // The text of a memo, read in its code page (a change of code page is a
  // whole change: Reset).
  explicit Utf16Index(const DocumentMemo& memo);
  // A buffer read in the working code page.
  explicit Utf16Index(const TextBuffer& buffer) : buffer_(buffer) {}

  // UTF-16 offset of byte position pos (clamped to the text; a position
  // inside a character counts from that character's start).
  std::size_t OffsetOf(std::size_t pos);
  // The byte position of the character that holds UTF-16 offset `offset`
  // (its start; the end of the text for offsets at or past the end). An
  // offset between the two units of a surrogate pair gives the pair's start.
  std::size_t PositionOf(std::size_t offset);
  // Like PositionOf, but an offset inside a character gives the next
  // character's start (for the end of a range).
  std::size_t PositionAtOrAfter(std::size_t offset);
  // The text's length in UTF-16 units.
  std::size_t Length();

  // Changes: [start, start + removed) of the old text became `inserted`
  // bytes. Called after the buffer changed. Changed keeps the checkpoints
  // after the edit (moved); Forget drops them, in O(1), for edits that come
  // while nobody asks (a command writing every line would otherwise move the
  // whole table once per line): they are built again when next asked for.
  void Changed(std::size_t start, std::size_t removed, std::size_t inserted);
  void Forget(std::size_t start);
  // Everything may have changed.
  void Reset();

 private:
  struct Checkpoint {
    std::size_t pos;
    std::size_t offset;
  };
  // Extends the checkpoints by one span; false at the end of the text.
  bool Extend();
  // The index of the last checkpoint at or before pos, extending as needed.
  std::size_t CheckpointAtOrBefore(std::size_t pos);
  // The index of the last checkpoint at or before UTF-16 offset `offset`.
  std::size_t CheckpointAtOrBeforeOffset(std::size_t offset);
  // UTF-16 units of the characters in [from, to) (from a character start).
  std::size_t UnitsBetween(std::size_t from, std::size_t to) const;
  // The first character start at or after target, walking from the character start `from`.
  std::size_t WalkTo(std::size_t from, std::size_t target) const;

  int CodePage() const;

  const TextBuffer& buffer_;
  const DocumentMemo* memo_ = nullptr;
  std::vector<Checkpoint> checkpoints_{{0, 0}};
  bool complete_ = false;      // the checkpoints reach the last span of the text
  std::size_t length_ = 0;     // valid when complete_
};

}  // namespace tessaline
