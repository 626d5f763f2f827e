#include "core/line_starts.h"

#include <algorithm>
#include <iterator>

#include "core/line_feeds.h"

namespace tessaline {

namespace {

constexpr std::uint64_t kSpan = std::uint64_t{1} << 32;  // a chunk's offsets stay below this

}  // namespace

LineStarts::LineStarts(std::string_view text) {
  // One pass: the chunks are made as the LF bytes come (each for a full
  // chunk's starts; the last one's spare room is a few kilobytes at most).
  chunks_.reserve(text.size() / (kChunk * 64) + 1);
  ForEachLineStart(text, 0, [this](std::uint64_t start) {
    if (chunks_.empty() || chunks_.back().offsets.size() == kChunk || start - chunks_.back().base >= kSpan) {
      Chunk chunk;
      chunk.base = start;
      chunk.first = count_;
      chunk.offsets.reserve(kChunk);
      chunks_.push_back(std::move(chunk));
    }
    chunks_.back().offsets.push_back(static_cast<std::uint32_t>(start - chunks_.back().base));
    ++count_;
  });
  split_ = chunks_.size();
}

std::size_t LineStarts::ChunkOfIndex(std::size_t k) const {
  // The last chunk whose first index is <= k.
  std::size_t low = 0;
  std::size_t high = chunks_.size();
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    if (FirstOf(mid) <= k) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

std::size_t LineStarts::ChunkAfter(std::uint64_t pos) const {
  std::size_t low = 0;
  std::size_t high = chunks_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (BaseOf(mid) <= pos) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

std::uint64_t LineStarts::At(std::size_t k) const {
  const std::size_t c = ChunkOfIndex(k);
  return BaseOf(c) + chunks_[c].offsets[k - FirstOf(c)];
}

std::size_t LineStarts::CountAtOrBefore(std::uint64_t pos) const {
  const std::size_t after = ChunkAfter(pos);
  if (after == 0) return 0;
  const std::size_t c = after - 1;
  const std::uint64_t within = pos - BaseOf(c);
  const std::vector<std::uint32_t>& offsets = chunks_[c].offsets;
  const std::size_t n =
      within >= kSpan ? offsets.size()
                      : static_cast<std::size_t>(std::upper_bound(offsets.begin(), offsets.end(),
                                                                  static_cast<std::uint32_t>(within)) -
                                                 offsets.begin());
  return static_cast<std::size_t>(FirstOf(c)) + n;
}

void LineStarts::MoveSplit(std::size_t c) {
  // Unsigned arithmetic wraps, so each conversion is exact modulo 2^64.
  for (; split_ < c; ++split_) {
    chunks_[split_].base += delta_;
    chunks_[split_].first += countDelta_;
  }
  while (split_ > c) {
    --split_;
    chunks_[split_].base -= delta_;
    chunks_[split_].first -= countDelta_;
  }
}

void LineStarts::Chunked(const std::vector<std::uint64_t>& values, std::uint64_t first, std::vector<Chunk>& out) {
  std::size_t i = 0;
  while (i < values.size()) {
    Chunk chunk;
    chunk.base = values[i];
    chunk.first = first + i;
    // The chunks of a rewrite are made at their size: up to kChunk starts,
    // fewer where the next one lies 4 GiB or more from the chunk's base.
    std::size_t end = std::min(values.size(), i + kChunk);
    if (values[end - 1] - chunk.base >= kSpan) {
      end = static_cast<std::size_t>(
          std::lower_bound(values.begin() + static_cast<std::ptrdiff_t>(i), values.begin() + static_cast<std::ptrdiff_t>(end),
                           chunk.base + kSpan) -
          values.begin());
    }
    chunk.offsets.reserve(end - i);
    for (; i < end; ++i) chunk.offsets.push_back(static_cast<std::uint32_t>(values[i] - chunk.base));
    out.push_back(std::move(chunk));
  }
}

void LineStarts::Replace(std::uint64_t start, std::uint64_t removed, std::string_view inserted) {
  std::vector<std::uint64_t> added;
  if (const std::size_t feeds = CountLineFeeds(inserted); feeds > 0) {
    added.reserve(feeds);
    ForEachLineStart(inserted, start, [&added](std::uint64_t lineStart) { added.push_back(lineStart); });
  }
  Replace(start, removed, inserted.size(), added);
}

void LineStarts::Replace(std::uint64_t start, std::uint64_t removed, std::uint64_t insertedLength,
                         const std::vector<std::uint64_t>& added) {
  const auto delta = static_cast<std::int64_t>(insertedLength - removed);
  const std::size_t k = CountAtOrBefore(start);
  const std::size_t kEnd = CountAtOrBefore(start + removed);
  if (added.empty() && kEnd == k) {
    // No break comes or goes: the starts after the edit move, in place.
    if (k == count_ || delta == 0) return;
    const std::size_t c = ChunkOfIndex(k);
    const auto i = static_cast<std::size_t>(k - FirstOf(c));
    std::vector<std::uint32_t>& offsets = chunks_[c].offsets;
    if (i == 0) {
      MoveSplit(c);
      delta_ += static_cast<std::uint64_t>(delta);
      return;
    }
    if (delta < 0 || offsets.back() + static_cast<std::uint64_t>(delta) < kSpan) {
      MoveSplit(c + 1);
      for (std::size_t j = i; j < offsets.size(); ++j) offsets[j] += static_cast<std::uint32_t>(delta);
      delta_ += static_cast<std::uint64_t>(delta);
      return;
    }
  }
  ReplaceChunks(start, removed, delta, added);
}

void LineStarts::ReplaceChunks(std::uint64_t start, std::uint64_t removed, std::int64_t delta,
                               const std::vector<std::uint64_t>& added) {
  const std::size_t k = CountAtOrBefore(start);              // the first start that goes or moves
  const std::size_t kEnd = CountAtOrBefore(start + removed);  // the first start that moves
  // The chunks rewritten: from the one holding the last start before the
  // edit (so that breaks added at the end join it) to the one holding the
  // first start after it, and the next one too while they are small.
  std::size_t first = 0;
  std::size_t last = 0;  // one past the rewritten chunks
  std::vector<std::uint64_t> values;
  if (count_ > 0) {
    first = ChunkOfIndex(k > 0 ? k - 1 : 0);
    last = ChunkOfIndex(kEnd < count_ ? kEnd : count_ - 1) + 1;
    const std::uint64_t firstIndex = FirstOf(first);
    const std::uint64_t lastEnd = last < chunks_.size() ? FirstOf(last) : count_;
    std::size_t kept = static_cast<std::size_t>((k - firstIndex) + (lastEnd - kEnd));
    while (last < chunks_.size() && kept + added.size() < kChunk / 2 &&
           kept + added.size() + chunks_[last].offsets.size() <= kChunk) {
      kept += chunks_[last].offsets.size();
      ++last;
    }
    values.reserve(kept + added.size());
    // The starts before the edit, the new ones, the starts after it moved.
    std::size_t index = static_cast<std::size_t>(firstIndex);
    bool addedIn = false;
    for (std::size_t c = first; c < last; ++c) {
      const std::uint64_t base = BaseOf(c);
      for (const std::uint32_t offset : chunks_[c].offsets) {
        if (index >= k && !addedIn) {
          values.insert(values.end(), added.begin(), added.end());
          addedIn = true;
        }
        if (index < k) {
          values.push_back(base + offset);
        } else if (index >= kEnd) {
          values.push_back(base + offset + static_cast<std::uint64_t>(delta));
        }
        ++index;
      }
    }
    if (!addedIn) values.insert(values.end(), added.begin(), added.end());
  } else {
    values = added;
  }
  std::vector<Chunk> rewritten;
  rewritten.reserve(values.size() / kChunk + 2);
  Chunked(values, first < chunks_.size() ? FirstOf(first) : 0, rewritten);
  if (rewritten.size() > last - first) chunks_.reserve(chunks_.size() + rewritten.size() - (last - first));

  // Nothing below allocates.
  MoveSplit(last);
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first), chunks_.begin() + static_cast<std::ptrdiff_t>(last));
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(rewritten.begin()),
                 std::make_move_iterator(rewritten.end()));
  split_ = first + rewritten.size();
  delta_ += static_cast<std::uint64_t>(delta);
  countDelta_ += static_cast<std::uint64_t>(added.size()) - static_cast<std::uint64_t>(kEnd - k);
  count_ = count_ + added.size() - (kEnd - k);
  if (chunks_.empty()) {
    split_ = 0;
    delta_ = 0;
    countDelta_ = 0;
  }
}

void LineStarts::PushBack(std::uint64_t start) {
  MoveSplit(chunks_.size());
  if (chunks_.empty() || chunks_.back().offsets.size() == kChunk || start - chunks_.back().base >= kSpan) {
    Chunk chunk;
    chunk.base = start;
    chunk.first = count_;
    chunk.offsets.reserve(kChunk);
    chunks_.push_back(std::move(chunk));
    split_ = chunks_.size();
  }
  chunks_.back().offsets.push_back(static_cast<std::uint32_t>(start - chunks_.back().base));
  ++count_;
}

void LineStarts::PopBack() {
  if (count_ == 0) return;
  MoveSplit(chunks_.size());
  chunks_.back().offsets.pop_back();
  if (chunks_.back().offsets.empty()) {
    chunks_.pop_back();
    split_ = chunks_.size();
  }
  --count_;
}

std::size_t LineStarts::MemoryBytes() const {
  std::size_t bytes = chunks_.capacity() * sizeof(Chunk);
  for (const Chunk& chunk : chunks_) bytes += chunk.offsets.capacity() * sizeof(std::uint32_t);
  return bytes;
}

}  // namespace tessaline
