// A document's file format: the encoding of its file, its byte-order mark and
// its line-break style, decided when the file is loaded and kept for every
// save, and the conversions between the file's bytes and the memo's text.
//
// Each document is edited in its own encoding, whatever the desktop's: the
// memo holds a GBK file's bytes as GBK, a UTF-8 file's as UTF-8, a UTF-16
// file converted to UTF-8 (exactly, or not at all), and a file valid in no
// encoding we know as raw bytes ("as is"), every byte a character of its own.
// The memo's code page follows from the format (MemoCodePage); a save writes
// the memo's bytes as they are, or, for UTF-16, converted back.
//
// The decision, in order:
//   1. a byte-order mark: EF BB BF is UTF-8, FF FE UTF-16 LE, FE FF UTF-16 BE;
//      UTF-8 after its mark that is not valid UTF-8 is raw bytes, its mark kept;
//   2. ASCII only (or empty): the desktop's encoding (the system code page);
//   3. valid UTF-8 is UTF-8;
//   4. valid GBK is GBK;
//   5. anything else is raw bytes.
//
// The line-break style: a file whose every line break is LF is saved with LF;
// CR LF, a mix of both, or no break at all gives CR LF. A file whose last line
// has no break gets none on save either (the load gives the memo one).
//
// All strings here are bytes: memo texts in the memo's code page, names and
// messages in the system code page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_starts.h"
#include "core/rtl.h"
#include "core/textfile.h"

