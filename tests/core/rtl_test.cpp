/*
 * Checks the string, number, file name and error helpers of core/rtl.h, mostly through tables
 * whose rows hold an input and the results expected of it. Each parameterized suite copies one row
 * into a test, calls the functions under test and compares, so a new case usually needs only a new
 * row. Where characters may take more than one byte, the result depends on the system code page.
 * That setting outlives a test, so the tests that depend on it call SetSystemCodePage before
 * anything else. The error tests at the end loop over small tables of numbers and texts instead.
 */
#include "core/rtl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "core/codepage.h"

namespace tessaline {
namespace {

// ---- trimming ---------------------------------------------------------------

struct TrimCase {
  // May hold NUL bytes, so such a row must build its std::string with an explicit length; a plain
  // literal would end at the first NUL.
  std::string input;
  std::string both, left, right;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

// Sets no code page, so every row must hold under whichever page an earlier test left behind.
// IsBlank has no column of its own: a text is blank exactly when trimming both ends leaves
// nothing.
TEST_P(TrimTest, RemovesCodesUpTo32) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(Trim(c.input), c.both);
  EXPECT_EQ(TrimLeft(c.input), c.left);
  EXPECT_EQ(TrimRight(c.input), c.right);
  EXPECT_EQ(IsBlank(c.input), c.both.empty());
}

// The third row counts its bytes by hand: NUL, 01, space, a, space, b, 1F and 20 make 8, and
// without the last two 6. The row after it marks the border: 21 is the lowest code that stays, and
// 7F stays too although it is a control code.
INSTANTIATE_TEST_SUITE_P(
    All, TrimTest,
    testing::Values(TrimCase{"", "", "", ""},
                    TrimCase{" \t\r\n", "", "", ""},
                    TrimCase{std::string("\0\x01 a b\x1F\x20", 8), "a b", "a b\x1F\x20", std::string("\0\x01 a b", 6)},
                    TrimCase{"\x21x\x7F", "\x21x\x7F", "\x21x\x7F", "\x21x\x7F"},
                    // Bytes of 0x80 and above stay, the ideographic space A1 A1 too.
                    TrimCase{"\xA1\xA1 \xD6\xD0 \xA1\xA1", "\xA1\xA1 \xD6\xD0 \xA1\xA1", "\xA1\xA1 \xD6\xD0 \xA1\xA1",
                             "\xA1\xA1 \xD6\xD0 \xA1\xA1"},
                    TrimCase{" \x80 ", "\x80", "\x80 ", " \x80"}));

// ---- ReplaceAll -------------------------------------------------------------

struct ReplaceCase {
  // Part of the row because the same bytes split into different characters under GBK and UTF-8,
  // which decides where a match may start.
  int codePage;
  std::string s, find, replacement, expected;
};

class ReplaceAllTest : public testing::TestWithParam<ReplaceCase> {};

// The code page has to be set before ReplaceAll runs, since the expected text relies on the
// character boundaries of that page.
TEST_P(ReplaceAllTest, Replaces) {
  const ReplaceCase& c = GetParam();
  SetSystemCodePage(c.codePage);
  EXPECT_EQ(ReplaceAll(c.s, c.find, c.replacement), c.expected);
}

// Literals such as "\xD6" "aa" are split because a hex escape takes in every hex digit after it,
// and "a" is one. In that row D6 61 is a pair, so only the second "a" is replaced. In B0 A1 A1 A1
// A1 the characters are B0A1, A1A1 and a lone A1: the candidate at offset 1 is refused, the one at
// offset 2 is taken, and the last byte stays. For "abababc" the search fails at offset 0 after
// four equal bytes and must still find the match at offset 2.
INSTANTIATE_TEST_SUITE_P(
    Gbk, ReplaceAllTest,
    testing::Values(
        ReplaceCase{kCodePageGbk, "abcabc", "bc", "X", "aXaX"},
        ReplaceCase{kCodePageGbk, "abc", "", "X", "abc"},
        ReplaceCase{kCodePageGbk, "", "a", "X", ""},
        ReplaceCase{kCodePageGbk, "ab", "abc", "X", "ab"},
        ReplaceCase{kCodePageGbk, "abc", "abc", "", ""},
        ReplaceCase{kCodePageGbk, "aaa", "aa", "b", "ba"},        // left to right, no overlap
        ReplaceCase{kCodePageGbk, "aa", "a", "aa", "aaaa"},       // inserted text not searched again
        ReplaceCase{kCodePageGbk, "abababc", "ababc", "X", "abX"},  // a partial match falls back
        ReplaceCase{kCodePageGbk, "Aa", "a", "X", "AX"},          // case sensitive
        // A match never starts on a trail byte.
        ReplaceCase{kCodePageGbk, "\xD6" "aa", "a", "X", "\xD6" "aX"},
        ReplaceCase{kCodePageGbk, "\xB0\xA1", "\xA1", "X", "\xB0\xA1"},
        ReplaceCase{kCodePageGbk, "\xB0\xA1\xA1\xA1", "\xA1\xA1", "X", "\xB0\xA1X"},
        ReplaceCase{kCodePageGbk, "\xA1\xA1\xA1\xA1", "\xA1\xA1", "X", "XX"},
        // The first candidate inside a character, the next one at a boundary.
        ReplaceCase{kCodePageGbk, "\xB0\xA1\xA1\xA1\xA1", "\xA1\xA1", "X", "\xB0\xA1X\xA1"},
        ReplaceCase{kCodePageGbk, "\xD6\xD0\xCE\xC4\xD6\xD0", "\xD0\xCE", "X", "\xD6\xD0\xCE\xC4\xD6\xD0"},
        ReplaceCase{kCodePageGbk, "\xD6\xD0\xCE\xC4\xD6\xD0", "\xD6\xD0", "\xA1\xA1", "\xA1\xA1\xCE\xC4\xA1\xA1"},
        // An unmapped pair is still one character.
        ReplaceCase{kCodePageGbk, "\xFE\x50P", "P", "X", "\xFE\x50X"},
        ReplaceCase{kCodePageGbk, "a\r\nb\r\n", "\r\n", "\n", "a\nb\n"}));

// In the first row E4 B8 80 is one character and the 80 after it stands alone, so only that last
// byte matches. In the third row B8 AD is the tail of a single character, so nothing is replaced
// although the bytes occur.
INSTANTIATE_TEST_SUITE_P(
    Utf8, ReplaceAllTest,
    testing::Values(
        ReplaceCase{kCodePageUtf8, "\xE4\xB8\x80\x80", "\x80", "X", "\xE4\xB8\x80X"},
        ReplaceCase{kCodePageUtf8, "\xE4\xB8\xAD\xE6\x96\x87", "\xE6\x96\x87", "!", "\xE4\xB8\xAD!"},
        ReplaceCase{kCodePageUtf8, "\xE4\xB8\xAD", "\xB8\xAD", "!", "\xE4\xB8\xAD"}));

// Guards against slow growth as well as wrong results: 400,000 bytes with 100,000 matches would be
// costly if each replacement moved the rest of the text.
TEST(ReplaceAllLongTest, ManyMatchesAndARepetitivePattern) {
  SetSystemCodePage(kCodePageGbk);
  std::string text;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    text += "\xD6\xD0" "ab";
    expected += "\xD6\xD0" "X";
  }
  EXPECT_EQ(ReplaceAll(text, "ab", "X"), expected);
  // A pattern that nearly matches everywhere.
  std::string as(200000, 'a');
  // The pattern fits only at offset 199,000, where the last 1,000 letters and the "b" line up.
  // Comparing afresh at each start would take about 1,000 steps at nearly 200,000 places, some 200
  // million in all.
  EXPECT_EQ(ReplaceAll(as + "b", std::string(1000, 'a') + "b", "!"), std::string(199000, 'a') + "!");
}

// ---- case -------------------------------------------------------------------

struct CaseCase {
  int codePage;
  std::string s, upper, lower;
};

class CaseTest : public testing::TestWithParam<CaseCase> {};

// Bytes that look like letters must stay when they are the second half of a pair, so both
// functions have to walk by character and not by byte.
TEST_P(CaseTest, OnlySingleByteAsciiLettersChange) {
  const CaseCase& c = GetParam();
  SetSystemCodePage(c.codePage);
  EXPECT_EQ(UpperCase(c.s), c.upper);
  EXPECT_EQ(LowerCase(c.s), c.lower);
}

// The characters on either side of the alphabet, such as "@" and "[", catch a range that is one
// too wide. Under GBK, B0 61 is a pair and its "a" stays, but 7F can't be a trail byte, so in B0
// 7F 61 the "a" is a letter of its own and becomes "A". Under UTF-8 a lone B0 doesn't take in the
// "a" after it either.
INSTANTIATE_TEST_SUITE_P(
    All, CaseTest,
    testing::Values(CaseCase{kCodePageGbk, "azAZ@[`{09", "AZAZ@[`{09", "azaz@[`{09"},
                    CaseCase{kCodePageGbk, "a\x81" "ab", "A\x81" "aB", "a\x81" "ab"},
                    CaseCase{kCodePageGbk, "\x81\x41\x81\x61", "\x81\x41\x81\x61", "\x81\x41\x81\x61"},
                    CaseCase{kCodePageGbk, "\xFE\x70p", "\xFE\x70P", "\xFE\x70p"},
                    CaseCase{kCodePageGbk, "\xB0" "a", "\xB0" "a", "\xB0" "a"},  // B0 61 is a pair
                    CaseCase{kCodePageGbk, "\xB0\x7F" "a", "\xB0\x7F" "A", "\xB0\x7F" "a"},
                    CaseCase{kCodePageUtf8, "\xC3\xA9" "e\xD0\x96", "\xC3\xA9" "E\xD0\x96", "\xC3\xA9" "e\xD0\x96"},
                    CaseCase{kCodePageUtf8, "\xB0" "a", "\xB0" "A", "\xB0" "a"}));

struct SameTextCase {
  int codePage;
  std::string a, b;
  bool same;
};

class SameTextTest : public testing::TestWithParam<SameTextCase> {};

// Compares in both orders, because the answer must not depend on which text comes first.
TEST_P(SameTextTest, Compares) {
  const SameTextCase& c = GetParam();
  SetSystemCodePage(c.codePage);
  EXPECT_EQ(SameText(c.a, c.b), c.same);
  EXPECT_EQ(SameText(c.b, c.a), c.same);
}

// "@" and "`", like "[" and "{", differ by 20 hex just as "A" and "a" do, so a comparison that
// merely ignored that bit would wrongly call them equal. The last row does the same with a
// two-byte UTF-8 letter: case is ignored for ASCII letters alone.
INSTANTIATE_TEST_SUITE_P(All, SameTextTest,
                         testing::Values(SameTextCase{kCodePageGbk, ".htm", ".HTM", true},
                                         SameTextCase{kCodePageGbk, ".Sql", ".sQL", true},
                                         SameTextCase{kCodePageGbk, ".htm", ".html", false},
                                         SameTextCase{kCodePageGbk, "", "", true},
                                         SameTextCase{kCodePageGbk, "@", "`", false},
                                         SameTextCase{kCodePageGbk, "[", "{", false},
                                         // Different Chinese characters whose trail bytes differ only in case.
                                         SameTextCase{kCodePageGbk, "\x81\x41", "\x81\x61", false},
                                         SameTextCase{kCodePageGbk, "\xD6\xD0x", "\xD6\xD0X", true},
                                         SameTextCase{kCodePageUtf8, "\xC3\xA9", "\xC3\x89", false}));

// ---- StrToInt64 -------------------------------------------------------------

struct IntCase {
  std::string s;
  bool valid;
  // Read only when valid is true; the rows for errors put 0 here as a filler.
  std::int64_t value;
};

class StrToInt64Test : public testing::TestWithParam<IntCase> {};

// Holds the two forms of the conversion together: where TryStrToInt64 returns false, StrToInt64
// must throw. What value holds after a failure is not checked, so callers can't rely on it from
// here.
TEST_P(StrToInt64Test, Converts) {
  const IntCase& c = GetParam();
  std::int64_t value = 12345;
  EXPECT_EQ(TryStrToInt64(c.s, value), c.valid) << "'" << c.s << "'";
  if (c.valid) {
    EXPECT_EQ(value, c.value) << "'" << c.s << "'";
    EXPECT_EQ(StrToInt64(c.s), c.value);
  } else {
    // Written out instead of using EXPECT_THROW because the message is compared too. It quotes the
    // input unchanged, spaces included. An exception of another type is not caught here and fails
    // the test.
    try {
      StrToInt64(c.s);
      ADD_FAILURE() << "no error for '" << c.s << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + c.s + "' is not a valid integer value");
    }
  }
}

