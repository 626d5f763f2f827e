#include "core/background_free.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tessaline {

namespace {

constexpr std::size_t kFreedAtOnce = std::size_t{8} << 20;

// Gives the pages of a buffer's bytes back to the system a few megabytes at
// a time before the buffer is freed. Unmapping a block holds the process's
// address space locked for as long as it takes (tens of milliseconds for
// hundreds of megabytes), and any thread that maps memory meanwhile, the
// window's thread too, waits; a piece at a time, nobody waits long. The bytes
// are the buffer's storage, from the start of its first part to the end of
// its second, and nothing reads them again.
void ReleasePages(const char* from, const char* to) {
#if !defined(_WIN32)
  if (from == nullptr || to == nullptr) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(to)) / page * page;
  constexpr std::uintptr_t kPiece = std::uintptr_t{4} << 20;
  for (std::uintptr_t at = begin; at < end; at += kPiece) {
    ::madvise(reinterpret_cast<void*>(at), std::min(kPiece, end - at), MADV_DONTNEED);
  }
#else
  (void)from;
  (void)to;
#endif
}

// A block handed over: a buffer, or the bytes of a text.
struct Block {
  TextBuffer buffer;
  std::string text;
  void ReleasePages() const {
    if (!text.empty()) {
      tessaline::ReleasePages(text.data(), text.data() + text.capacity());
    } else {
      tessaline::ReleasePages(buffer.Part1().data(), buffer.Part2().data() + buffer.Part2().size());
    }
  }
};

// The freeing thread and what waits for it. Made on first use and never
// destroyed: a memo may give up its text while the process ends, after
// every static object has gone; the thread then ends with the process.
struct Freer {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable idle;
  std::vector<Block> queue;
  std::size_t pending = 0;  // handed over and not yet freed

  Freer() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    for (;;) {
      std::vector<Block> batch;
      {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [this] { return !queue.empty(); });
        batch.swap(queue);
      }
      const std::size_t freed = batch.size();
      for (const Block& block : batch) block.ReleasePages();
      batch.clear();
      {
        const std::lock_guard<std::mutex> lock(mutex);
        pending -= freed;
      }
      idle.notify_all();
    }
  }
};

Freer& TheFreer() {
  static Freer* const freer = new Freer;
  return *freer;
}

}  // namespace

void FreeInBackground(TextBuffer&& buffer) {
  if (buffer.CapacityBytes() < kFreedAtOnce) {
    TextBuffer gone = std::move(buffer);
    return;
  }
  Freer& freer = TheFreer();
  {
    const std::lock_guard<std::mutex> lock(freer.mutex);
    freer.queue.push_back(Block{std::move(buffer), std::string()});
    ++freer.pending;
  }
  freer.work.notify_one();
}

void FreeInBackground(std::string&& text) {
  if (text.capacity() < kFreedAtOnce) {
    std::string gone = std::move(text);
    return;
  }
  Freer& freer = TheFreer();
  {
    const std::lock_guard<std::mutex> lock(freer.mutex);
    freer.queue.push_back(Block{TextBuffer(), std::move(text)});
    ++freer.pending;
  }
  freer.work.notify_one();
}

void WaitForBackgroundFrees() {
  Freer& freer = TheFreer();
  std::unique_lock<std::mutex> lock(freer.mutex);
  freer.idle.wait(lock, [&freer] { return freer.pending == 0; });
}

}  // namespace tessaline
