// The document load in one walk: the file is read a piece at a time, and
// each piece, while it is in the cache, is checked (the binary test on the
// first 64 KB, the UTF-8 validity and whether any byte is not ASCII, which
// decide the encoding), has its line breaks made the memo's (a lone CR
// dropped, a lone LF made CR LF) and is written once into the memo's text,
// the line index growing with it. The memo takes that string and that index
// as they are. Only a file in another encoding than the system code page's
// is converted afterwards (its text must be held in both forms once), and
// the two cases whose order of steps could matter, UTF-16 and a converted
// file from which a lone CR was dropped (dropping it can bring two bytes
// together into one character), take the steps one after the other.
//
// The document is the same as those steps give (file_encoding.h,
// textfile.h): ReadWholeFile, LooksBinary, DecodeFileBytes and
// TextFileLinesToMemoText.
#include "core/file_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/byte_scan.h"
#include "core/line_feeds.h"
#include "core/os.h"
#include "core/text_buffer.h"
#include "core/textfile.h"

namespace tessaline {

namespace {

constexpr std::size_t kReadPiece = std::size_t{1} << 20;
constexpr unsigned char kEndOfFile = 26;  // Ctrl+Z, the end-of-file marker of old editors

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) os::Close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The runtime's error for a file that does not open, as ReadWholeFile gives
// it: a missing file in a missing folder is an invalid name.
std::string FolderOf(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  if (folder.empty()) return ".";
  return folder;
}

[[noreturn]] void CannotOpen(const std::string& path, int err) {
  if (err == ENOENT) {
    const std::string folder = FolderOf(path);
    os::FileStatus st;
    if (os::FileStatusAt(folder, st) != 0 || !st.isFolder) throw EInOutError(3);
  }
  throw EInOutError::FromErrno(err);
}

// The steps one after the other, for the cases whose order matters.
LoadedDocument LoadInSteps(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  if (LooksBinary(bytes)) throw EBinaryFile(path);  // UTF-16 with its mark is exempt
  const std::size_t size = bytes.size();
  try {
    DecodedFile decoded = DecodeFileBytes(std::move(bytes));
    if (decoded.outcome == DecodeOutcome::kCannotOpen) throw EUnconvertibleFile(path);
    LoadedDocument document;
    document.format = decoded.format;
    document.memoText = TextFileLinesToMemoText(decoded.text);
    return document;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(TooLargeForMemoryText(size));
  }
}

// UTF-8 validity (IsValidUtf8) of a text given in pieces; a sequence may
// run across two pieces.
class Utf8Validity {
 public:
  bool Valid() const { return valid_; }

  void Feed(std::string_view piece) {
    if (!valid_) return;
    std::size_t start = 0;
    if (carryLength_ > 0) {
      const std::size_t need = SequenceLength(carry_[0]);
      while (carryLength_ < need && start < piece.size()) carry_[carryLength_++] = piece[start++];
      if (carryLength_ < need) return;
      valid_ = IsValidUtf8(std::string_view(carry_, carryLength_));
      carryLength_ = 0;
      if (!valid_) return;
    }
    // A sequence begun in the last three bytes and not ended waits for the next piece.
    std::size_t end = piece.size();
    for (std::size_t k = 1; k <= 3 && k <= end - start; ++k) {
      const auto b = static_cast<unsigned char>(piece[end - k]);
      if ((b & 0xC0) == 0x80) continue;
      if (SequenceLength(static_cast<char>(b)) > k) end -= k;
      break;
    }
    valid_ = IsValidUtf8(piece.substr(start, end - start));
    for (std::size_t i = end; i < piece.size(); ++i) carry_[carryLength_++] = piece[i];
  }

  // The end of the text: a sequence left open is not valid.
  void Finish() {
    if (carryLength_ > 0) valid_ = false;
  }

 private:
  static std::size_t SequenceLength(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 1;
  }

  bool valid_ = true;
  char carry_[4] = {};
  std::size_t carryLength_ = 0;
};

// The walk over the file's bytes (after a mark): the memo's text and its
// index written, and what the format's decision needs noted.
class LoadWalk {
 public:
  LoadWalk(std::string& text, LineStarts& starts) : text_(text), starts_(starts) {}