namespace tessaline {

class TextBuffer;

enum class Encoding { kGbk, kUtf8, kUtf16Le, kUtf16Be };
enum class LineBreaks { kCrLf, kLf };

struct FileFormat {
  Encoding encoding = Encoding::kGbk;
  bool bom = false;                       // the file starts with a byte-order mark
  LineBreaks breaks = LineBreaks::kCrLf;  // the break the memo's CR LF becomes
  bool finalBreak = true;  // false: the file's last line had no break; the save takes off the memo's
  // Raw bytes: the file is valid in no encoding we know (or not in the one its
  // mark names); the memo holds its bytes as they are, every byte a
  // character, and the save writes them back so. `encoding` is then GBK, or
  // UTF-8 when a UTF-8 mark stood first.
  bool asIs = false;
  bool operator==(const FileFormat&) const = default;
};

// The encoding of the system code page (GBK for 936, UTF-8 for 65001).
Encoding SystemEncoding();
// The format of a document that has no file yet: the system code page, no
// mark, CR LF, the memo's text written as it is.
FileFormat NewDocumentFormat();
// The code page the memo holds a document of this format in: raw bytes as
// is, GBK for GBK, UTF-8 for UTF-8 and UTF-16.
int MemoCodePage(const FileFormat& format);

// "GBK", "UTF-8", "UTF-16 LE", "UTF-16 BE".
const char* EncodingName(Encoding encoding);
// The format as the window shows it, in the system code page: "GBK · CR LF",
// "UTF-8 BOM · LF", "UTF-16 LE · CR LF"; raw bytes show as "未知编码 · CR LF
// （按原样打开）", or after a UTF-8 mark "UTF-8 BOM · LF（按原样打开）".
std::string FormatName(const FileFormat& format);
// The label a web page declares for its encoding: "gbk", "utf-8", "utf-16le", "utf-16be".
const char* HtmlCharset(Encoding encoding);
// The same for a document's format; none (nullptr) for raw bytes without a mark.
const char* HtmlCharset(const FileFormat& format);

// ---- the decision ----

struct DetectedEncoding {
  Encoding encoding;
  bool bom;
  bool asIs = false;  // raw bytes (FileFormat::asIs)
  bool operator==(const DetectedEncoding&) const = default;
};
DetectedEncoding DetectEncoding(std::string_view fileBytes);
// Strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);
// Every byte of 0x80 and above belongs to a character of code page 936 that
// has a Unicode mapping (a double-byte character, or 0x80, the euro sign).
bool IsValidGbk(std::string_view bytes);
bool HasNonAscii(std::string_view bytes);
// CR LF unless every line break of `text` is a lone LF (and there is one).
// Both look only at the part of the text that the load reads: the end-of-file
// marker of old editors (a byte 26 that only bytes 26, CR and LF follow) and
// what follows it are not part of it.
LineBreaks DetectLineBreaks(std::string_view text);
// True when the last line of `text` ends with a break (an empty text counts as ending with one).
bool EndsWithLineBreak(std::string_view text);

// ---- loading ----

enum class DecodeOutcome {
  kExact,       // the text is the file's, in its own encoding or converted exactly from UTF-16
  kAsIs,        // valid in no encoding we know: the text is the file's bytes as they are
  kCannotOpen,  // UTF-16 that is not valid UTF-16 (a lone surrogate, an odd length): nothing to show
};

struct DecodedFile {
  std::string text;  // in the memo's code page, without the mark, line breaks as in the file
  FileFormat format;
  DecodeOutcome outcome = DecodeOutcome::kExact;
};
// Decides the format of `fileBytes` and gives the memo's text of them.
DecodedFile DecodeFileBytes(std::string fileBytes);
// `text` in `from` converted to `to` exactly (converting back gives it byte
// for byte), piece by piece as DecodeFileBytes converts; none when a piece
// does not come back the same.
std::optional<std::string> ConvertExactly(std::string_view text, Encoding from, Encoding to);

// A document as the load gives it to the window.
struct LoadedDocument {
  std::string memoText;  // the memo's text: lines followed by CR LF
  FileFormat format;
  FileIdentity file;     // the file it was read from, for the check of a later save
  // The index of memoText's lines, made by the load on its way: the memo
  // takes it with the text instead of scanning the text again.
  LineStarts memoLineStarts;
};

// The load's refusal of a UTF-16 file that cannot be converted:
// "文件不是有效的 UTF-16 文本，无法打开：" and the path.
class EUnconvertibleFile : public Exception {
 public:
  explicit EUnconvertibleFile(const std::string& path);
};

// The document load (document_load.cpp), in one walk over the file: reads
// it as ReadWholeFile does (its refusals and errors, the file's identity as
// it was opened; a pipe or a device refused without waiting), refuses it
// when it is binary (EBinaryFile; a UTF-16 file with its mark is text) or
// UTF-16 that cannot be converted (EUnconvertibleFile), decides its format,
// and gives its text in the memo's code page split into the memo's lines
// with their index: the document that ReadWholeFile, LooksBinary,
// DecodeFileBytes and TextFileLinesToMemoText give one after the other,
// without a second copy of the text. A file larger than the memory the load
// may take, or that no memory holds, is refused with EOutOfMemory
// (TooLargeForMemoryText).
LoadedDocument LoadDocument(const std::string& path);
// The load reads this many bytes at a time, and walks each piece whole.
inline constexpr std::size_t kLoadReadPiece = std::size_t{256} << 10;
// Makes the load walk every piece it reads in steps of `bytes` (0: whole,
// the default), so that tests and the fuzz target meet every case of a
// break, a character or a marker between two steps with small files.
void SetLoadWalkStepForTesting(std::size_t bytes);

// ---- saving ----

struct EncodedFile {
  std::string bytes;  // the file's bytes, mark first, when badLine == 0
  int badLine = 0;    // else the first line (1-based) holding a character the encoding cannot hold
};
// The file's bytes for the memo's text: CR LF made the format's break, the
// last break taken off for a file that had none, converted to UTF-16 for a
// UTF-16 file (every other document is written as the memo holds it), the
// mark in front. Nothing is ever replaced: bytes that UTF-16 cannot hold (a
// byte that is no character of UTF-8) give badLine instead.
EncodedFile FileBytesFromMemoText(std::string_view memoText, const FileFormat& format);
// The same bytes made in the memo text's own string where no conversion is
// needed (the breaks made in place), else as above: a result that goes
// nowhere else takes no copy of the text.
EncodedFile FileBytesFromMemoTextInPlace(std::string&& memoText, const FileFormat& format);
// The same bytes for the memo's text held in `buffer`, made with one copy of
// the text at most: where no conversion is needed, the buffer's two parts
// copied once and the breaks made in place; where one is, the conversion's
// output, from the buffer itself for CR LF (its gap may move; its text stays
// as it is), from one copy with LF breaks for an LF file.
EncodedFile FileBytesFromMemo(TextBuffer& buffer, const FileFormat& format);
// True when the memo's text is its file's bytes as it stands, but for the
// mark and the last break: no conversion (the system code page's encoding,
// or as is) and CR LF breaks. Such a save writes the buffer itself.
bool SavedAsHeld(const FileFormat& format);
// The file's bytes for a SavedAsHeld format as pieces, without a copy: the
// mark, then the buffer's two parts, the last CR LF left out for a file that
// had no final break. Valid until the buffer changes (a paint does not
// change it; an edit, or a view of a range across its gap, may).
std::vector<std::string_view> FileViewsFromMemo(const TextBuffer& buffer, const FileFormat& format);
// The refusal of a save that cannot be written: "第 3 行有 GBK 无法表示的字符，未保存。"
std::string UnholdableLineText(int line, Encoding encoding);
// The same for a text whose line breaks are already the file's own (the web
// page): only the encoding and the mark.
EncodedFile EncodeText(std::string_view text, const FileFormat& format);

}  // namespace tessaline
