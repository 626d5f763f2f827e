#include "batch/stream_job.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "batch/document_job.h"
#include "batch/unified_diff.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/column_insert.h"
#include "core/document_commands.h"
#include "core/file_encoding.h"
#include "core/html_page.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/text_buffer.h"
#include "core/textfile.h"
#include "core/memo.h"

namespace tessaline::batch {

namespace {

constexpr char kEndOfFile = 26;

// Bytes as the reader reads them: a block is never cleared before a read
// and goes back to the reader once a worker has copied its bytes out, so
// that the reader's part of the work is the system's copy alone.
struct ReadBlock {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
  // Room for `total` bytes, the bytes held kept.
  void Reserve(std::size_t total) {
    if (total <= capacity) return;
    const std::size_t grown = std::max(total, capacity + capacity / 2);
    std::unique_ptr<char[]> larger(new char[grown]);
    if (size != 0) std::memcpy(larger.get(), data.get(), size);
    data = std::move(larger);
    capacity = grown;
  }
  void Append(std::string_view bytes) {
    Reserve(size + bytes.size());
    if (!bytes.empty()) std::memcpy(data.get() + size, bytes.data(), bytes.size());
    size += bytes.size();
  }
};

struct Chunk {
  ReadBlock block;    // the bytes as read, until a worker takes them into `bytes`
  std::string bytes;  // the stream's bytes (the mark taken off the first)
  bool first = false;
  bool last = false;
  bool piece = false;  // ends inside a line
  unsigned long long firstLine = 0;
  LineBreaks breaks = LineBreaks::kCrLf;  // the stream's, once a chunk with a break has decided them

  // The work's result.
  bool done = false;
  bool endsWithBreak = true;  // the last chunk: the stream ended with a line break
  std::string out;  // the bytes to write
  std::string newText;  // the memo's text afterwards (for the blank test of -o)
  bool changed = false;
  bool hasNul = false;    // the page stops at the first byte 0
  std::size_t lines = 0;  // the lines this chunk ends (a piece ends none), for the messages that name a line
  std::int64_t widest = 0;  // a column list's stream: the chunk's widest line + 1 (MaxLineWidth)
  bool blank = true;        // ... and whether it is blank
  MemoOutcome outcome;
  std::string error;  // a failure's text, in the desktop's code page
};

// The format chunk outputs are written in: the stream's encoding (the memo's
// code page, so nothing is converted), its breaks; the mark and the break
// after the last line are the writer's.
FileFormat ChunkFormat(const FileFormat& stream, LineBreaks breaks) {
  FileFormat format = stream;
  format.bom = false;
  format.breaks = breaks;
  format.finalBreak = true;
  return format;
}

// The memo's text of a chunk, as the load's TextFileLinesToMemoText makes it.
// Where the bytes are already that text (every CR and LF in a CR LF pair, no
// byte 26, a break at the end: the load then takes each line as it is and
// puts back its CR LF) they are taken as they are, without the line-by-line
// copy; a chunk of a CR LF file nearly always is.
bool IsMemoTextAsItIs(std::string_view bytes) {
  return bytes.ends_with("\r\n") && bytes.find(kEndOfFile) == std::string_view::npos && HasOnlyCrLfBreaks(bytes);
}
std::string MemoTextOfChunk(std::string bytes) {
  if (IsMemoTextAsItIs(bytes)) return bytes;
  return TextFileLinesToMemoText(bytes);
}

// The end of the last piece to take from `bytes` (which hold no LF) so that it
// ends at a character boundary: after the last byte below 0x40 other than CR
// and byte 26, else before the last character; 0 when nothing can be cut.
std::size_t PieceEnd(std::string_view bytes) {
  for (std::size_t i = bytes.size(); i-- > 0;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x40 && b != '\r' && b != kEndOfFile) return i + 1;
  }
  std::size_t lastStart = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += CharLength(bytes, pos)) lastStart = pos;
  // Bytes below 0x40 were ruled out above: the last character is not a CR.
  return lastStart;
}

