// RecoveryWriter: writes and removes a session's record of unsaved edits
// (recovery_store.h) on a worker thread of its own, so that the window never
// waits for the disk.
//
// Every request runs in the order it was made. A newer copy replaces one not
// yet started; a removal stops a write under way (its temporary file goes,
// the record stays as it was) and then removes the record, so a copy written
// before a save or a "no" never comes back after it. Wait() returns once
// everything asked for is done: the program calls it before it ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/recovery_schedule.h"
#include "core/recovery_store.h"

namespace tessaline {

class RecoveryWriter {
 public:
  // `store` is open and outlives the writer.
  explicit RecoveryWriter(RecoveryStore& store);
  // Finishes what was asked for, then stops the thread.
  ~RecoveryWriter();
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;

  // Writes `text` (the memo's text, in pieces) as the session's record; the
  // pieces are freed on the worker's thread, one by one.
  void Write(RecoveryInfo info, TextPieces text);
  // Removes the session's record, after stopping any write of it.
  void Discard();
  // Blocks until every request made so far is done.
  void Wait();
  // The outcome of the last write or removal: 0, or errno.
  int LastError() const { return lastError_.load(); }
  // Writes done (records renamed into place), for tests and benchmarks.
  unsigned WritesDone() const { return writesDone_.load(); }

 private:
  struct Copy {
    RecoveryInfo info;
    TextPieces text;
  };
  void Run();

  RecoveryStore& store_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<Copy> pending_;
  std::vector<TextPieces> dropped_;  // copies replaced before they were written, freed by the worker
  bool discardPending_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::atomic<int> lastError_{0};
  std::atomic<unsigned> writesDone_{0};
  std::thread thread_;
};

}  // namespace tessaline