// Taken from numeric_limits because the lowest value can't be written as a plain literal: the
// minus sign would apply to a number that is already too large.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The accepted form is leading spaces, one optional sign, then decimal digits or hex digits after
// "$", "x" or "0x". Tabs, trailing spaces and a space after the sign are errors. Decimal input is
// checked against the signed range, so 9223372036854775808 fails, while hex input may fill all 64
// bits and is read as two's complement, so sixteen F digits give -1.
INSTANTIATE_TEST_SUITE_P(
    All, StrToInt64Test,
    testing::Values(
        IntCase{"0", true, 0}, IntCase{"123", true, 123}, IntCase{"007", true, 7},
        IntCase{"   42", true, 42}, IntCase{" -42", true, -42}, IntCase{"+7", true, 7},
        IntCase{"-0", true, 0},
        IntCase{"9223372036854775807", true, kMax},
        IntCase{"-9223372036854775808", true, kMin},
        IntCase{"9223372036854775808", false, 0},
        IntCase{"-9223372036854775809", false, 0},
        IntCase{"99999999999999999999", false, 0},
        IntCase{"$FF", true, 255}, IntCase{"$ff", true, 255}, IntCase{"x1A", true, 26},
        IntCase{"X1a", true, 26}, IntCase{"0x10", true, 16}, IntCase{"0X10", true, 16},
        IntCase{"-$10", true, -16}, IntCase{" +0x7f", true, 127},
        IntCase{"$7FFFFFFFFFFFFFFF", true, kMax},
        IntCase{"$FFFFFFFFFFFFFFFF", true, -1},     // sixteen digits wrap
        IntCase{"$8000000000000000", true, kMin},
        IntCase{"$10000000000000000", false, 0},    // seventeen significant digits
        IntCase{"$00000000000000001", true, 1},     // leading zeros add nothing
        // Errors.
        IntCase{"", false, 0}, IntCase{" ", false, 0}, IntCase{"-", false, 0}, IntCase{"+", false, 0},
        IntCase{"$", false, 0}, IntCase{"0x", false, 0}, IntCase{"-$", false, 0},
        IntCase{"12 ", false, 0}, IntCase{" 12 ", false, 0}, IntCase{"1a", false, 0},
        IntCase{"--1", false, 0}, IntCase{"+-1", false, 0}, IntCase{"- 1", false, 0},
        IntCase{"\t1", false, 0}, IntCase{"1.0", false, 0}, IntCase{"1,2", false, 0},
        IntCase{"$G", false, 0}, IntCase{"00x1", false, 0}, IntCase{"$-1", false, 0},
        IntCase{"\xA3\xB1", false, 0}));  // a full-width digit