// Where to end a chunk taken from the front of `bytes` (not the stream's
// end): after its last LF, unless the lines from some point on hold only
// bytes 26, CR and LF with a byte 26 among them, which wait for what follows;
// for a command that takes pieces, inside a line too long to hold. 0: read on.
std::size_t ChunkEnd(std::string_view bytes, bool pieces) {
  const std::size_t lf = bytes.rfind('\n');
  if (lf == std::string_view::npos) return pieces ? PieceEnd(bytes) : 0;
  std::size_t end = lf + 1;
  std::size_t tail = end;
  bool marker = false;
  while (tail > 0) {
    const char b = bytes[tail - 1];
    if (b != kEndOfFile && b != '\r' && b != '\n') break;
    marker = marker || b == kEndOfFile;
    --tail;
  }
  if (marker) {
    const std::size_t before = tail == 0 ? std::string_view::npos : bytes.rfind('\n', tail - 1);
    end = before == std::string_view::npos ? 0 : before + 1;
  }
  return end;
}

// The bytes at the end of `bytes` that begin a UTF-8 character without
// finishing it (0 to 3).
std::size_t IncompleteUtf8Tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// The stream's encoding, decided from its start as the load decides a
// file's from all of it. A start that is not the whole stream may stop
// inside a character, which is not held against the encoding: a UTF-8
// character begun at its end, or a GBK lead byte left alone there, is left
// out of the decision.
DetectedEncoding DecideStreamEncoding(std::string_view start, bool atEnd) {
  const DetectedEncoding whole = DetectEncoding(start);
  if (atEnd || (whole.bom && whole.encoding != Encoding::kUtf8)) return whole;
  if (const std::size_t cut = IncompleteUtf8Tail(start); cut != 0) {
    const DetectedEncoding shorter = DetectEncoding(start.substr(0, start.size() - cut));
    if (shorter.encoding == Encoding::kUtf8 && !shorter.asIs) return shorter;
  }
  if (whole.asIs && !whole.bom && IsGbkLeadByte(static_cast<unsigned char>(start.back()))) {
    const DetectedEncoding shorter = DetectEncoding(start.substr(0, start.size() - 1));
    if (shorter.encoding == Encoding::kGbk && !shorter.asIs) return shorter;
  }
  return whole;
}

class Stream {
 public:
  Stream(const Job& job, const DocumentInputs& inputs, BatchIo& io, const FileFormat& format, std::string mark,
         unsigned workers, DocumentReport& report)
      : job_(job),
        inputs_(inputs),
        io_(io),
        format_(format),
        mark_(std::move(mark)),
        documentCodePage_(MemoCodePage(format)),
        workers_(workers),
        maxInFlight_(workers + 2),
        report_(report),
        collect_(job.dryRun || !job.output.empty()),
        largestColumn_(job.action == Action::kInsert && StreamingOf(job) != Streaming::kWhole
                           ? LargestListedColumn(job)
                           : std::nullopt) {}

  // Reads the rest of the stream from `buffer` on; runs it all.
  void Run(std::string start, bool atEnd, std::size_t chunkBytes, bool whole, bool pieces);

 private:
  void Work();
  void Process(Chunk& chunk);
  void WriteOut();
  void Write(std::string_view bytes);
  void Deliver(Chunk& chunk);
  void Take(std::unique_ptr<Chunk> chunk);
  void RefuseColumns();
  void Dispatch(std::unique_ptr<Chunk> chunk);
  ReadBlock TakeBlock();
  void GiveBack(ReadBlock block);

