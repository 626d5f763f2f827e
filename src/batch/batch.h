// tessaline-batch: the window's commands from the command line, over the
// core alone. RunBatch is the whole program, given its arguments (in the
// system code page) and its three streams; main() only converts the native
// arguments and wires the process's streams.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::batch {

// The program's standard streams. read: bytes read into the buffer, 0 at the
// end, -1 on an error. write: false on an error (a closed pipe, a full disk).
struct BatchIo {
  std::function<long long(char* buffer, std::size_t size)> readIn;
  std::function<bool(std::string_view bytes)> writeOut;
  std::function<bool(std::string_view bytes)> writeErr;
};

// Tuning that the command line does not offer: tests make the stream's chunks
// small so that every boundary is crossed in a few lines.
struct BatchSettings {
  std::size_t chunkBytes = std::size_t{1} << 20;  // a stream is read in chunks of whole lines of about this size
};

// Exit statuses, as diff and grep have them.
inline constexpr int kExitChanged = 0;    // a command changed something (check-ids: every number passed)
inline constexpr int kExitUnchanged = 1;  // nothing to change (check-ids: a number failed)
inline constexpr int kExitError = 2;      // a usage error, a refusal, a file that could not be read or written

// args: the arguments after the program's name.
int RunBatch(const std::vector<std::string>& args, BatchIo& io, const BatchSettings& settings = {});

// The process's own streams (binary on Windows).
BatchIo ProcessIo();

}  // namespace tessaline::batch