  void Feed(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    if (pendingCr_ && n > 0) {
      pendingCr_ = false;
      if (p[0] == '\n') {
        Break(true);
        last_ = '\n';
        i = 1;
      } else {
        droppedCr_ = true;
      }
    }
    // p[run, i) is copied as it is and not yet appended: runs of blocks
    // without anything to change go into the text in one append each.
    std::size_t run = i;
    while (i < n) {
#if defined(__SSE2__)
      if (i >= 1 && i + 17 <= n) {
        const BlockKind kind = Block(p, i, text_.size() + (i - run));
        if (kind == BlockKind::kCopied) {
          i += 16;
          continue;
        }
        text_.append(reinterpret_cast<const char*>(p + run), i - run);
        if (kind == BlockKind::kLoneLineFeeds) {
          LoneLineFeedBlock(p, i);
          i += 16;
          run = i;
          continue;
        }
        const std::size_t stop = i + 16;
        while (i < stop) Step(p, n, i);
        run = i;
        continue;
      }
#endif
      text_.append(reinterpret_cast<const char*>(p + run), i - run);
      Step(p, n, i);
      run = i;
    }
    text_.append(reinterpret_cast<const char*>(p + run), i - run);
    raw_ += n;
  }

  void Finish() {
    if (pendingCr_) droppedCr_ = true;  // a CR at the very end is dropped
    pendingCr_ = false;
    // The end-of-file marker: the first byte 26 of the bytes 26, CR and LF
    // that close the file; it and what follows are not read.
    std::uint64_t partLength = raw_;
    unsigned char lastRead = last_;
    cut_ = text_.size();
    if (hasMarker_) {
      partLength = marker_;
      lastRead = beforeMarker_;
      cut_ = markerOut_;
      text_.resize(markerOut_);
      while (starts_.Count() > 0 && starts_.At(starts_.Count() - 1) > text_.size()) starts_.PopBack();
    }
    finalBreak_ = partLength == 0 || lastRead == '\n';
    // Every line is followed by CR LF, the last one too: bytes after the
    // last LF make a line, even when they were only CRs, which are dropped.
    if (!finalBreak_) {
      text_.push_back('\r');
      text_.push_back('\n');
      starts_.PushBack(text_.size());
    }
  }

  bool DroppedCr() const { return droppedCr_; }
  bool FinalBreak() const { return finalBreak_; }
  // CR LF unless every break before the marker is a lone LF (and there is one).
  LineBreaks Breaks() const {
    if (firstCrLf_ < cut_) return LineBreaks::kCrLf;
    return firstLoneLf_ < cut_ ? LineBreaks::kLf : LineBreaks::kCrLf;
  }
  std::uint64_t RawBytes() const { return raw_; }

 private:
  void Break(bool pair) {
    std::size_t& first = pair ? firstCrLf_ : firstLoneLf_;
    if (first == kNone) first = text_.size() + 1;  // where its LF stands
    text_.push_back('\r');
    text_.push_back('\n');
    starts_.PushBack(text_.size());
  }

  // The LF of a CR LF whose CR is in the text already.
  void PairEnd() {
    if (firstCrLf_ == kNone) firstCrLf_ = text_.size();
    text_.push_back('\n');
    starts_.PushBack(text_.size());
  }

  // A byte 26 at raw position `at`: the marker, if only bytes 26, CR and LF follow.
  void MaybeMarker(std::uint64_t at, std::size_t out, unsigned char before) {
    if (hasMarker_) return;
    hasMarker_ = true;
    marker_ = at;
    markerOut_ = out;
    beforeMarker_ = before;
  }

  // One character, or one CR LF, at p[i].
  void Step(const unsigned char* p, std::size_t n, std::size_t& i) {
    const unsigned char b = p[i];
    if (b == '\r') {
      if (i + 1 >= n) {
        pendingCr_ = true;  // the next piece tells
        ++i;
      } else if (p[i + 1] == '\n') {
        Break(true);
        last_ = '\n';
        i += 2;
        return;
      } else {
        droppedCr_ = true;
        ++i;
      }
      last_ = '\r';
      return;
    }
    if (b == '\n') {
      // Its CR went into the text with a block of bytes copied as they are.
      if (i > 0 && p[i - 1] == '\r') {
        PairEnd();
      } else {
        Break(false);
      }
    } else if (b == kEndOfFile) {
      MaybeMarker(raw_ + i, text_.size(), last_);
      text_.push_back(static_cast<char>(b));
    } else {
      hasMarker_ = false;
      text_.push_back(static_cast<char>(b));
    }
    last_ = b;
    ++i;
  }

#if defined(__SSE2__)
  enum class BlockKind { kCopied, kLoneLineFeeds, kBytewise };