// The lowest value is the risky one: its magnitude doesn't fit in a signed 64-bit integer, so code
// that negates first and then prints digits would overflow.
TEST(IntToStrTest, Extremes) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(kMin), "-9223372036854775808");
  EXPECT_EQ(IntToStr(kMax), "9223372036854775807");
}

// ---- file names -------------------------------------------------------------

struct FileNameCase {
  // In each row path followed by fileName gives name again, with the delimiter kept at the end of
  // path; a new row should keep to this. The ext column includes its dot.
  std::string name, ext, withTxt, fileName, path;
};

class FileNameTest : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTest, Parts) {
  const FileNameCase& c = GetParam();
  // Fixed to GBK because some rows hold names in that page, with pairs whose second byte is the
  // backslash code.
  SetSystemCodePage(kCodePageGbk);
  EXPECT_EQ(ExtractFileExt(c.name), c.ext);
  EXPECT_EQ(ChangeFileExt(c.name, ".txt"), c.withTxt);
  EXPECT_EQ(ExtractFileName(c.name), c.fileName);
  EXPECT_EQ(ExtractFilePath(c.name), c.path);
}

// Only a dot in the last part of the name starts an extension: "/b.c/a" has none, so ".txt" is
// appended and the folder's dot is left alone. A lone final dot counts as an extension and is
// replaced, so "a." becomes "a.txt". An empty last part still gets the new extension, as "/dir/"
// shows.
INSTANTIATE_TEST_SUITE_P(
    All, FileNameTest,
    testing::Values(FileNameCase{"a.b.txt", ".txt", "a.b.txt", "a.b.txt", ""},
                    FileNameCase{"/work/report.2021.sql", ".sql", "/work/report.2021.txt", "report.2021.sql", "/work/"},
                    FileNameCase{"/b.c/a", "", "/b.c/a.txt", "a", "/b.c/"},
                    FileNameCase{"a", "", "a.txt", "a", ""},
                    FileNameCase{"a.", ".", "a.txt", "a.", ""},
                    FileNameCase{"", "", ".txt", "", ""},
                    FileNameCase{"/dir/", "", "/dir/.txt", "", "/dir/"},
                    FileNameCase{"a.HTM", ".HTM", "a.txt", "a.HTM", ""},
                    FileNameCase{"\xD6\xD0\xCE\xC4/\xB0\xA1.log", ".log", "\xD6\xD0\xCE\xC4/\xB0\xA1.txt", "\xB0\xA1.log",
                                 "\xD6\xD0\xCE\xC4/"},
                    // "\x5C" (a backslash) is also a GBK trail byte: never a delimiter there.
                    FileNameCase{"\xD5\x5C.b", ".b", "\xD5\x5C.txt", "\xD5\x5C.b", ""}));