  const Job& job_;
  const DocumentInputs& inputs_;
  BatchIo& io_;
  const FileFormat format_;  // the stream's encoding (the breaks are the chunks')
  const std::string mark_;
  const int documentCodePage_;  // every thread of the run works in it
  const unsigned workers_;
  const std::size_t maxInFlight_;
  DocumentReport& report_;
  const bool collect_;  // the output is held for a diff or for -o
  // A column list: its largest column, which the stream's widest line must
  // reach before anything is written (the list is refused otherwise).
  const std::optional<std::int64_t> largestColumn_;

  // Between the reader, the workers and the writer.
  std::mutex mutex_;
  // Each waits on its own: the reader for a place, the workers for a
  // chunk to work on, the writer for the next chunk's end.
  std::condition_variable placeFree_;
  std::condition_variable workWaiting_;
  std::condition_variable chunkDone_;
  std::deque<Chunk*> waiting_;                // read, not yet taken by a worker
  std::deque<std::unique_ptr<Chunk>> order_;  // read, not yet written
  // The blocks no chunk holds: at most the chunks in flight and the two the
  // reader holds, so none is ever waited for.
  std::vector<ReadBlock> freeBlocks_;
  bool readingDone_ = false;
  LineBreaks breaks_ = LineBreaks::kCrLf;
  bool breaksKnown_ = false;

  // The writer's.
  std::string collected_;
  std::string old_;  // the stream's bytes, for a diff
  bool heldBreak_ = false;
  LineBreaks writtenBreaks_ = LineBreaks::kCrLf;
  bool finalBreak_ = true;
  bool nulSeen_ = false;
  bool writeFailed_ = false;
  bool failed_ = false;
  bool blank_ = true;
  unsigned long long lineOffset_ = 0;
  // A column list's: the widest column so far, whether a line was not
  // blank, and the chunks held until the list is known to pass.
  std::int64_t widest_ = 0;
  bool nonBlank_ = false;
  bool columnsPass_ = false;
  std::deque<std::unique_ptr<Chunk>> held_;
};

void Stream::Dispatch(std::unique_ptr<Chunk> chunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  placeFree_.wait(lock, [&] { return order_.size() < maxInFlight_; });
  if (!breaksKnown_ && chunk->block.View().find('\n') != std::string_view::npos) {
    // The first chunk that holds a break decides: chunks before it hold
    // none, so nothing written so far depends on it.
    breaks_ = DetectLineBreaks(chunk->block.View());
    breaksKnown_ = true;
  }
  chunk->breaks = breaks_;
  waiting_.push_back(chunk.get());
  order_.push_back(std::move(chunk));
  lock.unlock();
  workWaiting_.notify_one();
}

ReadBlock Stream::TakeBlock() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (freeBlocks_.empty()) return ReadBlock();
  ReadBlock block = std::move(freeBlocks_.back());
  freeBlocks_.pop_back();
  block.size = 0;
  return block;
}

