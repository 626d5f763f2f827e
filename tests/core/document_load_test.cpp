// The document load: what a file gives the memo (its bytes with the memo's
// breaks, the index of its lines), the format the document keeps and what is
// refused, on the files that matter, each walked in whole pieces and in
// small steps (so that every break, character and marker also falls between
// two steps), and a file that changes its size while it is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/codepage.h"
#include "core/file_encoding.h"
#include "core/line_starts.h"
#include "core/rtl.h"
#include "core/textfile.h"
#include "support/environment.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPiece = kLoadReadPiece;

struct Expected {
  std::string memo;
  std::optional<Encoding> encoding;  // none: the desktop's (a file of ASCII)
  bool bom = false;
  bool asIs = false;
  LineBreaks breaks = LineBreaks::kCrLf;
  bool finalBreak = true;
};

struct LoadCase {
  const char* name;
  std::function<std::string()> file;
  // The document, or the refusal's text before the path (the load names the file).
  std::function<Expected()> document;
  const char* refusal = nullptr;
};

Expected Doc(std::string memo, std::optional<Encoding> encoding, LineBreaks breaks = LineBreaks::kCrLf,
             bool finalBreak = true, bool bom = false, bool asIs = false) {
  return Expected{std::move(memo), encoding, bom, asIs, breaks, finalBreak};
}

constexpr auto kLf = LineBreaks::kLf;
constexpr auto kCrLf = LineBreaks::kCrLf;
const std::optional<Encoding> kAscii;

// Valid UTF-8 of more than a piece that is also valid GBK ("é" is the GBK
// pair C3 A9): which of the two the file is, its end tells.
std::string Utf8BeyondAPiece() {
  std::string text;
  while (text.size() < kPiece + 1000) text += "\xC3\xA9 x\r\n";
  return text;
}

// Lines enough for several pieces, each followed by `lineBreak`.
std::string ManyLines(const char* lineBreak) {
  std::string text;
  for (std::size_t i = 0; i < 3 * kPiece / 10; ++i) text += "line " + std::to_string(i) + lineBreak;
  return text;
}

