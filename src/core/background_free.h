// Large blocks of text freed off the calling thread. Handing a document's
// bytes back to the system takes tens of milliseconds for every few hundred
// megabytes, which the window's thread must not stand still for: the memo
// hands the text an outright change or an undo replaces over to one thread
// of the process that frees such blocks in turn.
#pragma once

#include <string>

#include "core/text_buffer.h"

namespace tessaline {

// Takes `buffer` over and frees it on the freeing thread; a small one
// (under 8 MiB) is freed at once, here.
void FreeInBackground(TextBuffer&& buffer);
// The same for the bytes of a text a buffer gave back (TextBuffer::Exchange).
void FreeInBackground(std::string&& text);

// Waits until everything handed over so far has been freed (benchmarks that
// measure the memory, tests).
void WaitForBackgroundFrees();

}  // namespace tessaline
