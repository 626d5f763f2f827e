// The entry of tessaline-batch. On Windows the arguments arrive in UTF-16
// (wmain) and are converted into the system code page, in which the core
// takes paths and texts; an argument that the code page cannot spell is
// refused rather than changed.
#include <string>
#include <vector>

#include "batch/batch.h"
#include "core/codepage.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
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
  const std::vector<std::string> args(argv + 1, argv + argc);
  tessaline::batch::BatchIo io = tessaline::batch::ProcessIo();
  return tessaline::batch::RunBatch(args, io);
}
#endif
