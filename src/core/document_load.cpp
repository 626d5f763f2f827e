// The document load, in one walk over the file: it is read a piece at a
// time (FileReading, textfile.h: the refusals of a whole read, the file's
// identity), and each piece, while it is in the cache, has its line breaks
// made the memo's and is written once into the memo's text, the line index
// growing with it; the same bytes, just written, then tell what decides the
// encoding. No second copy of the text is ever made: the memo takes the
// string and its index as they are (DocumentMemo::AssignLoadedText).
//
// The rules are those of the steps this walk does in one (file_encoding.h,
// textfile.h): ReadWholeFile, LooksBinary, DecodeFileBytes and
// TextFileLinesToMemoText give the same document, the same format and the
// same refusals. What makes that hold:
//  - The memo holds a file's own bytes whatever its encoding (a GBK file as
//    GBK, UTF-8 as UTF-8, raw bytes as they are); only a UTF-16 file is
//    converted, piece by piece, before its breaks are walked. So the text is
//    written before the encoding is known.
//  - The text differs from the file's bytes only by the mark left out and a
//    CR put before every LF that has none. A CR, like an LF, is never part
//    of a UTF-8 or GBK character and never ASCII's end, so the text is
//    valid UTF-8, valid GBK or ASCII exactly when the file is: the
//    encoding's checks read the text just written instead of the file.
//  - The end-of-file marker (a byte 26 that only bytes 26, CR and LF follow)
//    is found on the text too, which the CRs put in do not change.
#include "core/file_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_scan.h"
#include "core/line_feeds.h"
#include "core/os.h"
#include "core/text_buffer.h"
#include "core/textfile.h"

namespace tessaline {

namespace {

// The bytes read at a time: small enough to stay in the cache while they are
// walked, and at least the start that LooksBinary examines.
constexpr std::size_t kReadPiece = kLoadReadPiece;
static_assert(kReadPiece >= kBinaryProbeSize);

constexpr char kEndOfFile = 26;  // Ctrl+Z, the end-of-file marker of old editors
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The memo's text as it is written: the breaks made the memo's, the line
// index kept with it, and what decides the encoding read from the bytes just
// written.
class TextWalk {
 public:
  // `checkEncoding`: the file has no mark (the encoding is decided from its
  // bytes); `checkUtf8`: its UTF-8 validity matters (no mark, or UTF-8's).
  TextWalk(std::string& text, LineStarts& starts, bool checkEncoding, bool checkUtf8)
      : text_(text), starts_(starts), checkEncoding_(checkEncoding), utf8Valid_(checkUtf8), checkUtf8_(checkUtf8) {}

  // Room for `n` more bytes of the file, grown to `whole` bytes of text when
  // there is not (the expected size of the whole text, its gap besides).
  void MakeRoom(std::size_t n, std::size_t whole) {
    const std::size_t need = text_.size() + 2 * n + 2;  // a CR more for each LF at most, and a last CR LF
    if (need <= text_.capacity()) return;
    const std::size_t want = std::max(need, whole);
    text_.reserve(want + TextBuffer::SpareGap(want));
  }

  // The bytes of the file that follow (MakeRoom made room for them).
  void Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::size_t from = text_.size();
    WriteBreaks(bytes);
    last_ = bytes.back();
    Check(from);
  }

  // The end of the file: the checks read the rest, the marker and what
  // follows it go, the last line gets its break; the format's breaks and
  // final break are known then.
  void Finish() {
    CheckUpTo(text_.size());
    const std::size_t cut = marker_ == kNone ? text_.size() : marker_;
    breaks_ = firstPair_ < cut ? LineBreaks::kCrLf : firstLone_ < cut ? LineBreaks::kLf : LineBreaks::kCrLf;
    if (cut < text_.size()) {
      text_.resize(cut);
      while (starts_.Count() > 0 && starts_.At(starts_.Count() - 1) > cut) starts_.PopBack();
    }
    finalBreak_ = cut == 0 || text_.back() == '\n';
    if (!finalBreak_) {
      text_.append("\r\n", 2);
      starts_.PushBack(text_.size());
    }
  }

