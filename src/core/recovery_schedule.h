// When the recovery copy of the open document is taken (recovery_store.h):
// a short idle time after the last change, so that typing is never
// interrupted, and then copied from the document in slices between the
// window's events, so that no event waits for the copy of a large document.
// The copy is then written by the worker thread (recovery_writer.h).
//
// The window drives it with one timer: after each change it restarts the
// timer for kIdleMilliseconds (Changed); each tick copies one slice (Tick)
// and says what the timer does next: wait kSliceMilliseconds for the next
// slice, or stop (the copy is complete, or there is nothing to copy). A
// change while a copy is under way drops the copy and waits again: the
// bytes taken so far may no longer be the document's.
//
// A copy is held in pieces of one slice each: no piece is large, so neither
// taking one nor giving one back to the system (the worker frees a written
// copy on its own thread) holds up the window's thread for long. The pieces
// of a dropped copy are kept for the next copy (handing tens of megabytes
// back at once would hold up the keystroke that dropped them).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/text_buffer.h"

namespace tessaline {

// A copy of a document's text, in order.
using TextPieces = std::vector<std::string>;

class RecoverySchedule {
 public:
  // The idle time after the last change before a copy is taken.
  static constexpr int kIdleMilliseconds = 2000;
  // The pause between two slices of a copy (the window's events run in it),
  // and the bytes of one slice: well under a millisecond of copying.
  static constexpr int kSliceMilliseconds = 1;
  static constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

  // What the window's timer is to do.
  enum class Timer { kStop, kIdle, kSlice };

  // The document changed: a copy falls due after the idle time.
  Timer Changed();
  // The document has nothing to keep any more (loaded, saved, let go,
  // blank): no copy is due, and one under way is dropped.
  Timer Unchanged();
  // The timer ran out; `buffer` is the document. Copies the next slice; when
  // the copy is complete, `copy` receives it.
  Timer Tick(const TextBuffer& buffer, std::optional<TextPieces>& copy);
  // True while a copy is under way.
  bool Copying() const { return copying_; }

  // The whole document at once (the program is about to end: no time for slices).
  static TextPieces CopyNow(const TextBuffer& buffer);

 private:
  bool copying_ = false;
  TextPieces pieces_;     // the copy's pieces; those past used_ are kept for reuse
  std::size_t used_ = 0;  // pieces of the copy under way
  std::size_t copied_ = 0;
  std::size_t length_ = 0;
};

}  // namespace tessaline
