// The entry of tessaline-batch. On Windows the arguments arrive in UTF-16
// (wmain) and are converted into the system code page, in which the core
// takes paths and texts; an argument that the code page cannot spell is
// refused rather than changed.
#include <string>
#include <vector>

#include "batch/batch.h"
#include "core/codepage.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A stream is worked in chunks of about a megabyte, each made into a few
// strings of that size: glibc would map every one of them afresh and fault
// its pages in (a third of the time went there). Kept on the heap, they
// reuse the same memory chunk after chunk.
void KeepLargeBlocksOnTheHeap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  KeepLargeBlocksOnTheHeap();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::u16string wide(reinterpret_cast<const char16_t*>(argv[i]));
    std::string arg = tessaline::FromUtf16(wide);
    if (tessaline::ToUtf16(arg) != wide) {
      tessaline::batch::BatchIo io = tessaline::batch::ProcessIo();
      io.writeErr("tessaline-batch: argument " + std::to_string(i) +
                  " holds a character that the system code page cannot spell\n");
      return tessaline::batch::kExitError;
    }
    args.push_back(std::move(arg));
  }
  tessaline::batch::BatchIo io = tessaline::batch::ProcessIo();
  return tessaline::batch::RunBatch(args, io);
}
#else
int main(int argc, char** argv) {
  KeepLargeBlocksOnTheHeap();
  const std::vector<std::string> args(argv + 1, argv + argc);
  tessaline::batch::BatchIo io = tessaline::batch::ProcessIo();
  return tessaline::batch::RunBatch(args, io);
}
#endif
