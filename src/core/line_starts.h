// LineStarts: the positions where a text's lines start (after each LF byte),
// in order, kept up to date by edits without rescanning the text. Positions
// are 64-bit; the index keeps them in 32 bits each.
//
// The starts are held in chunks of up to kChunk of them: a chunk holds a
// 64-bit base and each start as a 32-bit offset from it (a chunk never spans
// 4 GiB or more; a line that long begins a chunk of its own). An edit
// rewrites only the chunks it touches; the chunks after it move by the
// edit's change of length and of line count, which a shift kept for all of
// them applies lazily: the chunks before a split point hold their true base
// and first index, those after it hold them less the shift, so that edits
// near one another (typing, a walk over the lines) cost O(1) in the chunks
// and O(kChunk) within one. Typing inside a line moves the starts after it in
// place, without an allocation.
//
// The index is separate from the bytes (text_buffer.h holds both), so that
// its 64-bit arithmetic is tested on documents of many gigabytes described by
// their line starts alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaline {

class LineStarts {
 public:
  static constexpr std::size_t kChunk = 4096;

  LineStarts() = default;
  // The starts of the lines of `text` that follow its LF bytes, the text
  // standing at position 0.
  explicit LineStarts(std::string_view text);

  // The number of starts (of LF bytes).
  std::size_t Count() const { return count_; }
  // Start k (0 <= k < Count()): the position after the k-th LF.
  std::uint64_t At(std::size_t k) const;
  // The number of starts <= pos.
  std::size_t CountAtOrBefore(std::uint64_t pos) const;

  // The text's bytes [start, start + removed) were replaced by `inserted`:
  // the starts in (start, start + removed] go, the starts after them move
  // by inserted.size() - removed, and the starts of the LF bytes of
  // `inserted` come in. Strongly exception-safe: when an allocation fails,
  // nothing has changed.
  void Replace(std::uint64_t start, std::uint64_t removed, std::string_view inserted);
  // The same with the new starts given instead of a text: `added` holds
  // ascending positions in (start, start + insertedLength]. For tests of
  // documents too large to hold.
  void Replace(std::uint64_t start, std::uint64_t removed, std::uint64_t insertedLength,
               const std::vector<std::uint64_t>& added);

  // Appends a start after the last one (an index made while its text is
  // written, by a load); PopBack takes the last one away again.
  void PushBack(std::uint64_t start);
  void PopBack();

  // The bytes the index takes.
  std::size_t MemoryBytes() const;

 private:
  struct Chunk {
    std::uint64_t base = 0;   // true value, or less delta_ after the split
    std::uint64_t first = 0;  // index of its first start; true, or less countDelta_ after the split
    std::vector<std::uint32_t> offsets;  // ascending; offsets[0] == 0
  };
  std::uint64_t BaseOf(std::size_t c) const { return c < split_ ? chunks_[c].base : chunks_[c].base + delta_; }
  std::uint64_t FirstOf(std::size_t c) const {
    return c < split_ ? chunks_[c].first : chunks_[c].first + countDelta_;
  }
  // The chunk holding start k.
  std::size_t ChunkOfIndex(std::size_t k) const;
  // The first chunk whose base is > pos (chunks_.size() when none).
  std::size_t ChunkAfter(std::uint64_t pos) const;
  void MoveSplit(std::size_t c);
  // Appends the chunks of the ascending starts `values`, the first of them
  // having index `first`.
  static void Chunked(const std::vector<std::uint64_t>& values, std::uint64_t first, std::vector<Chunk>& out);
  void ReplaceChunks(std::uint64_t start, std::uint64_t removed, std::int64_t delta,
                     const std::vector<std::uint64_t>& added);

  std::vector<Chunk> chunks_;
  std::size_t count_ = 0;
  std::size_t split_ = 0;        // chunks [0, split_) hold true values
  std::uint64_t delta_ = 0;      // added to the bases after the split (modulo 2^64)
  std::uint64_t countDelta_ = 0;  // added to the first indexes after the split (modulo 2^64)
};

}  // namespace tessaline