void Stream::GiveBack(ReadBlock block) {
  if (block.capacity == 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  freeBlocks_.push_back(std::move(block));
}

void Stream::Run(std::string start, bool atEnd, std::size_t chunkBytes, bool whole, bool pieces) {
  // Each thread works in the stream's code page; the reader (the calling
  // thread) is already in it.
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers_; ++t) {
    pool.emplace_back([this] {
      const WorkingCodePageScope working(documentCodePage_);
      Work();
    });
  }
  std::thread writer([this] {
    const WorkingCodePageScope working(documentCodePage_);
    WriteOut();
  });

  const std::size_t base = whole ? std::numeric_limits<std::size_t>::max() : chunkBytes;
  std::size_t limit = base;
  std::unique_ptr<Chunk> pending;
  bool first = true;
  unsigned long long lines = 0;
  const bool countLines = job_.action == Action::kLineNumbers;
  bool readError = false;
  // The block being read; the start was read before the run.
  ReadBlock buffer = TakeBlock();
  buffer.Append(start);
  std::string().swap(start);
  const std::size_t blockSize = whole ? chunkBytes : chunkBytes + std::max<std::size_t>(chunkBytes / 16, 1 << 12);
  auto fill = [&](std::size_t want) {
    while (!atEnd && buffer.size < want) {
      const std::size_t size = buffer.size;
      const std::size_t step = std::min<std::size_t>(want - size, std::max<std::size_t>(chunkBytes, 1 << 16));
      buffer.Reserve(std::max(size + step, blockSize));
      const long long n = io_.readIn(buffer.data.get() + size, step);
      buffer.size = size + static_cast<std::size_t>(std::max(n, 0LL));
      if (n <= 0) {
        atEnd = true;
        readError = n < 0;
      }
    }
  };
  auto make = [&](std::size_t end) {
    auto chunk = std::make_unique<Chunk>();
    // The chunk takes the block; what follows its end starts the next.
    ReadBlock next = TakeBlock();
    next.Reserve(blockSize);
    next.Append(buffer.View().substr(end));
    chunk->block = std::move(buffer);
    chunk->block.size = end;
    buffer = std::move(next);
    const std::string_view bytes = chunk->block.View();
    chunk->first = first;
    first = false;
    chunk->piece = bytes.empty() || bytes.back() != '\n';
    chunk->firstLine = lines;
    if (countLines) lines += static_cast<unsigned long long>(std::count(bytes.begin(), bytes.end(), '\n'));
    return chunk;
  };
  while (true) {
    fill(limit);
    if (atEnd) {
      // The rest is the stream's end: it joins the chunk held back, which is
      // then the last (and so holds the last line).
      if (pending) {
        pending->block.Append(buffer.View());
        pending->piece = false;
      } else if (buffer.size != 0 || first) {
        // (an empty stream is one empty document, which the command sees too)
        pending = make(buffer.size);
        pending->piece = false;
      }
      buffer = ReadBlock();
      if (pending) {
        pending->last = true;
        Dispatch(std::move(pending));
      }
      break;
    }
    const std::size_t end = ChunkEnd(buffer.View(), pieces);
    if (end == 0) {
      limit = buffer.size + std::max<std::size_t>(chunkBytes, 1);  // a longer line: read on
      continue;
    }
    limit = base;
    std::unique_ptr<Chunk> chunk = make(end);
    if (pending) Dispatch(std::move(pending));
    pending = std::move(chunk);
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    readingDone_ = true;
  }
  workWaiting_.notify_all();
  chunkDone_.notify_all();
  for (std::thread& thread : pool) thread.join();
  writer.join();
  if (readError) report_.Error(kStandardInputName, 0, "read error");
}

void Stream::Work() {
  while (true) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workWaiting_.wait(lock, [&] { return !waiting_.empty() || readingDone_; });
      if (waiting_.empty()) return;
      chunk = waiting_.front();
      waiting_.pop_front();
    }
    try {
      Process(*chunk);
    } catch (const Exception& e) {
      chunk->error = e.Message();
    } catch (const std::bad_alloc&) {
      chunk->error = "out of memory";
    } catch (const std::exception& e) {
      chunk->error = e.what();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      chunk->done = true;
    }
    chunkDone_.notify_one();  // only the writer waits there
  }
}

