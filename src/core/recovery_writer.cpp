#include "core/recovery_writer.h"

#include <string_view>
#include <vector>
#include <utility>

namespace tessaline {

RecoveryWriter::RecoveryWriter(RecoveryStore& store) : store_(store), thread_([this] { Run(); }) {}

RecoveryWriter::~RecoveryWriter() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RecoveryWriter::Write(RecoveryInfo info, TextPieces text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy not yet written is freed by the worker, not by the caller's thread.
    if (pending_) dropped_.push_back(std::move(pending_->text));
    pending_ = Copy{std::move(info), std::move(text)};
  }
  wake_.notify_all();
}

void RecoveryWriter::Discard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_) dropped_.push_back(std::move(pending_->text));
    pending_.reset();
    discardPending_ = true;
    cancel_.store(true);
  }
  wake_.notify_all();
}

void RecoveryWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !busy_ && !pending_ && !discardPending_; });
}

void RecoveryWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || pending_ || discardPending_ || !dropped_.empty(); });
    busy_ = true;
    if (!dropped_.empty()) {
      std::vector<TextPieces> dropped = std::move(dropped_);
      dropped_.clear();
      lock.unlock();
      for (TextPieces& copy : dropped) {
        while (!copy.empty()) copy.pop_back();
      }
      dropped.clear();
      lock.lock();
    }
    if (!pending_ && !discardPending_) {
      busy_ = false;
      done_.notify_all();
      if (stopping_) return;  // nothing left to do
      continue;
    }
    if (discardPending_) {
      // A removal comes before any copy asked for after it.
      discardPending_ = false;
      cancel_.store(false);
      lock.unlock();
      lastError_.store(store_.DiscardEdits());
      lock.lock();
    } else {
      Copy copy = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      std::vector<std::string_view> pieces(copy.text.begin(), copy.text.end());
      const int err = store_.WriteEdits(copy.info, pieces, &cancel_);
      lastError_.store(err);
      if (err == 0) writesDone_.fetch_add(1);
      // The copy's memory goes before the next one is taken, a piece at a time.
      pieces.clear();
      while (!copy.text.empty()) copy.text.pop_back();
      lock.lock();
    }
    busy_ = false;
    done_.notify_all();
  }
}

}  // namespace tessaline