  // Sixteen bytes at p[i] (1 <= i, i + 17 <= n), which would stand at `out`
  // in the text. kCopied: every CR in them is followed by LF and every LF
  // preceded by CR, so they go into the text as they are (the caller appends
  // them), their line starts and the marker noted here. kLoneLineFeeds: no
  // CR and no byte 26 among them, but LFs without a CR. kBytewise: the rest.
  BlockKind Block(const unsigned char* p, std::size_t i, std::size_t out) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lfs)));
    const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, crs)));
    const auto sub =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(static_cast<char>(kEndOfFile)))));
    if ((lf | cr) != 0) {
      const auto crBefore = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1)), crs)));
      const auto lfAfter = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), lfs)));
      if (lf != crBefore || cr != lfAfter) {
        return cr == 0 && sub == 0 ? BlockKind::kLoneLineFeeds : BlockKind::kBytewise;
      }
    }
    if (lf != 0) {
      if (firstCrLf_ == kNone) firstCrLf_ = out + static_cast<std::size_t>(__builtin_ctz(lf));
      for (unsigned m = lf; m != 0; m &= m - 1) starts_.PushBack(out + static_cast<std::size_t>(__builtin_ctz(m)) + 1);
    }
    // The marker: the first 26 after the last byte that is not 26, CR or LF.
    const unsigned other = ~(lf | cr | sub) & 0xFFFFu;
    unsigned candidates = sub;
    if (other != 0) {
      hasMarker_ = false;
      candidates &= ~((2u << (31 - __builtin_clz(other))) - 1);
    }
    if (candidates != 0 && !hasMarker_) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(candidates));
      MaybeMarker(raw_ + i + k, out + k, p[i + k - 1]);
    }
    last_ = p[i + 15];
    return BlockKind::kCopied;
  }

  // A block of kLoneLineFeeds: each LF made CR LF, but one whose CR ends the
  // block before (copied already).
  void LoneLineFeedBlock(const unsigned char* p, std::size_t i) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8('\n'))));
    std::size_t from = 0;
    for (unsigned m = lf; m != 0; m &= m - 1) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(m));
      text_.append(reinterpret_cast<const char*>(p + i + from), k - from);
      if (k == 0 && p[i - 1] == '\r') {
        PairEnd();  // its CR went with the bytes before
      } else {
        Break(false);
      }
      from = k + 1;
    }
    text_.append(reinterpret_cast<const char*>(p + i + from), 16 - from);
    if ((~lf & 0xFFFFu) != 0) hasMarker_ = false;  // a byte that is neither 26, CR nor LF
    last_ = p[i + 15];
  }
#endif

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::string& text_;
  LineStarts& starts_;
  std::uint64_t raw_ = 0;           // raw bytes of the pieces before the current one
  unsigned char last_ = 0;          // the last raw byte walked
  bool pendingCr_ = false;          // the last piece ended in a CR
  bool droppedCr_ = false;          // a lone CR was dropped
  bool hasMarker_ = false;          // an end-of-file marker so far ...
  std::uint64_t marker_ = 0;        // ... at this raw position
  std::size_t markerOut_ = 0;       // ... where it stands in the text
  unsigned char beforeMarker_ = 0;  // ... the raw byte before it
  std::size_t firstCrLf_ = kNone;   // text position of the first CR LF's LF
  std::size_t firstLoneLf_ = kNone;
  std::size_t cut_ = 0;
  bool finalBreak_ = true;
};

// Reads into `piece` (resized to what came) until `want` bytes or the end.
std::size_t ReadPiece(int fd, std::string& piece, std::size_t want) {
  piece.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const long long n = os::Read(fd, piece.data() + got, want - got);
    if (n < 0) throw EInOutError::FromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  piece.resize(got);
  return got;
}

std::size_t LoneLineFeeds(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) count += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
  return count;
}

}  // namespace