#ifdef _WIN32
// Windows paths part at "\\", "/" and the drive's ":".
INSTANTIATE_TEST_SUITE_P(
    Windows, FileNameTest,
    testing::Values(FileNameCase{"D:\\work\\upd.sql", ".sql", "D:\\work\\upd.txt", "upd.sql", "D:\\work\\"},
                    FileNameCase{"D:upd.sql", ".sql", "D:upd.txt", "upd.sql", "D:"},
                    FileNameCase{"C:\\a.b\\c", "", "C:\\a.b\\c.txt", "c", "C:\\a.b\\"},
                    FileNameCase{"C:/mixed\\x.y/z.htm", ".htm", "C:/mixed\\x.y/z.txt", "z.htm", "C:/mixed\\x.y/"},
                    FileNameCase{"\\\\server\\share\\\xD6\xD0.txt", ".txt", "\\\\server\\share\\\xD6\xD0.txt",
                                 "\xD6\xD0.txt", "\\\\server\\share\\"},
                    // The pair B1 5C ends in the byte of "\\" and stays whole.
                    FileNameCase{"C:\\\xB1\xED\\\xB1\x5C.sql", ".sql", "C:\\\xB1\xED\\\xB1\x5C.txt", "\xB1\x5C.sql",
                                 "C:\\\xB1\xED\\"}));