  bool NonAscii() const { return nonAscii_; }
  bool Utf8Valid() const { return utf8Valid_; }
  bool GbkValid() const { return gbkValid_; }
  LineBreaks Breaks() const { return breaks_; }
  bool FinalBreak() const { return finalBreak_; }

 private:
  // Appends `bytes` with a CR put before every LF that has none (a CR LF
  // across two pieces is one: its CR ended the piece before), and pushes
  // the start of the line after every LF.
  void WriteBreaks(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t run = 0;  // p[run, ...) is not written yet
    const auto atLineFeed = [&](std::size_t at) {
      const bool paired = at > 0 ? p[at - 1] == '\r' : last_ == '\r';
      if (!paired) {
        text_.append(p + run, at - run);
        text_.push_back('\r');
        run = at;  // the LF goes with the next run
      }
      const std::size_t lf = text_.size() + (at - run);  // where this LF stands in the text
      std::size_t& first = paired ? firstPair_ : firstLone_;
      if (first == kNone) first = lf;
      starts_.PushBack(lf + 1);
    };
    ForEachLineStart(bytes, 0, [&](std::uint64_t after) { atLineFeed(static_cast<std::size_t>(after - 1)); });
    text_.append(p + run, bytes.size() - run);
  }

  // The text written from `from` on: the marker followed, and the
  // encoding's checks run up to where a character surely begins.
  void Check(std::size_t from) {
    FollowMarker(from);
    if (!checkEncoding_ && !checkUtf8_) return;
    if (checkEncoding_ && !nonAscii_) nonAscii_ = !AllAscii(std::string_view(text_).substr(from));
    if (!nonAscii_ && checkEncoding_) {
      utf8Checked_ = gbkChecked_ = text_.size();  // ASCII so far: nothing to check again
      return;
    }
    if (const std::size_t end = SafeEnd(from); end != kNone) CheckUpTo(end);
  }

  // The first byte 26 after the last byte that is not 26, CR or LF, in the
  // text up to its end (the bytes from `from` on are new).
  void FollowMarker(std::size_t from) {
    const char* t = text_.data();
    std::size_t k = text_.size();
    while (k > from && (t[k - 1] == kEndOfFile || t[k - 1] == '\r' || t[k - 1] == '\n')) --k;
    if (k > from) {
      marker_ = kNone;  // a byte of text: no marker before it counts
      from = k;
    }
    if (marker_ != kNone) return;
    const void* hit = std::memchr(t + from, kEndOfFile, text_.size() - from);
    if (hit != nullptr) marker_ = static_cast<std::size_t>(static_cast<const char*>(hit) - t);
  }

  // A place at or before the text's end where a character begins in both
  // encodings, so that the checks can stop there and go on later as if they
  // had read the whole at once: after the last byte below 0x40 (a character
  // of its own in both: no part of a GBK pair, no part of a UTF-8 sequence)
  // written from `from` on; kNone when there is none (the bytes wait for the
  // next piece).
  std::size_t SafeEnd(std::size_t from) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t k = text_.size();
    while (k > from && t[k - 1] >= 0x40) --k;
    return k > from ? k : kNone;
  }

  // Runs the checks over the text up to `end`: UTF-8 while it can still be
  // UTF-8; GBK only once it cannot (then from the start: the file is GBK or
  // raw bytes, and which of them the whole tells).
  void CheckUpTo(std::size_t end) {
    const std::string_view text(text_);
    if (utf8Valid_ && end > utf8Checked_) {
      utf8Valid_ = IsValidUtf8(text.substr(utf8Checked_, end - utf8Checked_));
      utf8Checked_ = end;
    }
    if (!checkEncoding_ || utf8Valid_ || !nonAscii_) return;
    if (gbkValid_ && end > gbkChecked_) {
      gbkValid_ = IsValidGbk(text.substr(gbkChecked_, end - gbkChecked_));
      gbkChecked_ = end;
    }
  }

