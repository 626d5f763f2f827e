// The document load in one walk: whatever the bytes, under either code page,
// walked in whole pieces and in steps of a few bytes (the first byte of the
// input chooses how many), the same document (text, format, or the same
// refusal) as the steps one after the other give, and a line index that is
// the text's own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/codepage.h"
#include "core/file_encoding.h"
#include "core/line_starts.h"
#include "core/textfile.h"

namespace {

std::string Path() {
  static const std::string path = tessaline::TempFolder() + "/fuzz-document-load-" + std::to_string(getpid());
  return path;
}

// The steps: the whole file read, the binary test, the format, the lines.
std::string Steps(tessaline::LoadedDocument& document) {
  try {
    std::string bytes = tessaline::ReadWholeFile(Path());
    if (tessaline::LooksBinary(bytes)) return "binary";
    tessaline::DecodedFile decoded = tessaline::DecodeFileBytes(std::move(bytes));
    if (decoded.outcome == tessaline::DecodeOutcome::kCannotOpen) return "cannot open";
    document.format = decoded.format;
    document.memoText = tessaline::TextFileLinesToMemoText(decoded.text);
  } catch (const tessaline::Exception& e) {
    return e.Message();
  }
  return "";
}

std::string Walk(tessaline::LoadedDocument& document) {
  try {
    document = tessaline::LoadDocument(Path());
  } catch (const tessaline::EBinaryFile&) {
    return "binary";
  } catch (const tessaline::EUnconvertibleFile&) {
    return "cannot open";
  } catch (const tessaline::Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(Path().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const std::size_t step = size == 0 ? 1 : 1 + data[0] % 16;
  for (int codePage : {tessaline::kCodePageGbk, tessaline::kCodePageUtf8}) {
    tessaline::SetSystemCodePage(codePage);
    tessaline::LoadedDocument steps;
    const std::string refusal = Steps(steps);
    for (std::size_t walkStep : {std::size_t{0}, step}) {
      tessaline::SetLoadWalkStepForTesting(walkStep);
      tessaline::LoadedDocument walk;
      if (refusal != Walk(walk)) std::abort();
      if (walk.memoText != steps.memoText || !(walk.format == steps.format)) std::abort();
      const tessaline::LineStarts own(walk.memoText);
      if (own.Count() != walk.memoLineStarts.Count()) std::abort();
      for (std::size_t k = 0; k < own.Count(); ++k) {
        if (own.At(k) != walk.memoLineStarts.At(k)) std::abort();
      }
    }
  }
  std::remove(Path().c_str());
  return 0;
}