#else
// Elsewhere a backslash is an ordinary byte of a name.
INSTANTIATE_TEST_SUITE_P(Posix, FileNameTest,
                         testing::Values(FileNameCase{"a\\b.c", ".c", "a\\b.txt", "a\\b.c", ""},
                                         FileNameCase{"D:x.y", ".y", "D:x.txt", "D:x.y", ""}));
#endif

// ---- errors -----------------------------------------------------------------

TEST(EInOutErrorTest, TextsOfTheRuntimeNumbers) {
  // The last two rows, 32 and 1, stand for numbers without a text of their own; these fall back to
  // "I/O error" and the number.
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},     {3, "Invalid filename"},       {4, "Too many open files"},
      {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"},
      {103, "File not open"},    {32, "I/O error 32"},          {1, "I/O error 1"}};
  for (const auto& [code, text] : cases) {
    EInOutError error(code);
    EXPECT_EQ(error.ErrorCode(), code);
    EXPECT_EQ(error.Message(), text);
    // Checks the same text through the standard what(), for handlers that know only
    // std::exception.
    EXPECT_STREQ(error.what(), text);
  }
}

// Several system errors share one runtime number, for example EACCES, EPERM, EISDIR and ETXTBSY
// all give 5. Errors without a counterpart, here EROFS and ELOOP, come through unchanged.
TEST(EInOutErrorTest, NumbersFromErrno) {
  const std::pair<int, int> cases[] = {{ENOENT, 2},   {ENOTDIR, 3},   {EACCES, 5},   {EPERM, 5},
                                       {EISDIR, 5},   {ETXTBSY, 5},   {ENOSPC, 101}, {EFBIG, 101},
                                       {EMFILE, 4},   {EROFS, EROFS}, {ELOOP, ELOOP}};
  for (const auto& [err, code] : cases) EXPECT_EQ(EInOutError::CodeFromErrno(err), code) << err;
}