  std::string& text_;
  LineStarts& starts_;
  const bool checkEncoding_;
  char last_ = 0;                  // the last byte fed
  std::size_t marker_ = kNone;     // where the end-of-file marker stands in the text so far
  std::size_t firstPair_ = kNone;  // where the LF of the first CR LF stands
  std::size_t firstLone_ = kNone;  // where the LF of the first lone LF stands
  bool nonAscii_ = false;
  bool utf8Valid_;
  const bool checkUtf8_;
  bool gbkValid_ = true;
  std::size_t utf8Checked_ = 0;  // the text is checked up to here
  std::size_t gbkChecked_ = 0;
  LineBreaks breaks_ = LineBreaks::kCrLf;
  bool finalBreak_ = true;
};

// The end of the part of UTF-16 `bytes` that converts by itself: an even
// number of bytes that does not end in a high surrogate; the rest waits for
// the next piece. At the file's end everything converts (or fails).
std::size_t Utf16Whole(std::string_view bytes, bool bigEndian, bool atEnd) {
  if (atEnd) return bytes.size();
  std::size_t end = bytes.size() & ~std::size_t{1};
  if (end >= 2) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned last = bigEndian ? (p[end - 2] << 8 | p[end - 1]) : (p[end - 1] << 8 | p[end - 2]);
    if (last >= 0xD800 && last <= 0xDBFF) end -= 2;
  }
  return end;
}

// The bytes read last, in a buffer of their own that nothing clears or
// fills ahead (a string's resize would write every byte of the file once more).
class Piece {
 public:
  Piece() : bytes_(new char[kReadPiece + 4]) {}
  std::size_t size() const { return size_; }
  char* data() { return bytes_.get(); }
  std::string_view View() const { return std::string_view(bytes_.get(), size_); }
  // Reads the next piece after the `kept` (at most 4) bytes at the start; 0 at the end.
  std::size_t Read(FileReading& file, std::size_t kept) {
    const std::size_t got = file.Read(bytes_.get() + kept, kReadPiece);
    size_ = kept + got;
    return got;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// The number of LF bytes of `bytes` that no CR precedes (the first one counts
// as preceded when `crBefore`).
std::size_t LoneLineFeeds(std::string_view bytes, bool crBefore) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && !(i > 0 ? bytes[i - 1] == '\r' : crBefore)) ++count;
  }
  return count;
}

// How large the whole text will be, from the `sample` of memo bytes a part
// of `sampled` file bytes gave and the file's size: as many bytes of text
// for each byte of the file as in the sample, a CR more for each lone LF, and
// a little to spare.
std::size_t ExpectedTextSize(std::uint64_t fileSize, std::size_t sampled, std::string_view sample) {
  if (sampled == 0) return 4096;
  const double perByte = static_cast<double>(sample.size() + LoneLineFeeds(sample, false)) / static_cast<double>(sampled);
  const double expected = static_cast<double>(std::max<std::uint64_t>(fileSize, sampled)) * perByte * 1.01 + 4096;
  return expected >= static_cast<double>(TextBuffer::kMaxLength) ? TextBuffer::kMaxLength
                                                                 : static_cast<std::size_t>(expected);
}

// How many bytes the walk takes at a time (0: a whole piece read).
std::size_t walkStep = 0;