const std::vector<LoadCase>& Cases() {
  static const std::vector<LoadCase> cases = {
      {"Empty", [] { return std::string(); }, [] { return Doc("", kAscii); }},
      {"CrLf", [] { return std::string("a\r\nb\r\n"); }, [] { return Doc("a\r\nb\r\n", kAscii); }},
      {"Lf", [] { return std::string("a\nb\n\nc\n"); }, [] { return Doc("a\r\nb\r\n\r\nc\r\n", kAscii, kLf); }},
      {"MixedIsCrLf", [] { return std::string("a\nb\r\nc\n"); }, [] { return Doc("a\r\nb\r\nc\r\n", kAscii); }},
      {"NoFinalBreak", [] { return std::string("a\nb"); }, [] { return Doc("a\r\nb\r\n", kAscii, kLf, false); }},
      {"OnlyALastLine", [] { return std::string("abc"); }, [] { return Doc("abc\r\n", kAscii, kCrLf, false); }},
      {"LoneCrStays", [] { return std::string("a\rb\r\n\r"); }, [] { return Doc("a\rb\r\n\r\r\n", kAscii, kCrLf, false); }},
      {"CrCrLf", [] { return std::string("a\r\r\nb\n"); }, [] { return Doc("a\r\r\nb\r\n", kAscii); }},
      {"Gbk", [] { return std::string("\xD6\xD0\xCE\xC4\r\nx\r\n"); },
       [] { return Doc("\xD6\xD0\xCE\xC4\r\nx\r\n", Encoding::kGbk); }},
      {"GbkLf", [] { return std::string("\xD6\xD0\n\xCE\xC4"); },
       [] { return Doc("\xD6\xD0\r\n\xCE\xC4\r\n", Encoding::kGbk, kLf, false); }},
      {"Utf8", [] { return std::string("\xE4\xB8\xAD\xE6\x96\x87\nx\n"); },
       [] { return Doc("\xE4\xB8\xAD\xE6\x96\x87\r\nx\r\n", Encoding::kUtf8, kLf); }},
      {"Utf8WithMark", [] { return std::string("\xEF\xBB\xBF\xE4\xB8\xAD\r\n"); },
       [] { return Doc("\xE4\xB8\xAD\r\n", Encoding::kUtf8, kCrLf, true, true); }},
      {"AsciiWithUtf8Mark", [] { return std::string("\xEF\xBB\xBF" "a\n"); },
       [] { return Doc("a\r\n", Encoding::kUtf8, kLf, true, true); }},
      {"NotUtf8AfterItsMark", [] { return std::string("\xEF\xBB\xBF\xD6\xD0\r\n"); },
       [] { return Doc("\xD6\xD0\r\n", Encoding::kUtf8, kCrLf, true, true, true); }},
      {"RawBytes", [] { return std::string("a\x80\xFF\r\n\xD6"); },
       [] { return Doc("a\x80\xFF\r\n\xD6\r\n", Encoding::kGbk, kCrLf, false, false, true); }},
      {"Utf16Le", [] { return std::string("\xFF\xFE" "a\0\n\0\x2D\x4E\r\0\n\0", 12); },
       [] { return Doc("a\r\n\xE4\xB8\xAD\r\n", Encoding::kUtf16Le, kCrLf, true, true); }},
      {"Utf16BeLf", [] { return std::string("\xFE\xFF\0a\0\n\0b", 8); },
       [] { return Doc("a\r\nb\r\n", Encoding::kUtf16Be, kLf, false, true); }},
      {"Utf16OfAnOddLength", [] { return std::string("\xFF\xFE" "a\0b", 5); }, nullptr,
       "文件不是有效的 UTF-16 文本，无法打开："},
      {"Utf16LoneSurrogate", [] { return std::string("\xFF\xFE" "a\0\x3D\xD8\n\0", 8); }, nullptr,
       "文件不是有效的 UTF-16 文本，无法打开："},
      {"Binary", [] { return std::string("ab\0cd\r\n", 7); }, nullptr, "无法打开二进制文件："},
      {"BinaryAtTheProbesEnd", [] { return std::string(kBinaryProbeSize - 1, 'a') + std::string(1, '\0') + "\n"; },
       nullptr, "无法打开二进制文件："},
      {"ZeroAfterTheProbe",
       [] { return std::string(kBinaryProbeSize, 'a') + std::string(1, '\0') + "\n"; },
       [] { return Doc(std::string(kBinaryProbeSize, 'a') + std::string(1, '\0') + "\r\n", kAscii, kLf); }},
      {"EndOfFileMarker", [] { return std::string("a\r\nb\x1A\r\n\x1A\x1A\n"); },
       [] { return Doc("a\r\nb\r\n", kAscii, kCrLf, false); }},
      {"CtrlZInTheText", [] { return std::string("a\x1A" "b\n"); }, [] { return Doc("a\x1A" "b\r\n", kAscii, kLf); }},
      {"OnlyBreaks", [] { return std::string("\n\r\n\n"); }, [] { return Doc("\r\n\r\n\r\n", kAscii); }},
      // Across the end of the first piece read.
      {"CrLfAcrossThePiece", [] { return std::string(kPiece - 1, 'a') + "\r\nb\r\n"; },
       [] { return Doc(std::string(kPiece - 1, 'a') + "\r\nb\r\n", kAscii); }},
      {"CrAtThePiecesEndThenLoneLf", [] { return std::string(kPiece - 1, 'a') + "\r\nb\n"; },
       [] { return Doc(std::string(kPiece - 1, 'a') + "\r\nb\r\n", kAscii); }},
      {"LoneLfAtTheNextPiecesStart", [] { return std::string(kPiece, 'a') + "\nb\n"; },
       [] { return Doc(std::string(kPiece, 'a') + "\r\nb\r\n", kAscii, kLf); }},
      {"LoneCrAtThePiecesEnd", [] { return std::string(kPiece - 1, 'a') + "\rb\r\n"; },
       [] { return Doc(std::string(kPiece - 1, 'a') + "\rb\r\n", kAscii); }},
      {"Utf8AcrossThePiece", [] { return std::string(kPiece - 1, 'a') + "\xE4\xB8\xAD\n"; },
       [] { return Doc(std::string(kPiece - 1, 'a') + "\xE4\xB8\xAD\r\n", Encoding::kUtf8, kLf); }},
      {"GbkAcrossThePiece", [] { return std::string(kPiece - 1, 'a') + "\xD6\xD0\n"; },
       [] { return Doc(std::string(kPiece - 1, 'a') + "\xD6\xD0\r\n", Encoding::kGbk, kLf); }},
      {"Utf8ThenGbkBeyondAPiece", [] { return Utf8BeyondAPiece() + "\xD6\xD0\r\n"; },
       [] { return Doc(Utf8BeyondAPiece() + "\xD6\xD0\r\n", Encoding::kGbk); }},
      {"Utf8ThenNeitherBeyondAPiece", [] { return Utf8BeyondAPiece() + "\xFF\r\n"; },
       [] { return Doc(Utf8BeyondAPiece() + "\xFF\r\n", Encoding::kGbk, kCrLf, true, false, true); }},
      {"Utf8BeyondAPiece", [] { return Utf8BeyondAPiece() + "\xE4\xB8\xAD\r\n"; },
       [] { return Doc(Utf8BeyondAPiece() + "\xE4\xB8\xAD\r\n", Encoding::kUtf8); }},
      {"MarkerAcrossThePiece", [] { return std::string(kPiece - 2, 'a') + "\r\n\x1A\r\n\x1A\n"; },
       [] { return Doc(std::string(kPiece - 2, 'a') + "\r\n", kAscii); }},
      {"TextAfterACtrlZAcrossThePiece", [] { return std::string(kPiece - 1, 'a') + "\x1A" "b\n"; },
       [] { return Doc(std::string(kPiece - 1, 'a') + "\x1A" "b\r\n", kAscii, kLf); }},
      {"Utf16SurrogatePairAcrossThePiece",
       [] {
         std::string file = "\xFF\xFE";
         while (file.size() < kPiece - 2) file += std::string("a\0", 2);
         return file + std::string("\x3D\xD8\x00\xDE\n\0", 6);  // U+1F600, LF
       },
       [] {
         return Doc(std::string((kPiece - 4) / 2, 'a') + "\xF0\x9F\x98\x80\r\n", Encoding::kUtf16Le, kLf, true, true);
       }},
      {"ManyLfLinesOverSeveralPieces", [] { return ManyLines("\n"); }, [] { return Doc(ManyLines("\r\n"), kAscii, kLf); }},
  };
  return cases;
}

