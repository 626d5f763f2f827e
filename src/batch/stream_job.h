// Standard input to standard output, in constant memory.
//
// The stream is read in chunks of whole lines (BatchSettings::chunkBytes),
// each made into the memo's text as the load makes a file's (the same core
// function), run through the command in a BufferMemo of its own, and written
// back in the stream's format; chunks are worked on by a few threads at once
// and written in order, so the result is the bytes that the whole stream
// would give as one document:
//  - every command that changes lines one by one gives the same lines chunk
//    by chunk; line numbers go on counting, the first and last line are those
//    of the first and last chunk (the reader looks one chunk ahead);
//  - the break after the last line is held back until more output follows,
//    and written at the end only when the stream ended with one;
//  - a line longer than a chunk is read whole, or for the commands that work
//    on characters alone (case, digits, letters, blanks, join) cut into pieces
//    after a byte below 0x40, which in GBK and UTF-8 alike always ends a
//    character (a CR or a byte 26, which the load treats by what follows
//    them, never ends a piece);
//  - a run of bytes 26, CR and LF at a chunk's end waits for the next chunk,
//    since only the stream's end makes the byte 26 an end-of-file marker.
// A command that needs the whole document (Streaming::kWhole) reads it into
// one chunk.
//
// The stream's format is decided from its start: its encoding from the first
// chunk as the load decides a file's (a mark, else UTF-8 or GBK text, ASCII
// alone the desktop's, else raw bytes; a character cut at the chunk's end
// does not count against it) unless --encoding names it, and the run is
// made in that encoding's code page, as the window edits a document in its
// own: the bytes are edited as they are, without a conversion; its line
// breaks from the first chunk that holds one.
#pragma once

#include "batch/batch.h"
#include "batch/job.h"
#include "batch/report.h"

namespace tessaline::batch {

// Runs the job over standard input; the output (or the diff) goes to
// standard output, or to job.output. The report carries the messages. Every
// thread of the run works in the stream's code page (WorkingCodePageScope);
// the desktop's is never changed.
DocumentReport ProcessStream(const Job& job, BatchIo& io, const BatchSettings& settings);

}  // namespace tessaline::batch