void Stream::Process(Chunk& chunk) {
  const LineBreaks breaks = chunk.breaks;
  const std::string_view read = chunk.block.View();
  if (chunk.last) chunk.endsWithBreak = EndsWithLineBreak(read);
  if (RunsOnTextAlone(job_) && !job_.dryRun && IsMemoTextAsItIs(read)) {
    // The command's function on the text, as the memo's command runs it,
    // without a memo: the chunk's result straight from the bytes as read,
    // which are the memo's text as they stand (lines ended by CR LF).
    std::optional<std::string> result = RunOnText(job_, read, Place{chunk.first, chunk.last, chunk.firstLine});
    chunk.changed = result.has_value();
    std::string text = result ? std::move(*result) : std::string(read);
    GiveBack(std::move(chunk.block));
    if (!job_.output.empty()) chunk.newText = text;
    chunk.out = FileBytesFromMemoTextInPlace(std::move(text), ChunkFormat(format_, breaks)).bytes;
    return;
  }
  chunk.bytes.assign(read);
  GiveBack(std::move(chunk.block));
  // The memo's text as the load makes a file's; a piece is no whole line.
  std::string memoText = MemoTextOfChunk(job_.dryRun ? chunk.bytes : std::move(chunk.bytes));
  if (chunk.piece && std::string_view(memoText).ends_with("\r\n")) memoText.resize(memoText.size() - 2);

  if (job_.action == Action::kHtml) {
    // The page's lines: the memo's text read back as the export reads its
    // temporary file (up to a byte 0).
    chunk.hasNul = memoText.find('\0') != std::string::npos;
    std::string page;
    for (const std::string& line : SplitStringListText(memoText)) page.append(HtmlPageLine(line)).append("\r\n");
    chunk.out = std::move(page);
    chunk.newText = std::move(memoText);
    chunk.changed = true;
    return;
  }

  if (RunsOnTextAlone(job_) && !memoText.empty()) {
    // The same on the memo's text as the load makes it.
    std::optional<std::string> result = RunOnText(job_, memoText, Place{chunk.first, chunk.last, chunk.firstLine});
    chunk.changed = result.has_value();
    std::string text = result ? std::move(*result) : std::move(memoText);
    if (!job_.output.empty()) chunk.newText = text;
    chunk.out = FileBytesFromMemoTextInPlace(std::move(text), ChunkFormat(format_, breaks)).bytes;
    return;
  }

  BufferMemo memo(memoText);
  memo.SetCodePage(documentCodePage_);
  chunk.lines = chunk.piece ? 0 : static_cast<std::size_t>(memo.LineCount());
  if (largestColumn_) {
    // The widest column as the status refresh after a load counts it.
    chunk.widest = memo.MaxLineWidth() + 1;
    chunk.blank = memo.IsBlank();
  }
  RunOnMemo(job_, inputs_, memo, Place{chunk.first, chunk.last, chunk.firstLine, largestColumn_.has_value()},
            chunk.outcome);
  if (chunk.outcome.refused) return;
  // The result straight from the memo's buffer, as the window's save makes a file's bytes.
  const TextBuffer& buffer = memo.Buffer();
  const std::string_view part1 = buffer.Part1();
  const std::string_view part2 = buffer.Part2();
  chunk.changed = part1.size() + part2.size() != memoText.size() ||
                  std::string_view(memoText).substr(0, part1.size()) != part1 ||
                  std::string_view(memoText).substr(part1.size()) != part2;
  std::string().swap(memoText);
  if (!job_.failingOnly) {
    chunk.out = FileBytesFromMemo(memo.Buffer(), ChunkFormat(format_, breaks)).bytes;
    if (!job_.output.empty()) chunk.newText = memo.Text();
  }
}

void Stream::Write(std::string_view bytes) {
  if (bytes.empty() || writeFailed_) return;
  if (collect_) {
    collected_.append(bytes);
    return;
  }
  if (!io_.writeOut(bytes)) writeFailed_ = true;
}