class DocumentLoadTest : public testing::TestWithParam<std::tuple<std::size_t, int, std::size_t>> {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("document_load_test");
    ASSERT_FALSE(dir_.empty());
    path_ = (fs::path(dir_) / "doc.txt").string();
    SetSystemCodePage(std::get<1>(GetParam()));
    SetLoadWalkStepForTesting(std::get<2>(GetParam()));
  }
  void TearDown() override {
    SetLoadWalkStepForTesting(0);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const LoadCase& Case() const { return Cases()[std::get<0>(GetParam())]; }
  std::string dir_;
  std::string path_;
};

TEST_P(DocumentLoadTest, GivesTheMemoItsBytesTheFormatOrTheRefusal) {
  const LoadCase& c = Case();
  const std::string file = c.file();
  std::ofstream(path_, std::ios::binary) << file;
  if (c.refusal != nullptr) {
    try {
      LoadDocument(path_);
      ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), FromUtf8(c.refusal) + path_);
    }
    return;
  }
  const Expected expected = c.document();
  LoadedDocument document = LoadDocument(path_);
  ASSERT_EQ(document.memoText.size(), expected.memo.size());
  ASSERT_TRUE(document.memoText == expected.memo);
  EXPECT_EQ(document.format.encoding, expected.encoding.value_or(SystemEncoding()));
  EXPECT_EQ(document.format.bom, expected.bom);
  EXPECT_EQ(document.format.asIs, expected.asIs);
  EXPECT_EQ(document.format.breaks, expected.breaks);
  EXPECT_EQ(document.format.finalBreak, expected.finalBreak);
  // The index is the text's own.
  const LineStarts own(document.memoText);
  ASSERT_EQ(document.memoLineStarts.Count(), own.Count());
  for (std::size_t k = 0; k < own.Count(); ++k) ASSERT_EQ(document.memoLineStarts.At(k), own.At(k)) << k;
  // The file it was read from, for the save's check.
  EXPECT_TRUE(document.file.Known());
  EXPECT_EQ(document.file.size, file.size());
  EXPECT_EQ(CheckLoadedFile(document.file), LoadedFileState::kUnchanged);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<std::size_t, int, std::size_t>>& info) {
  const std::size_t step = std::get<2>(info.param);
  return std::string(Cases()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) == kCodePageGbk ? "_GbkDesktop" : "_Utf8Desktop") +
         (step == 0 ? std::string("_WholePieces") : "_StepsOf" + std::to_string(step));
}