// The file's bytes from the piece at hand on, walked a step at a time: for
// UTF-16 converted first (false when a part does not convert).
bool WalkFile(FileReading& file, Piece& piece, std::size_t skip, std::optional<Encoding> utf16,
              TextWalk& walk, std::string& text) {
  const std::uint64_t size = file.Size();
  std::size_t whole = 0;  // the expected size of the whole text
  std::string converted;
  bool atEnd = piece.size() < kReadPiece;
  std::size_t begin = skip;  // piece[begin, ...) is the file's bytes not walked yet
  for (;;) {
    while (begin < piece.size()) {
      const std::size_t left = piece.size() - begin;
      std::size_t take = walkStep == 0 ? left : std::min(walkStep, left);
      std::string_view bytes = piece.View().substr(begin, take);
      std::size_t used = take;
      if (utf16) {
        const bool bigEndian = *utf16 == Encoding::kUtf16Be;
        for (;;) {
          used = Utf16Whole(bytes, bigEndian, atEnd && take == left);
          if (used > 0 || take == left) break;
          take = std::min(take + std::max<std::size_t>(walkStep, 4), left);
          bytes = piece.View().substr(begin, take);
        }
        if (used == 0) break;  // the rest waits for the next piece
        std::optional<std::string> part = ConvertExactly(bytes.substr(0, used), *utf16, Encoding::kUtf8);
        if (!part) return false;
        converted = std::move(*part);
        bytes = converted;
      }
      if (whole == 0) {
        whole = ExpectedTextSize(size, used, bytes);
        text.reserve(whole + TextBuffer::SpareGap(whole));
        // The pages of the text that will surely be written, at once.
        os::PrepareForWriting(text.data(), std::min<std::size_t>(whole, static_cast<std::size_t>(size)));
      } else if (size > file.BytesRead()) {
        // Grown beyond what the start foretold: the rest as the text so far goes.
        const double perByte = static_cast<double>(text.size() + 2 * bytes.size()) /
                               static_cast<double>(std::max<std::uint64_t>(file.BytesRead(), 1));
        whole = text.size() + 2 * bytes.size() +
                static_cast<std::size_t>(static_cast<double>(size - file.BytesRead()) * perByte * 1.01);
      } else {
        whole = text.size() * 2;  // a file that grows as it is read, or of a size the system does not tell
      }
      walk.MakeRoom(bytes.size(), whole);
      walk.Feed(bytes);
      begin += used;
    }
    if (atEnd) return begin == piece.size();  // UTF-16 left over at the end does not convert
    // What did not convert yet goes to the front of the next piece.
    const std::size_t kept = piece.size() - begin;
    std::memmove(piece.data(), piece.data() + begin, kept);
    begin = 0;
    atEnd = piece.Read(file, kept) == 0;
    if (atEnd && kept == 0) return true;
  }
}

}  // namespace

void SetLoadWalkStepForTesting(std::size_t bytes) { walkStep = bytes; }

LoadedDocument LoadDocument(const std::string& path) {
  FileReading file(path);
  try {
    Piece piece;
    piece.Read(file, 0);
    const std::string_view head = piece.View();
    // The first piece holds LooksBinary's start whole (or the whole file).
    if (LooksBinary(head)) throw EBinaryFile(path);  // UTF-16 with its mark is exempt

    LoadedDocument document;
    FileFormat& format = document.format;
    std::optional<Encoding> utf16;
    std::size_t skip = 0;
    if (head.starts_with("\xEF\xBB\xBF")) {
      format.encoding = Encoding::kUtf8;
      format.bom = true;
      skip = 3;
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
      utf16 = head[0] == '\xFF' ? Encoding::kUtf16Le : Encoding::kUtf16Be;
      format.encoding = *utf16;
      format.bom = true;
      skip = 2;
    }
    const bool checkEncoding = !format.bom;
    std::string& text = document.memoText;
    TextWalk walk(text, document.memoLineStarts, checkEncoding, !utf16);
    if (!WalkFile(file, piece, skip, utf16, walk, text)) throw EUnconvertibleFile(path);
    walk.Finish();

    // The decision, in DetectEncoding's order: the mark; else the desktop's
    // for ASCII; else UTF-8 when valid; else GBK when valid; else raw bytes.
    if (format.bom) {
      format.asIs = !utf16 && !walk.Utf8Valid();
    } else if (!walk.NonAscii()) {
      format.encoding = SystemEncoding();
    } else if (walk.Utf8Valid()) {
      format.encoding = Encoding::kUtf8;
    } else {
      format.encoding = Encoding::kGbk;
      format.asIs = !walk.GbkValid();
    }
    format.breaks = walk.Breaks();
    format.finalBreak = walk.FinalBreak();
    document.file = file.Identity();
    return document;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(TooLargeForMemoryText(std::max(file.Size(), file.BytesRead())));
  }
}

}  // namespace tessaline