void Stream::Deliver(Chunk& chunk) {
  if (job_.dryRun) old_ += chunk.bytes;
  if (chunk.last) finalBreak_ = chunk.endsWithBreak;
  if (!chunk.error.empty()) {
    failed_ = true;
    report_.Error(kStandardInputName, 0, chunk.error);
    return;
  }
  const MemoOutcome& outcome = chunk.outcome;
  if (outcome.refused) {
    failed_ = true;
    const std::size_t line = outcome.refusalLine == 0 ? 0 : lineOffset_ + outcome.refusalLine;
    report_.Error(kStandardInputName, line, outcome.refusal);
    return;
  }
  if (failed_) return;
  report_.idChecked += outcome.idChecked;
  for (const auto& [verdict, count] : outcome.verdictCounts) {
    report_.CountVerdict(DocumentTextToDesktop(verdict, documentCodePage_), count);
  }
  std::string failing;
  for (const IdFailure& failure : outcome.idFailures) {
    failing += std::to_string(lineOffset_ + failure.line + 1) + ":" +
               DocumentTextToDesktop(failure.text + failure.verdict, documentCodePage_) + "\n";
  }
  if (!failing.empty() && !io_.writeOut(failing)) writeFailed_ = true;
  lineOffset_ += chunk.lines;
  report_.changed = report_.changed || chunk.changed;
  if (!job_.output.empty() && !IsBlank(chunk.newText)) blank_ = false;

  if (job_.action == Action::kHtml) {
    if (!nulSeen_) Write(chunk.out);
    nulSeen_ = nulSeen_ || chunk.hasNul;
    return;
  }
  if (job_.failingOnly) return;
  // The break after the last line written waits: it goes out before the next
  // output, or at the end when the stream ended with one.
  std::string_view out = chunk.out;
  if (out.empty()) return;
  writtenBreaks_ = chunk.breaks;
  const std::string_view lineBreak = chunk.breaks == LineBreaks::kLf ? std::string_view("\n") : std::string_view("\r\n");
  if (heldBreak_) Write(lineBreak);
  heldBreak_ = out.ends_with(lineBreak);
  if (heldBreak_) out.remove_suffix(lineBreak.size());
  Write(out);
}

void Stream::Take(std::unique_ptr<Chunk> chunk) {
  if (!largestColumn_ || columnsPass_) return Deliver(*chunk);
  if (!chunk->error.empty()) {
    // A failure ends the run: nothing held is written.
    held_.clear();
    return Deliver(*chunk);
  }
  // The list passes the check against the whole document exactly when the
  // widest column reaches its largest item: the widest only grows, so the
  // first chunk that brings it there decides for the rest.
  widest_ = std::max(widest_, chunk->widest);
  nonBlank_ = nonBlank_ || !chunk->blank;
  held_.push_back(std::move(chunk));
  const std::int64_t maxColumn = nonBlank_ ? widest_ : 0;  // MaxColumnOfLoadedDocument
  if (maxColumn < *largestColumn_) return;
  columnsPass_ = true;
  for (std::unique_ptr<Chunk>& waiting : held_) Deliver(*waiting);
  held_.clear();
}

void Stream::RefuseColumns() {
  // The stream ended without a line wide enough: the window's refusal, with
  // the first item the whole document's widest column does not reach.
  const std::int64_t maxColumn = nonBlank_ ? widest_ : 0;
  const ColumnListCheck check = CheckColumnList(Trim(inputs_.columns), maxColumn);
  failed_ = true;
  held_.clear();
  report_.Error(kStandardInputName, 0, ColumnInsertRefusalText(ColumnInsertRefusal::kColumnTooLarge, check.tooLargeItem));
}

void Stream::WriteOut() {
  auto encoded = [&](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    return text;  // ASCII (the charset's name too): the same bytes in every encoding
  };
  Write(mark_);
  if (job_.action == Action::kHtml) Write(encoded(HtmlPageOpening(HtmlCharset(format_))));
  while (true) {
    std::unique_ptr<Chunk> chunk;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      chunkDone_.wait(lock,
                      [&] { return (!order_.empty() && order_.front()->done) || (order_.empty() && readingDone_); });
      if (order_.empty()) break;
      chunk = std::move(order_.front());
      order_.pop_front();
    }
    placeFree_.notify_one();  // a place for the reader
    Take(std::move(chunk));
  }
  if (!held_.empty()) RefuseColumns();
  if (job_.action == Action::kHtml) {
    Write(encoded(HtmlPageClosing()));
  } else if (heldBreak_ && finalBreak_) {
    Write(writtenBreaks_ == LineBreaks::kLf ? std::string_view("\n") : std::string_view("\r\n"));
  }
  if (failed_) return;
  if (job_.dryRun) {
    const std::string diff = UnifiedDiff(kStandardInputName, kStandardInputName, mark_ + old_, collected_);
    if (!diff.empty() && !io_.writeOut(diff)) writeFailed_ = true;
    return;
  }
  if (!job_.output.empty()) {
    // The window's save: a blank document is not saved.
    if (job_.action != Action::kHtml && blank_) {
      report_.Error(kStandardInputName, 0, Cp("内容不能为空！"));
      return;
    }
    try {
      WriteFileSafely(job_.output, collected_);
    } catch (const Exception& e) {
      report_.Error(job_.output, 0, e.Message());
    }
  }
  if (writeFailed_) report_.Error(kStandardInputName, 0, "cannot write the standard output");
}

}  // namespace

