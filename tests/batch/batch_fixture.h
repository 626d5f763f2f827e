// The command-line program run in-process: its arguments, its standard input
// from a string, its two outputs into strings; a folder of its own for the
// files of a test, in the system code page 936.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "core/codepage.h"
#include "core/os.h"
#include "core/rtl.h"
#include "core/textfile.h"

namespace batch_test {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

inline Ran RunProgram(const std::vector<std::string>& args, std::string_view input = {},
                      const tessaline::batch::BatchSettings& settings = {}) {
  Ran ran;
  std::size_t at = 0;
  tessaline::batch::BatchIo io;
  io.readIn = [&](char* buffer, std::size_t size) -> long long {
    const std::size_t n = std::min(size, input.size() - at);
    std::copy_n(input.data() + at, n, buffer);
    at += n;
    return static_cast<long long>(n);
  };
  io.writeOut = [&](std::string_view bytes) {
    ran.out.append(bytes);
    return true;
  };
  io.writeErr = [&](std::string_view bytes) {
    ran.err.append(bytes);
    return true;
  };
  ran.status = tessaline::batch::RunBatch(args, io, settings);
  return ran;
}

// GBK text from UTF-8 (the tests run in code page 936).
inline std::string Gbk(std::string_view utf8) { return tessaline::FromUtf8(utf8, tessaline::kCodePageGbk); }

class BatchTest : public testing::Test {
 protected:
  void SetUp() override {
    previousCodePage_ = tessaline::SystemCodePage();
    tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
    const std::string base = tessaline::CreateTempFile("tslbatch");
    tessaline::RemoveFile(base);
    dir_ = base + ".d";
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    tessaline::SetSystemCodePage(previousCodePage_);
  }

  // A path in the test's folder (a name in the system code page).
  std::string Path(std::string_view name) const {
    return dir_ + static_cast<char>(tessaline::os::PathDelimiter()) + std::string(name);
  }
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Path(name);
    tessaline::WriteFileSafely(path, bytes);
    return path;
  }
  static std::string Read(const std::string& path) { return tessaline::ReadWholeFile(path); }

  std::string dir_;

 private:
  int previousCodePage_ = 0;
};

}  // namespace batch_test