LoadedDocument LoadDocument(const std::string& path) {
  const int fd = os::OpenForReading(path);
  if (fd < 0) CannotOpen(path, errno);
  Descriptor file(fd);
  os::FileStatus st;
  if (const int err = os::FileStatusOf(fd, st); err != 0) throw EInOutError::FromErrno(err);
  if (st.isFolder) CannotOpen(path, EISDIR);
  const std::uint64_t size = st.size;  // 0: not known (a pipe, /proc)
  const std::uint64_t available = AvailableMemoryForLoad();
  // The text, its gap and a piece at least; refused before anything is read.
  if (size > 0 && size + TextBuffer::SpareGap(size) + kReadPiece > available) {
    throw EOutOfMemory(TooLargeForMemoryText(size));
  }

  try {
    std::string piece;
    piece.reserve(kReadPiece);
    // The first piece holds the first 64 KB at least: the binary test and the marks.
    ReadPiece(fd, piece, kReadPiece);
    if (piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF")) return LoadInSteps(path);
    if (LooksBinary(piece)) throw EBinaryFile(path);

    // The peak, from the first piece's lines: the text with a CR for every
    // lone LF, its gap, and four bytes of index a line.
    const double lines = piece.empty() ? 0.0 : static_cast<double>(std::count(piece.begin(), piece.end(), '\n')) /
                                                   static_cast<double>(piece.size());
    const double lone =
        piece.empty() ? 0.0 : static_cast<double>(LoneLineFeeds(piece)) / static_cast<double>(piece.size());
    const auto expected = static_cast<std::uint64_t>(static_cast<double>(std::max<std::uint64_t>(size, piece.size())) *
                                                     (1.0 + lone * 1.02 + lines * 4.0));
    if (expected + TextBuffer::SpareGap(expected) + kReadPiece > available) {
      throw EOutOfMemory(TooLargeForMemoryText(std::max<std::uint64_t>(size, piece.size())));
    }

    const Encoding system = SystemEncoding();
    LoadedDocument document;
    const bool bom = piece.starts_with("\xEF\xBB\xBF");
    // The text: the file's bytes with a CR for every lone LF, and the gap.
    const auto textSize = static_cast<std::size_t>(static_cast<double>(std::max<std::uint64_t>(size, piece.size())) *
                                                   (1.0 + lone * 1.02));
    std::string text;
    text.reserve(textSize + TextBuffer::SpareGap(textSize));
    os::PrepareForWriting(text.data(), textSize);  // written whole: its pages at once
    LineStarts starts;
    LoadWalk walk(text, starts);
    Utf8Validity utf8;
    bool nonAscii = false;
    std::size_t skip = bom ? 3 : 0;
    std::uint64_t read = 0;
    while (!piece.empty()) {
      read += piece.size();
      const std::string_view bytes = std::string_view(piece).substr(std::min(skip, piece.size()));
      skip = 0;
      if (!nonAscii) nonAscii = !AllAscii(bytes);
      if (!bom) utf8.Feed(bytes);
      // Room for this piece (a CR more for each LF at most), and for the rest
      // of the file as its lines go so far.
      if (text.capacity() - text.size() < bytes.size() + CountLineFeeds(bytes)) {
        if (size == 0 && read > available) throw EOutOfMemory(TooLargeForMemoryText(read));
        const double grown = static_cast<double>(text.size()) / static_cast<double>(std::max<std::uint64_t>(walk.RawBytes(), 1));
        const std::uint64_t rest = size > read ? size - read : bytes.size();
        const auto want = static_cast<std::size_t>(static_cast<double>(text.size()) + 2.0 * static_cast<double>(bytes.size()) +
                                                   static_cast<double>(rest) * std::max(grown, 1.0) * 1.02);
        text.reserve(want + TextBuffer::SpareGap(want));
      }
      walk.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      ReadPiece(fd, piece, kReadPiece);
    }
    walk.Finish();
    utf8.Finish();

    // The format, as DecodeFileBytes decides it: a mark; else the system code
    // page for ASCII; else UTF-8 when valid; else GBK (converted only where
    // exact).
    const Encoding detected = bom ? Encoding::kUtf8 : !nonAscii ? system : utf8.Valid() ? Encoding::kUtf8 : Encoding::kGbk;
    document.format.encoding = detected;
    document.format.bom = bom;
    if (detected != system) {
      if (walk.DroppedCr()) {
        std::string().swap(text);
        starts = LineStarts();
        return LoadInSteps(path);
      }
      if (std::optional<std::string> converted = ConvertExactly(text, detected, system)) {
        std::string().swap(text);
        text = std::move(*converted);
        document.memoText = std::move(text);
        document.format.breaks = walk.Breaks();
        document.format.finalBreak = walk.FinalBreak();
        return document;
      }
      if (detected == Encoding::kGbk) {
        document.format.encoding = system;  // not valid GBK
      } else {
        document.format.asIs = true;  // UTF-8 that the code page cannot hold
      }
    }
    document.format.breaks = walk.Breaks();
    document.format.finalBreak = walk.FinalBreak();
    document.memoText = std::move(text);
    document.memoLineStarts = std::move(starts);
    return document;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(TooLargeForMemoryText(size));
  }
}

}  // namespace tessaline