TEST(SystemErrorTextTest, TheSystemsText) {
#ifdef _WIN32
  // Windows' own words (FormatMessageW), in the language of the system, so
  // only their shape is known here: one line, different for each error.
  for (int err : {ENOENT, EACCES, ENOSPC}) {
    const std::string text = SystemErrorText(err);
    EXPECT_FALSE(text.empty()) << err;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << err;
  }
  EXPECT_NE(SystemErrorText(ENOENT), SystemErrorText(EACCES));
#else
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
#endif
  // A number the system is unlikely to know must still give some text, so that a message built
  // from it is never blank.
  EXPECT_FALSE(SystemErrorText(123456).empty());
}

// Each type must be catchable as Exception, so that one handler for the base class covers them
// all.
TEST(ExceptionTest, EveryErrorIsAnException) {
  EXPECT_THROW(throw EFCreateError("x"), Exception);
  EXPECT_THROW(throw EWriteError("x"), Exception);
  EXPECT_THROW(throw EOutOfMemory("x"), Exception);
  EXPECT_THROW(throw EInOutError(2), Exception);
}

}  // namespace
}  // namespace tessaline

// A system error without a runtime text of its own shows its own number, even
// where that number equals a runtime number with a different meaning (EIO is 5,
// which is not "File access denied").
TEST(EInOutErrorTest, FromErrnoNeverBorrowsAnotherErrorsText) {
  // EIO, EINTR and EROFS are expected by their usual numbers 5, 4 and 30. Handing 5 straight to
  // the EInOutError constructor would give "File access denied", and 4 "Too many open files", so
  // FromErrno must keep a system number apart from a runtime number of equal value.
  const std::pair<int, std::string> cases[] = {{ENOENT, "File not found"}, {EACCES, "File access denied"},
                                               {ENOSPC, "Disk full"},      {EIO, "I/O error 5"},
                                               {EINTR, "I/O error 4"},     {EROFS, "I/O error 30"}};
  for (const auto& [err, text] : cases) EXPECT_EQ(tessaline::EInOutError::FromErrno(err).Message(), text) << err;
}