DocumentReport ProcessStream(const Job& job, BatchIo& io, const BatchSettings& settings) {
  DocumentReport report;
  const std::string_view name = kStandardInputName;
  const Streaming streaming = StreamingOf(job);
  const std::size_t chunkBytes = std::max<std::size_t>(settings.chunkBytes, 1);

  // The start: enough for the binary test and the encoding's decision.
  std::string buffer;
  bool atEnd = false;
  const std::size_t head = std::max(chunkBytes, kBinaryProbeSize);
  while (buffer.size() < head) {
    const std::size_t size = buffer.size();
    buffer.resize(head);
    const long long n = io.readIn(buffer.data() + size, head - size);
    buffer.resize(size + static_cast<std::size_t>(std::max(n, 0LL)));
    if (n < 0) {
      report.Error(name, 0, "read error");
      return report;
    }
    if (n == 0) {
      atEnd = true;
      break;
    }
  }
  if (LooksBinary(buffer)) {
    report.Error(name, 0, EBinaryFile(std::string(name)).Message());
    return report;
  }
  DetectedEncoding detected = DecideStreamEncoding(buffer, atEnd);
  if (job.encoding) {
    const bool markMatches = detected.bom && detected.encoding == *job.encoding;
    detected = DetectedEncoding{*job.encoding, markMatches};
  }
  if (detected.encoding == Encoding::kUtf16Le || detected.encoding == Encoding::kUtf16Be) {
    report.Error(name, 0, "UTF-16 is read from a FILE argument only");
    return report;
  }
  std::string mark;
  if (detected.bom) {
    mark = buffer.substr(0, 3);  // EF BB BF
    buffer.erase(0, 3);
  }
  FileFormat format;
  format.encoding = detected.encoding;
  format.asIs = detected.asIs;
  if (format.asIs) {
    report.Message(name, 0, Cp("文件不是有效的 GBK 或 UTF-8 文本，已按原样打开，每个字节按一个字符处理。"));
  }

  // The run works in the stream's own code page, as the window works in a
  // document's; the desktop's stays as it is.
  const WorkingCodePageScope working(MemoCodePage(format));
  RunInputs run;
  try {
    run = ReadRunInputs(job);
  } catch (const Exception& e) {
    report.Error(job.examplesFile, 0, e.Message());
    return report;
  }
  const DocumentInputs inputs = InputsInDocument(job, run);
  for (const std::string& note : inputs.notes) report.Message(name, 0, note);

  // Threads: a few chunks at a time keep memory bounded and the cores busy.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = streaming == Streaming::kWhole ? 1 : (job.jobs != 0 ? job.jobs : std::min(cores, 4u));
  Stream stream(job, inputs, io, format, mark, workers, report);
  stream.Run(std::move(buffer), atEnd, chunkBytes, streaming == Streaming::kWhole, streaming == Streaming::kPieces);
  if (job.action == Action::kCheckIds) report.IdSummary(name);
  return report;
}

}  // namespace tessaline::batch