INSTANTIATE_TEST_SUITE_P(Files, DocumentLoadTest,
                         testing::Combine(testing::Range<std::size_t>(0, Cases().size()),
                                          testing::Values(kCodePageGbk, kCodePageUtf8),
                                          testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{5})),
                         CaseName);

// ---- a file that changes while it is read ----

// The file grows or shrinks once the first piece is read: the load reads on
// to the end as it is then, and keeps the identity the file had at the open,
// so that the save's check sees the change.
struct ChangeCase {
  const char* name;
  std::uint64_t sizeAfter;  // the file's size once the first piece is read (grown: its end appended)
};

class ChangedWhileReadTest : public testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("document_load_change");
    ASSERT_FALSE(dir_.empty());
    path_ = (fs::path(dir_) / "doc.txt").string();
    SetSystemCodePage(kCodePageGbk);
  }
  void TearDown() override {
    FileReading::SetReadHookForTesting(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  static void ChangeOnce(const std::string& path, std::uint64_t bytesRead) {
    if (changed_ || bytesRead < kPiece) return;
    changed_ = true;
    fs::resize_file(path, sizeAfter_);
  }
  static inline bool changed_ = false;
  static inline std::uint64_t sizeAfter_ = 0;
  std::string dir_;
  std::string path_;
};

TEST_P(ChangedWhileReadTest, ReadsToTheEndAsItIsAndKeepsTheIdentityOfTheOpen) {
  std::string file;
  for (int i = 0; file.size() < 2 * kPiece; ++i) file += "insert " + std::to_string(i) + ";\n";
  std::ofstream(path_, std::ios::binary) << file;
  changed_ = false;
  sizeAfter_ = GetParam().sizeAfter;
  FileReading::SetReadHookForTesting(&ChangeOnce);
  const LoadedDocument document = LoadDocument(path_);
  FileReading::SetReadHookForTesting(nullptr);
  ASSERT_TRUE(changed_);

  // What stands in the file now, as far as it was read: the first piece
  // whole, then the rest as the change left it (a grown file's new end reads
  // as zeros).
  std::string now = file;
  now.resize(static_cast<std::size_t>(sizeAfter_), '\0');
  const std::string read = file.substr(0, kPiece) + (now.size() > kPiece ? now.substr(kPiece) : std::string());
  const std::string expected = TextFileLinesToMemoText(read);
  EXPECT_TRUE(document.memoText == expected);
  EXPECT_EQ(document.file.size, file.size());
  EXPECT_EQ(CheckLoadedFile(document.file), LoadedFileState::kChanged);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChangedWhileReadTest,
                         testing::Values(ChangeCase{"Grows", 2 * kPiece + 100000},
                                         ChangeCase{"ShrinksWithinTheSecondPiece", kPiece + 1000},
                                         ChangeCase{"ShrinksBelowWhatWasRead", 1000}),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaline
