// A document's file format: the encoding decision, the line-break style, and
// the conversions file bytes <-> memo text, which either come back byte for
// byte or are not made. Every decision and every text is the same on both
// desktops (system code pages 936 and 65001).
#include "core/file_encoding.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/text_buffer.h"
#include "core/textfile.h"

namespace tessaline {

void PrintTo(Encoding e, std::ostream* os) { *os << EncodingName(e); }
void PrintTo(const DetectedEncoding& d, std::ostream* os) {
  *os << EncodingName(d.encoding) << (d.bom ? " with mark" : "");
}
void PrintTo(const FileFormat& f, std::ostream* os) {
  *os << EncodingName(f.encoding) << (f.bom ? " BOM" : "") << (f.breaks == LineBreaks::kLf ? " LF" : " CRLF")
      << (f.finalBreak ? "" : " no-final-break") << (f.asIs ? " as-is" : "");
}

namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A text written out in an encoding by the code page's own routines, which
// the code under test does not use for UTF-16.
std::string Encode(std::string_view utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::kGbk: return FromUtf8(utf8, kCodePageGbk);
    case Encoding::kUtf8: return std::string(utf8);
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      std::string out;
      for (char16_t u : ToUtf16(utf8, kCodePageUtf8)) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += encoding == Encoding::kUtf16Be ? high : low;
        out += encoding == Encoding::kUtf16Be ? low : high;
      }
      return out;
    }
  }
  return {};
}

std::string MarkOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8: return "\xEF\xBB\xBF";
    case Encoding::kUtf16Le: return "\xFF\xFE";
    case Encoding::kUtf16Be: return "\xFE\xFF";
    case Encoding::kGbk: return "";
  }
  return "";
}

// Pins the system code page for the test and puts the previous one back.
class CodePageScope {
 public:
  explicit CodePageScope(int codePage) : previous_(SystemCodePage()) { SetSystemCodePage(codePage); }
  ~CodePageScope() { SetSystemCodePage(previous_); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  int previous_;
};

std::string CodePageName(int codePage) { return codePage == kCodePageGbk ? "Gbk" : "Utf8"; }

// ---- the decision ------------------------------------------------------------------

struct DecisionCase {
  const char* name;
  std::string bytes;
  DetectedEncoding underGbk;   // system code page 936
  DetectedEncoding underUtf8;  // system code page 65001
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

constexpr DetectedEncoding kGbk{Encoding::kGbk, false};
constexpr DetectedEncoding kUtf8{Encoding::kUtf8, false};
constexpr DetectedEncoding kRaw{Encoding::kGbk, false, true};

const std::vector<DecisionCase> kDecisionCases = {
    {"Empty", "", kGbk, kUtf8},
    {"AsciiIsTheSystemCodePage", "select 1;\r\n", kGbk, kUtf8},
    {"Utf8Mark", "\xEF\xBB\xBFselect 1;", {Encoding::kUtf8, true}, {Encoding::kUtf8, true}},
    {"Utf8MarkAlone", "\xEF\xBB\xBF", {Encoding::kUtf8, true}, {Encoding::kUtf8, true}},
    // What follows a UTF-8 mark and is not UTF-8 is raw bytes, the mark kept.
    {"Utf8MarkBeforeGbkBytes", "\xEF\xBB\xBF\xD6\xD0", {Encoding::kUtf8, true, true}, {Encoding::kUtf8, true, true}},
    {"Utf16LeMark", std::string("\xFF\xFE" "a\0", 4), {Encoding::kUtf16Le, true}, {Encoding::kUtf16Le, true}},
    {"Utf16BeMark", std::string("\xFE\xFF\0a", 4), {Encoding::kUtf16Be, true}, {Encoding::kUtf16Be, true}},
    {"Utf8Chinese", "select '\xE4\xB8\xAD\xE6\x96\x87';", kUtf8, kUtf8},
    {"Utf8OutsideTheBmp", "\xF0\x9F\x98\x80", kUtf8, kUtf8},
    {"GbkChinese", "select '\xD6\xD0\xCE\xC4';", kGbk, kGbk},
    {"GbkEuroSign", "\x80", kGbk, kGbk},
    // Two GBK characters that are valid UTF-8 too: UTF-8 wins.
    {"BothValidTwoByteSequence", "\xC2\xB7", kUtf8, kUtf8},         // U+00B7 / GBK "路"
    {"BothValidThreeBytesAndAscii", "\xE4\xB8\xAD" "A", kUtf8, kUtf8},  // "中A" / two GBK pairs
    // Not UTF-8, but GBK.
    {"OverlongUtf8IsGbk", "\xC0\xAF", kGbk, kGbk},
    {"EncodedSurrogateIsGbk", "\xED\xA0\x80", kGbk, kGbk},
    {"TruncatedUtf8IsGbk", "\xE4\xB8", kGbk, kGbk},
    // U+F781 is a character of UTF-8 like any other: the memo shows it as
    // its three bytes and keeps them.
    {"EscapeRangeIsUtf8", "\xEF\x9E\x81", kUtf8, kUtf8},
    // Valid in neither: raw bytes, on both desktops.
    {"ByteFF", "ab\xFF", kRaw, kRaw},
    {"GbkLeadAtTheEnd", "\xD6\xD0\xD6", kRaw, kRaw},
    {"GbkLeadBeforeANonTrailByte", "\xD6\x7F", kRaw, kRaw},
};

class EncodingDecisionTest : public ::testing::TestWithParam<std::tuple<DecisionCase, int>> {};

TEST_P(EncodingDecisionTest, DecidesTheEncoding) {
  const auto& [c, codePage] = GetParam();
  CodePageScope scope(codePage);
  EXPECT_EQ(DetectEncoding(c.bytes), codePage == kCodePageGbk ? c.underGbk : c.underUtf8) << Hex(c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodingDecisionTest,
                         ::testing::Combine(::testing::ValuesIn(kDecisionCases),
                                            ::testing::Values(kCodePageGbk, kCodePageUtf8)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  CodePageName(std::get<1>(info.param));
                         });

// The validator's fast path takes 8 ASCII bytes at a time: a character or a
// fault at every offset around it.
TEST(Utf8ValidityTest, AtEveryOffsetAroundTheAsciiBlocks) {
  const std::vector<std::pair<std::string, bool>> pieces = {
      {"\xC2\xB7", true},         {"\xE4\xB8\xAD", true},     {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xC1\xBF", false},         // overlong
      {"\xE0\x9F\xBF", false},     // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xBF\xBF", false},     // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xEF\x9F\xBF", true},      // U+F7FF, a character the memo shows as its bytes
      {"\xEF\x9E\x80", true},      // U+F780
      {"\xEF\x9D\xBF", true},      // U+F77F
      {"\xEF\xA0\x80", true},      // U+F800
      {"\x80", false},             {"\xFF", false},
      {"\xE4\xB8", false},  // cut short
  };
  for (const auto& [piece, valid] : pieces) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 1, 9}) {
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
        EXPECT_EQ(IsValidUtf8(text), valid) << Hex(text);
      }
    }
  }
}

// ---- line breaks -------------------------------------------------------------------

struct BreakCase {
  const char* text;
  LineBreaks breaks;
  bool finalBreak;
};

TEST(LineBreakStyleTest, StyleAndLastBreak) {
  const std::vector<BreakCase> cases = {
      {"a\nb\n", LineBreaks::kLf, true},       {"a\nb", LineBreaks::kLf, false},
      {"a\r\nb\r\n", LineBreaks::kCrLf, true}, {"a\r\nb", LineBreaks::kCrLf, false},
      {"a\nb\r\n", LineBreaks::kCrLf, true},   {"a\r\nb\nc", LineBreaks::kCrLf, false},  // mixed
      {"ab", LineBreaks::kCrLf, false},        {"", LineBreaks::kCrLf, true},
      {"a\rb\r", LineBreaks::kCrLf, false},    // a lone CR is no break
      {"a\r\r\n", LineBreaks::kCrLf, true},    {"\n", LineBreaks::kLf, true},
      // The end-of-file marker and what follows it are not read; a byte 26 before text is text.
      {"a\n\x1A", LineBreaks::kLf, true},      {"a\x1A", LineBreaks::kCrLf, false},
      {"a\x1A\n", LineBreaks::kCrLf, false},    {"a\x1A" "b\n", LineBreaks::kLf, true},
      {"a\n\x1A\r\n\x1A", LineBreaks::kLf, true},
  };
  for (const BreakCase& c : cases) {
    EXPECT_EQ(DetectLineBreaks(c.text), c.breaks) << Hex(c.text);
    EXPECT_EQ(EndsWithLineBreak(c.text), c.finalBreak) << Hex(c.text);
  }
}

// ---- round trips of unchanged files ---------------------------------------------------

struct Flavour {
  Encoding encoding;
  bool bom;
};

struct BreakForm {
  const char* name;
  std::vector<std::string> breaks;  // after each line; "" for none
  LineBreaks style;
  const char* savedBreak;  // the break every line has after the save ("" keeps the file's)
};

const std::vector<Flavour> kFlavours = {
    {Encoding::kGbk, false},     {Encoding::kUtf8, false},    {Encoding::kUtf8, true},
    {Encoding::kUtf16Le, true},  {Encoding::kUtf16Be, true},
};

const std::vector<BreakForm> kBreakForms = {
    {"Lf", {"\n", "\n", "\n"}, LineBreaks::kLf, ""},
    {"LfNoFinalBreak", {"\n", "\n", ""}, LineBreaks::kLf, ""},
    {"CrLf", {"\r\n", "\r\n", "\r\n"}, LineBreaks::kCrLf, ""},
    {"CrLfNoFinalBreak", {"\r\n", "\r\n", ""}, LineBreaks::kCrLf, ""},
    {"Mixed", {"\r\n", "\n", "\r\n"}, LineBreaks::kCrLf, "\r\n"},
    {"None", {"", "", ""}, LineBreaks::kCrLf, ""},
};

// Chinese, full-width forms, the euro sign, ASCII: all in GBK and in Unicode.
const std::vector<std::string> kLines = {"select '中文', '０１２' from t;", "", "insert 'ｅｕｒｏ €';"};

class FileRoundTripTest : public ::testing::TestWithParam<std::tuple<int, Flavour, BreakForm>> {};

TEST_P(FileRoundTripTest, UnchangedFileComesBackByteForByte) {
  const auto& [codePage, flavour, form] = GetParam();
  CodePageScope scope(codePage);
  std::string fileUtf8;
  std::string savedUtf8;
  std::string memoUtf8;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    fileUtf8 += kLines[i] + form.breaks[i];
    const std::string saved = form.savedBreak[0] != '\0' && !form.breaks[i].empty() ? form.savedBreak : form.breaks[i];
    savedUtf8 += kLines[i] + saved;
    // The memo: every line followed by CR LF; no break splits nothing.
    memoUtf8 += kLines[i] + (form.breaks[i].empty() && i + 1 < kLines.size() ? "" : "\r\n");
  }
  const std::string mark = flavour.bom ? MarkOf(flavour.encoding) : "";
  const std::string file = mark + Encode(fileUtf8, flavour.encoding);

  DecodedFile decoded = DecodeFileBytes(file);
  ASSERT_EQ(decoded.outcome, DecodeOutcome::kExact);
  FileFormat expected;
  expected.encoding = flavour.encoding;
  expected.bom = flavour.bom;
  expected.breaks = form.style;
  expected.finalBreak = !form.breaks.back().empty();
  EXPECT_EQ(decoded.format, expected);
  const std::string memo = TextFileLinesToMemoText(decoded.text);
  // The memo holds the file in its own encoding (UTF-16 as UTF-8), whatever the desktop's.
  EXPECT_EQ(MemoCodePage(decoded.format), flavour.encoding == Encoding::kGbk ? kCodePageGbk : kCodePageUtf8);
  EXPECT_EQ(memo, FromUtf8(memoUtf8, MemoCodePage(decoded.format)));

  EncodedFile saved = FileBytesFromMemoText(memo, decoded.format);
  ASSERT_EQ(saved.badLine, 0);
  EXPECT_EQ(Hex(saved.bytes), Hex(mark + Encode(savedUtf8, flavour.encoding)));
}

INSTANTIATE_TEST_SUITE_P(Files, FileRoundTripTest,
                         ::testing::Combine(::testing::Values(kCodePageGbk, kCodePageUtf8),
                                            ::testing::ValuesIn(kFlavours), ::testing::ValuesIn(kBreakForms)),
                         [](const auto& info) {
                           const Flavour& f = std::get<1>(info.param);
                           std::string name = CodePageName(std::get<0>(info.param)) + "_" + EncodingName(f.encoding) +
                                              (f.bom && f.encoding == Encoding::kUtf8 ? "Bom" : "") + "_" +
                                              std::get<2>(info.param).name;
                           std::string clean;
                           for (char c : name) clean += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : 'x';
                           return clean;
                         });

// An edit saves in the file's encoding, its mark first.
class EditedTextTest : public ::testing::TestWithParam<std::tuple<int, Flavour>> {};

TEST_P(EditedTextTest, SavesInTheFilesEncoding) {
  const auto& [codePage, flavour] = GetParam();
  CodePageScope scope(codePage);
  const std::string mark = flavour.bom ? MarkOf(flavour.encoding) : "";
  DecodedFile decoded = DecodeFileBytes(mark + Encode("中文\nlast", flavour.encoding));
  ASSERT_EQ(decoded.outcome, DecodeOutcome::kExact);
  const int memoCodePage = MemoCodePage(decoded.format);
  const std::string memo = FromUtf8("前面", memoCodePage) + TextFileLinesToMemoText(decoded.text) +
                           FromUtf8("新行\r\n", memoCodePage);
  EncodedFile saved = FileBytesFromMemoText(memo, decoded.format);
  ASSERT_EQ(saved.badLine, 0);
  EXPECT_EQ(Hex(saved.bytes), Hex(mark + Encode("前面中文\nlast\n新行", flavour.encoding)));
}

INSTANTIATE_TEST_SUITE_P(Files, EditedTextTest,
                         ::testing::Combine(::testing::Values(kCodePageGbk, kCodePageUtf8), ::testing::ValuesIn(kFlavours)),
                         [](const auto& info) {
                           const Flavour& f = std::get<1>(info.param);
                           std::string name = CodePageName(std::get<0>(info.param)) + "_" + EncodingName(f.encoding) +
                                              (f.bom && f.encoding == Encoding::kUtf8 ? "Bom" : "");
                           std::string clean;
                           for (char c : name) clean += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : 'x';
                           return clean;
                         });

// ---- texts that are valid both ways never lose a byte ---------------------------------

class BothValidTest : public ::testing::TestWithParam<int> {};

void ExpectComesBack(const std::string& bytes) {
  DecodedFile decoded = DecodeFileBytes(bytes);
  ASSERT_NE(decoded.outcome, DecodeOutcome::kCannotOpen) << Hex(bytes);
  EncodedFile saved = EncodeText(decoded.text, decoded.format);
  ASSERT_EQ(saved.badLine, 0) << Hex(bytes);
  ASSERT_EQ(Hex(saved.bytes), Hex(bytes));
  const bool escapeRange = bytes.starts_with("\xEF\x9E") || bytes.starts_with("\xEF\x9F");
  if (decoded.outcome == DecodeOutcome::kExact && !escapeRange) {
    // A text that was taken as GBK or UTF-8 holds characters only, no stray
    // byte (U+F780..U+F7FF, UTF-8 that the memo shows as its bytes, aside).
    for (char16_t u : ToUtf16(decoded.text, MemoCodePage(decoded.format))) {
      ASSERT_FALSE(u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) << Hex(bytes);
    }
  }
}

// Every two-byte UTF-8 sequence is a GBK lead and trail byte as well; every
// three-byte one followed by an ASCII letter is two GBK pairs (the letter a
// trail byte). Whichever the code page, the bytes come back.
TEST_P(BothValidTest, EveryShortSequenceComesBack) {
  CodePageScope scope(GetParam());
  for (unsigned a = 0xC2; a <= 0xDF; ++a) {
    for (unsigned b = 0x80; b <= 0xBF; ++b) {
      ExpectComesBack(std::string{static_cast<char>(a), static_cast<char>(b)});
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  for (unsigned a = 0xE0; a <= 0xEF; ++a) {
    for (unsigned b = 0x80; b <= 0xBF; ++b) {
      for (unsigned c = 0x80; c <= 0xBF; ++c) {
        ExpectComesBack(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), 'A'});
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, BothValidTest, ::testing::Values(kCodePageGbk, kCodePageUtf8),
                         [](const auto& info) { return CodePageName(info.param); });

// ---- what does not fit ----------------------------------------------------------------

struct MisfitCase {
  const char* name;
  std::string bytes;
  DecodeOutcome outcome;
};

void PrintTo(const MisfitCase& c, std::ostream* os) { *os << c.name; }

class MisfitTest : public ::testing::TestWithParam<std::tuple<MisfitCase, int>> {};

// Characters outside GBK are no misfit any more: a UTF-8 file is UTF-8 on
// both desktops. A file valid in no encoding opens as raw bytes and saves as
// it is; UTF-16 that is not valid UTF-16 does not open. The same on both desktops.
TEST_P(MisfitTest, OpensAsItIsOrNotAtAll) {
  const auto& [c, codePage] = GetParam();
  CodePageScope scope(codePage);
  DecodedFile decoded = DecodeFileBytes(c.bytes);
  ASSERT_EQ(decoded.outcome, c.outcome);
  if (c.outcome == DecodeOutcome::kCannotOpen) {
    EXPECT_TRUE(decoded.text.empty());
    return;
  }
  const std::string mark = decoded.format.bom ? MarkOf(decoded.format.encoding) : "";
  EXPECT_EQ(decoded.format.asIs, c.outcome == DecodeOutcome::kAsIs);
  EXPECT_EQ(MemoCodePage(decoded.format) == kCodePageRawBytes, c.outcome == DecodeOutcome::kAsIs);
  if (c.outcome == DecodeOutcome::kAsIs) {
    EXPECT_EQ(Hex(mark + decoded.text), Hex(c.bytes));
  }
  const std::string memo = TextFileLinesToMemoText(decoded.text);
  EncodedFile saved = FileBytesFromMemoText(memo, decoded.format);
  ASSERT_EQ(saved.badLine, 0);
  EXPECT_EQ(Hex(saved.bytes), Hex(c.bytes));
}

const std::string kEmojiUtf8 = "a \xF0\x9F\x98\x80 b\n";                     // U+1F600
const std::string kBulletUtf8 = "\xE2\x80\xA2 \xE4\xB8\xAD\r\n";             // U+2022, not in GBK
const std::string kEscapeThenTrailUtf8 = "\xEF\xBB\xBF\xEF\x9E\x81" "A\n";  // U+F781 'A' after a mark

INSTANTIATE_TEST_SUITE_P(
    Cases, MisfitTest,
    ::testing::Combine(
        ::testing::Values(
            MisfitCase{"Emoji", kEmojiUtf8, DecodeOutcome::kExact},
            MisfitCase{"Bullet", kBulletUtf8, DecodeOutcome::kExact},
            MisfitCase{"BulletWithMark", "\xEF\xBB\xBF" + kBulletUtf8, DecodeOutcome::kExact},
            MisfitCase{"EscapeCodePointAfterAMark", kEscapeThenTrailUtf8, DecodeOutcome::kExact},
            MisfitCase{"GbkBytesAfterAUtf8Mark", "\xEF\xBB\xBF\xD6\xD0\n", DecodeOutcome::kAsIs},
            MisfitCase{"ByteFF", "ab\xFF\xD6\xD0\n", DecodeOutcome::kAsIs},
            MisfitCase{"GbkAndUtf8Mixed", "\xD6\xD0\r\n\xE4\xB8\xAD\xC2\xA9\r\n", DecodeOutcome::kAsIs},
            MisfitCase{"Utf16Emoji", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), DecodeOutcome::kExact},
            MisfitCase{"Utf16LoneSurrogate", std::string("\xFF\xFE" "a\0\x00\xD8", 6), DecodeOutcome::kCannotOpen},
            MisfitCase{"Utf16BeLoneSurrogate", std::string("\xFE\xFF\xD8\x00\0a", 6), DecodeOutcome::kCannotOpen},
            MisfitCase{"Utf16OddLength", std::string("\xFF\xFE" "a\0b", 5), DecodeOutcome::kCannotOpen},
            // U+F781 is a character: the memo shows its UTF-8 bytes and keeps them.
            MisfitCase{"Utf16EscapeCodePoint", std::string("\xFF\xFE\x81\xF7", 4), DecodeOutcome::kExact}),
        ::testing::Values(kCodePageGbk, kCodePageUtf8)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + CodePageName(std::get<1>(info.param));
    });

// Text valid in neither encoding is raw bytes, as it is, on both desktops:
// invalid bytes far into a GBK text count too.
TEST(NeitherEncodingTest, OpensAsRawBytes) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    CodePageScope scope(codePage);
    std::string gbkThenStray;
    for (int i = 0; i < 50000; ++i) gbkThenStray += "\xD6\xD0\xCE\xC4\r\n";
    gbkThenStray += "\xFF\n";
    for (const std::string& bytes : {std::string("ab\xFF\xD6\xD0\n"), gbkThenStray}) {
      DecodedFile decoded = DecodeFileBytes(bytes);
      EXPECT_EQ(decoded.outcome, DecodeOutcome::kAsIs);
      EXPECT_TRUE(decoded.format.asIs);
      EXPECT_EQ(MemoCodePage(decoded.format), kCodePageRawBytes);
      EXPECT_EQ(HtmlCharset(decoded.format), nullptr);  // nothing known to declare
      EXPECT_TRUE(decoded.text == bytes);
    }
  }
}

// Converting pieces of a long text: a character at every place around the
// piece boundaries comes back whole.
TEST(LongTextTest, PiecesNeverPartACharacter) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    CodePageScope scope(codePage);
    for (Flavour flavour : kFlavours) {
      for (std::size_t shift = 0; shift < 4; ++shift) {
        // Runs of Chinese without a break and of ASCII, longer than a piece.
        // Characters outside the BMP (surrogate pairs in UTF-16) where the file holds them.
        const bool emoji = flavour.encoding != Encoding::kGbk;
        std::string utf8 = std::string(shift, 'x');
        for (int i = 0; i < 30000; ++i) utf8 += "中文字";
        for (int i = 0; i < 70000; ++i) utf8 += i % 7 != 0 ? "a中" : emoji ? "\xF0\x9F\x98\x80" : "\xE2\x82\xAC";
        const std::string mark = flavour.bom ? MarkOf(flavour.encoding) : "";
        const std::string file = mark + Encode(utf8, flavour.encoding);
        DecodedFile decoded = DecodeFileBytes(file);
        ASSERT_EQ(decoded.outcome, DecodeOutcome::kExact) << EncodingName(flavour.encoding) << " " << codePage;
        EXPECT_EQ(decoded.text, FromUtf8(utf8, MemoCodePage(decoded.format)));
        EncodedFile saved = EncodeText(decoded.text, decoded.format);
        ASSERT_EQ(saved.badLine, 0);
        EXPECT_TRUE(saved.bytes == file) << EncodingName(flavour.encoding) << " " << codePage << " " << shift;
      }
    }
  }
}

// ---- a save that the encoding cannot hold ------------------------------------------

struct UnholdableCase {
  const char* name;
  int codePage;
  Encoding encoding;
  std::string memo;
  int badLine;
};

void PrintTo(const UnholdableCase& c, std::ostream* os) { *os << c.name; }

class UnholdableTest : public ::testing::TestWithParam<UnholdableCase> {};

// Nothing is replaced by '?': the save names the first line it cannot write.
TEST_P(UnholdableTest, NamesTheLine) {
  const UnholdableCase& c = GetParam();
  CodePageScope scope(c.codePage);
  FileFormat format;
  format.encoding = c.encoding;
  EncodedFile saved = FileBytesFromMemoText(c.memo, format);
  EXPECT_EQ(saved.badLine, c.badLine);
  EXPECT_TRUE(saved.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnholdableTest,
    ::testing::Values(
        // Only a UTF-16 file is converted at the save: from the memo's UTF-8,
        // where a byte that is no character of UTF-8 has no form in UTF-16.
        UnholdableCase{"StrayByteInUtf16UnderGbk", kCodePageGbk, Encoding::kUtf16Le, "ok\r\n\x81", 2},
        UnholdableCase{"StrayByteInUtf16UnderUtf8", kCodePageUtf8, Encoding::kUtf16Be, "ok\r\nok\r\n\xE4\xB8", 3},
        UnholdableCase{"GbkBytesInUtf16UnderGbk", kCodePageGbk, Encoding::kUtf16Le, "\xE4\xB8\xAD\r\n\xD6\xD0", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The memo's text of a document that fits is always written: beyond the pieces too.
TEST(UnholdableLongTextTest, FindsTheLineBeyondTheFirstPiece) {
  CodePageScope scope(kCodePageUtf8);
  std::string memo;
  for (int i = 0; i < 20000; ++i) memo += "第一行\r\n";
  memo += "\xFF\r\n";
  FileFormat format;
  format.encoding = Encoding::kUtf16Le;
  format.bom = true;
  EXPECT_EQ(FileBytesFromMemoText(memo, format).badLine, 20001);
}

// A document that is not UTF-16 is written as the memo holds it: a GBK
// document's GBK bytes, a UTF-8 document's UTF-8 bytes (an emoji too), raw
// bytes as they are, on both desktops.
TEST(SaveAsItIsTest, OnlyUtf16IsConverted) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    CodePageScope scope(codePage);
    for (const auto& [encoding, asIs, memo] : std::vector<std::tuple<Encoding, bool, std::string>>{
             {Encoding::kGbk, false, "\xD6\xD0\r\n"},
             {Encoding::kUtf8, false, "\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n"},
             {Encoding::kGbk, true, "\xFF\xE4\xB8\r\n"}}) {
      FileFormat format;
      format.encoding = encoding;
      format.asIs = asIs;
      const EncodedFile saved = FileBytesFromMemoText(memo, format);
      EXPECT_EQ(saved.badLine, 0);
      EXPECT_EQ(Hex(saved.bytes), Hex(memo));
    }
  }
}

// ---- the save from the memo's buffer -------------------------------------------------

// The save made from the buffer's two parts gives exactly what the save from
// the memo's whole text gives: every encoding, mark, break style, last break,
// as-is document, under both code pages, with the gap at every position of the
// text (a CR LF or a double-byte character split by it included).
TEST(FileBytesFromMemoTest, SameBytesAsFromTheWholeText) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    CodePageScope scope(codePage);
    const std::vector<std::string> memos = {
        "",
        "\r\n",
        "a",
        "a\r\nb\r\n",
        "a\r\nb",
        "\r\r\n\n\r\n\r",
        FromUtf8("插入\r\nselect '中文';\r\n\r\n"),
        FromUtf8("第一行\r\n第二行"),
        "ok\r\n\xFF\r\n",  // a byte that no encoding but the memo's own holds
    };
    for (const std::string& memo : memos) {
      for (Encoding encoding : {Encoding::kGbk, Encoding::kUtf8, Encoding::kUtf16Le, Encoding::kUtf16Be}) {
        for (int flags = 0; flags < 16; ++flags) {
          FileFormat format;
          format.encoding = encoding;
          format.bom = (flags & 1) != 0;
          format.breaks = (flags & 2) != 0 ? LineBreaks::kLf : LineBreaks::kCrLf;
          format.finalBreak = (flags & 4) == 0;
          format.asIs = (flags & 8) != 0;
          const EncodedFile expected = FileBytesFromMemoText(memo, format);
          for (std::size_t split = 0; split <= memo.size(); ++split) {
            TextBuffer buffer(memo.substr(split));
            buffer.Replace(0, 0, memo.substr(0, split));
            ASSERT_EQ(buffer.Part1(), memo.substr(0, split));  // the gap stands at `split`
            const EncodedFile made = FileBytesFromMemo(buffer, format);
            EXPECT_EQ(made.badLine, expected.badLine) << codePage << " " << flags << " " << split;
            EXPECT_TRUE(made.bytes == expected.bytes)
                << codePage << " " << EncodingName(encoding) << " flags " << flags << " split " << split;
          }
        }
      }
    }
  }
}

// ---- names ---------------------------------------------------------------------------

TEST(FormatNameTest, EncodingMarkAndBreaks) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    CodePageScope scope(codePage);
    const auto name = [](Encoding e, bool bom, LineBreaks breaks, bool asIs = false) {
      FileFormat format;
      format.encoding = e;
      format.bom = bom;
      format.breaks = breaks;
      format.asIs = asIs;
      return ToUtf8(FormatName(format));
    };
    EXPECT_EQ(name(Encoding::kGbk, false, LineBreaks::kCrLf), "GBK · CR LF");
    EXPECT_EQ(name(Encoding::kUtf8, true, LineBreaks::kLf), "UTF-8 BOM · LF");
    EXPECT_EQ(name(Encoding::kUtf8, false, LineBreaks::kCrLf), "UTF-8 · CR LF");
    EXPECT_EQ(name(Encoding::kUtf16Le, true, LineBreaks::kCrLf), "UTF-16 LE · CR LF");
    EXPECT_EQ(name(Encoding::kUtf16Be, true, LineBreaks::kLf), "UTF-16 BE · LF");
    EXPECT_EQ(name(Encoding::kGbk, false, LineBreaks::kCrLf, true), "未知编码 · CR LF（按原样打开）");
    EXPECT_EQ(name(Encoding::kUtf8, true, LineBreaks::kLf, true), "UTF-8 BOM · LF（按原样打开）");
  }
}

TEST(FormatNameTest, NewDocumentIsTheSystemCodePage) {
  for (int codePage : {kCodePageGbk, kCodePageUtf8}) {
    CodePageScope scope(codePage);
    const FileFormat format = NewDocumentFormat();
    EXPECT_EQ(format.encoding, codePage == kCodePageGbk ? Encoding::kGbk : Encoding::kUtf8);
    EXPECT_FALSE(format.bom);
    EXPECT_EQ(format.breaks, LineBreaks::kCrLf);
    EXPECT_TRUE(format.finalBreak);
    // Its text goes out as it is.
    EXPECT_EQ(FileBytesFromMemoText("a\r\nb", format).bytes, "a\r\nb");
  }
}

}  // namespace
}  // namespace tessaline
