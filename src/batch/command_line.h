// The command line of tessaline-batch: the subcommands, their options and
// their help texts.
#pragma once

#include <string>
#include <vector>

#include "batch/job.h"

namespace tessaline::batch {

struct ParsedCommandLine {
  enum class What { kRun, kHelp, kList, kError };
  What what = What::kRun;
  Job job;
  std::string text;  // kHelp, kList: the text for standard output (UTF-8); kError: the message (system code page)
};

// args: the arguments after the program's name, in the system code page.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace tessaline::batch
