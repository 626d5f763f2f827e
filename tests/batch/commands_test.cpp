// The program's refusals, exit statuses, messages and options, in-process.
#include <set>
#include <string>
#include <vector>

#include "batch/unified_diff.h"
#include "batch_fixture.h"
#include "core/program_text.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "support/permission_override.h"
#endif

namespace batch_test {
namespace {

using tessaline::batch::kExitChanged;
using tessaline::batch::kExitError;
using tessaline::batch::kExitUnchanged;
using tessaline::Cp;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- refusals: the window's messages, nothing written -----------------------------

struct RefusalCase {
  std::string name;
  std::vector<std::string> args;  // the file goes last
  std::string document;
  std::string message;            // UTF-8, part of standard error
  bool namesLine = false;         // the message is "FILE:LINE: ..."
};

class RefusalTest : public BatchTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusedWithTheWindowsMessageAndTheFileUntouched) {
  const RefusalCase& c = GetParam();
  const std::string path = Write("doc.sql", c.document);
  std::vector<std::string> args = c.args;
  args.push_back(path);
  const Ran ran = RunProgram(args);
  EXPECT_EQ(ran.status, kExitError);
  EXPECT_TRUE(Has(ran.err, Gbk(c.message))) << ran.err;
  if (c.namesLine) {
    EXPECT_TRUE(Has(ran.err, path + ":")) << ran.err;
  }
  EXPECT_EQ(Read(path), c.document);
  EXPECT_EQ(ran.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    All, RefusalTest,
    testing::Values(
        RefusalCase{"ContentOfBlanks", {"insert", "--content", " \t ", "--mode", "front"}, "a\r\n", "新增加的内容不能为空！"},
        RefusalCase{"NoPlace", {"insert", "--content", "x"}, "a\r\n", "新增加内容的位置不能为空！"},
        RefusalCase{"ColumnAboveTheWidest", {"insert", "--content", "x", "--columns", "1, 5"}, "abc\r\n",
                    "注意：所新增内容位置 5大于最大列数！"},
        RefusalCase{"ColumnNotAnInteger", {"insert", "--content", "x", "--columns", "1,x,99"}, "abc\r\n",
                    "'x' is not a valid integer value"},
        RefusalCase{"TrailingComma", {"insert", "--content", "x", "--columns", "1,2,"}, "abc\r\n",
                    "'' is not a valid integer value"},
        RefusalCase{"PadFrontOverflows", {"insert", "--content", "ab", "--mode", "padfront"}, "a\r\nabcd\r\nabc\r\n",
                    "注意：合并前补内容现已超出最大列,不予执行,请检查后重新输入！", true},
        RefusalCase{"PadBackOverflows", {"insert", "--content", "ab", "--mode", "padback"}, "a\r\nabcd\r\n",
                    "注意：合并后补内容现已超出最大列,不予执行,请检查后重新输入！", true},
        RefusalCase{"ColumnOnBlankDocument", {"insert", "--content", "x", "--columns", "1"}, " \r\n",
                    "注意：所新增内容位置1大于最大列数！"},
        RefusalCase{"EmptyFind", {"replace", "--find", "", "--replace", "b"}, "a\r\n", "查找内容不能为空！"},
        RefusalCase{"EmptyReplacement", {"replace", "--find", "a", "--replace", ""}, "a\r\n", "替换内容不能为空！"},
        RefusalCase{"ReplaceInEmptyDocument", {"replace", "--find", "a", "--replace", "b"}, "", "内容不能为空！"},
        RefusalCase{"BlankResultIsNotSaved", {"apply", "digits"}, "123\r\n 4\r\n", "内容不能为空！"},
        RefusalCase{"BinaryFile", {"apply", "upper"}, std::string("ab\0cd\r\n", 7), "无法打开二进制文件："},
        RefusalCase{"BlankPage", {"html"}, " \r\n", "内容不能为空！"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A column list on standard input: the output waits until a line reaches the
// largest column, and the stream whose widest line stays below it is refused
// with the window's message and gives no output, whatever the chunks.
struct StreamColumnsCase {
  std::string name;
  std::string columns;
  std::string input;
  std::string message;  // UTF-8, part of standard error; empty: the insertion runs
  std::string output;
};

class StreamColumnsTest : public BatchTest, public testing::WithParamInterface<StreamColumnsCase> {};

TEST_P(StreamColumnsTest, RefusedAtTheEndOrWrittenOnceAWideLineCame) {
  const StreamColumnsCase& c = GetParam();
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{1} << 20}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    tessaline::batch::BatchSettings settings;
    settings.chunkBytes = chunk;
    const Ran ran = RunProgram({"insert", "--content", "|", "--columns", c.columns}, c.input, settings);
    if (c.message.empty()) {
      EXPECT_EQ(ran.status, kExitChanged) << ran.err;
      EXPECT_EQ(ran.out, c.output);
      continue;
    }
    EXPECT_EQ(ran.status, kExitError);
    EXPECT_TRUE(Has(ran.err, Gbk(c.message))) << ran.err;
    EXPECT_EQ(ran.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, StreamColumnsTest,
    testing::Values(
        StreamColumnsCase{"WideFirstLine", "1,5", "abcd\r\nab\r\n\r\na\r\n", "", "|abcd|\r\n|ab\r\n|\r\n|a\r\n"},
        StreamColumnsCase{"WideLastLine", "5", "a\r\nab\r\n  abc  \r\nabcd", "", "a\r\nab\r\nabc\r\nabcd|"},
        StreamColumnsCase{"NoLineWideEnough", "1, 6,9", "a\r\nabcd\r\nabc\r\n", "注意：所新增内容位置 6大于最大列数！", ""},
        StreamColumnsCase{"BlankStream", "1", " \r\n\t\r\n", "注意：所新增内容位置1大于最大列数！", ""},
        StreamColumnsCase{"EmptyStream", "1", "", "注意：所新增内容位置1大于最大列数！", ""},
        StreamColumnsCase{"BlankLinesAreWideToo", "3", "  \r\n      \r\nab\r\n", "", "\r\n\r\nab|\r\n"},
        StreamColumnsCase{"NotAnIntegerAfterTheDocument", "1,x", "abc\r\n", "'x' is not a valid integer value", ""},
        StreamColumnsCase{"TooLargeBeforeNotAnInteger", "9,x", "abc\r\n", "注意：所新增内容位置9大于最大列数！", ""}),
    [](const testing::TestParamInfo<StreamColumnsCase>& info) { return info.param.name; });

// ---- usage errors ---------------------------------------------------------------------

struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

class UsageTest : public BatchTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, ExitTwoWithAMessage) {
  const Ran ran = RunProgram(GetParam().args, "a\r\n");
  EXPECT_EQ(ran.status, kExitError);
  EXPECT_TRUE(Has(ran.err, GetParam().message)) << ran.err;
  EXPECT_EQ(ran.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    All, UsageTest,
    testing::Values(UsageCase{"NoCommand", {}, "no command"},
                    UsageCase{"UnknownCommand", {"frobnicate"}, "unknown command"},
                    UsageCase{"UnknownMenuCommand", {"apply", "nothing"}, "no menu command"},
                    UsageCase{"UnknownOption", {"apply", "upper", "--frob"}, "unknown option"},
                    UsageCase{"UnknownMode", {"insert", "--content", "x", "--mode", "sideways"}, "--mode"},
                    UsageCase{"MissingValue", {"insert", "--content"}, "needs a value"},
                    UsageCase{"BreakInFind", {"replace", "--find", "a\nb", "--replace", "c"}, "line break"},
                    UsageCase{"OutputForTwoFiles", {"apply", "upper", "a", "b", "-o", "c"}, "one FILE"},
                    UsageCase{"StdinBesideFiles", {"apply", "upper", "a", "-"}, "standard input"},
                    UsageCase{"BadJobs", {"apply", "upper", "-j", "0"}, "-j"},
                    UsageCase{"BadDate", {"check-ids", "--today", "2024-02-30"}, "--today"},
                    UsageCase{"BadEncoding", {"apply", "upper", "--encoding", "latin1"}, "--encoding"},
                    UsageCase{"ExampleForAnotherCommand", {"apply", "upper", "--example", "x"}, "--example"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(BatchTest, HelpAndListGoToStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"insert", "--help"}, {"replace", "-h"}, {"apply", "--help"},
                                             {"check-ids", "--help"}, {"html", "--help"}, {"apply", "--list"}}) {
    const Ran ran = RunProgram(args);
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(Has(ran.out, "tessaline-batch") || Has(ran.out, Gbk("去空行"))) << ran.out;
  }
  const Ran list = RunProgram({"apply", "--list"});
  for (const char* name : {"去空行", "去行尾空格", "合并行", "插入行号", "转换大写"}) {
    EXPECT_TRUE(Has(list.out, Gbk(name))) << name;
  }
}

// ---- exit statuses and messages over several files ---------------------------------------

TEST_F(BatchTest, StatusIsChangedUnchangedOrErrorAndEveryMessageNamesItsFile) {
  const std::string upper = Write("upper.sql", "ABC\r\n");
  const std::string lower = Write("lower.sql", "abc\r\n");
  const std::string missing = Path("missing.sql");

  EXPECT_EQ(RunProgram({"apply", "upper", upper}).status, kExitUnchanged);
  EXPECT_EQ(RunProgram({"apply", "upper", upper, lower}).status, kExitChanged);
  EXPECT_EQ(Read(lower), "ABC\r\n");
  const Ran withMissing = RunProgram({"apply", "lower", missing, upper});
  EXPECT_EQ(withMissing.status, kExitError);  // an error wins over a change
  EXPECT_TRUE(Has(withMissing.err, missing + ": File not found")) << withMissing.err;
  EXPECT_EQ(Read(upper), "abc\r\n");  // the other file is done all the same
}

TEST_F(BatchTest, IdentityCheckStatusSummaryAndFailingLines) {
  const std::string good = Write("good.txt", "110101199003071233\r\n\r\n440304200002290014\r\n");
  const std::string bad = Write("bad.txt", "110101199003071233\r\n123\r\n110101199003071234\r\n");
  const std::string goodBytes = Read(good);
  const std::string badBytes = Read(bad);

  const Ran pass = RunProgram({"check-ids", "--today", "2024-06-01", good});
  EXPECT_EQ(pass.status, 0);
  EXPECT_TRUE(Has(pass.err, good + ": 2 lines checked, all passed")) << pass.err;
  EXPECT_EQ(Read(good), goodBytes);

  const Ran only = RunProgram({"check-ids", "--failing-only", "--today", "2024-06-01", good, bad});
  EXPECT_EQ(only.status, 1);
  EXPECT_EQ(only.out, bad + ":2:123" + Gbk("【请输入新代18位身份证号码！】") + "\n" + bad + ":3:110101199003071234" +
                          Gbk("【末尾验证码验证不通过，请输入正确的身份证号码！】") + "\n");
  EXPECT_TRUE(Has(only.err, bad + ": 3 lines checked, 2 failed")) << only.err;
  EXPECT_TRUE(Has(only.err, bad + ":   1 " + Gbk("【请输入新代18位身份证号码！】"))) << only.err;
  EXPECT_TRUE(Has(only.err, "total: 5 lines checked in 2 files, 2 failed")) << only.err;
  EXPECT_EQ(Read(bad), badBytes);  // --failing-only changes nothing

  const Ran appended = RunProgram({"check-ids", "--today", "2024-06-01", bad});
  EXPECT_EQ(appended.status, 1);
  EXPECT_EQ(Read(bad), "110101199003071233\r\n123" + Gbk("【请输入新代18位身份证号码！】") +
                           "\r\n110101199003071234" + Gbk("【末尾验证码验证不通过，请输入正确的身份证号码！】") + "\r\n");

  // On a stream, the failing lines carry their line numbers across chunks.
  tessaline::batch::BatchSettings small;
  small.chunkBytes = 8;
  const Ran stream = RunProgram({"check-ids", "--failing-only", "--today", "2024-06-01"}, badBytes, small);
  EXPECT_EQ(stream.status, 1);
  EXPECT_TRUE(Has(stream.out, "3:110101199003071234")) << stream.out;
  EXPECT_TRUE(Has(stream.err, "(standard input): 3 lines checked, 2 failed")) << stream.err;
}

// The padding overflow names the line of the document, also from a stream.
TEST_F(BatchTest, OverflowNamesTheLine) {
  const Ran ran = RunProgram({"insert", "--mode", "padback", "--content", "ab"}, "a\r\nabcd\r\nab\r\nabc\r\n");
  EXPECT_EQ(ran.status, kExitError);
  // The widest line has 4 columns: "abcd" and one copy pass it.
  EXPECT_TRUE(Has(ran.err, "(standard input):2: ")) << ran.err;
}

// ---- the save's guarantees ----------------------------------------------------------------

TEST_F(BatchTest, FormatOfTheFileIsKept) {
  struct Case {
    std::string name, before, after;
  } cases[] = {
      {"LfWithoutFinalBreak", "ab\ncd", "AB\nCD"},
      {"CrLf", "ab\r\ncd\r\n", "AB\r\nCD\r\n"},
      {"Utf8Mark", "\xEF\xBB\xBF" "ab \xE4\xB8\xAD\n", "\xEF\xBB\xBF" "AB \xE4\xB8\xAD\n"},
      {"Utf8WithoutMark", "ab \xE4\xB8\xAD\r\n", "AB \xE4\xB8\xAD\r\n"},
      {"Utf16Le", std::string("\xFF\xFE" "a\0b\0\r\0\n\0", 10), std::string("\xFF\xFE" "A\0B\0\r\0\n\0", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name + ".txt", c.before);
    const Ran ran = RunProgram({"apply", "upper", path});
    EXPECT_EQ(ran.status, kExitChanged) << ran.err;
    EXPECT_EQ(Read(path), c.after);
  }
}

#ifndef _WIN32
TEST_F(BatchTest, ReadOnlyFileIsRefusedAndKept) {
  const std::string path = Write("ro.sql", "abc\r\n");
  chmod(path.c_str(), 0444);
  const test_support::WithoutPermissionOverride asAnyUser;
  const Ran ran = RunProgram({"apply", "upper", "-j", "1", path});
  EXPECT_EQ(ran.status, kExitError);
  EXPECT_TRUE(Has(ran.err, "Cannot create file")) << ran.err;
  EXPECT_EQ(Read(path), "abc\r\n");
}
#endif

// ---- dry run -------------------------------------------------------------------------------

// Applies a unified diff to `old` (a patch's work, written here to check the diff).
std::string ApplyDiff(const std::string& old, const std::string& diff) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < old.size();) {
    std::size_t end = old.find('\n', pos);
    end = end == std::string::npos ? old.size() : end + 1;
    lines.push_back(old.substr(pos, end - pos));
    pos = end;
  }
  std::string out;
  std::size_t next = 0;  // the next old line not yet copied
  std::size_t pos = diff.find("\n+++ ");
  pos = diff.find('\n', pos + 1) + 1;
  std::string* last = nullptr;
  while (pos < diff.size()) {
    std::size_t end = diff.find('\n', pos);
    const std::string line = diff.substr(pos, end - pos + 1);
    pos = end + 1;
    if (line.rfind("@@ -", 0) == 0) {
      std::size_t start = std::stoul(line.substr(4));
      const std::size_t count = std::stoul(line.substr(line.find(',') + 1));
      if (count > 0) --start;
      while (next < start) out += lines[next++];
      last = nullptr;
    } else if (line[0] == ' ') {
      out += lines[next++];
      last = nullptr;
    } else if (line[0] == '-') {
      ++next;
      last = nullptr;
    } else if (line[0] == '+') {
      out += line.substr(1);
      last = &out;
    } else if (line.rfind("\\ No newline", 0) == 0) {
      if (last != nullptr) out.pop_back();
    }
  }
  while (next < lines.size()) out += lines[next++];
  return out;
}

TEST_F(BatchTest, DiffAppliedToTheOldTextGivesTheNew) {
  struct Case {
    std::string old, now;
  } cases[] = {
      {"a\nb\nc\n", "a\nB\nc\n"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "1\nX\n3\n4\n5\n6\n7\n8\n9\n10\nY\n12\n"},
      {"a\n\n\nb\n\n", "a\nb\n"},
      {"a\nb\nc", "abc"},
      {"", "new\n"},
      {"old\n", ""},
      {"a\nb\n", "a\nb"},
      {"x\ny\n", "0 x\n1 y\n"},
      {"k\n1\n2\n3\n4\n5\n6\n7\n8\nk\n", "k\n1\n2\n3\n4\n5\n6\n7\n8\nk\nk\n"},
  };
  for (const Case& c : cases) {
    const std::string diff = tessaline::batch::UnifiedDiff("a", "b", c.old, c.now);
    EXPECT_EQ(ApplyDiff(c.old, diff), c.now) << diff;
  }
  EXPECT_EQ(tessaline::batch::UnifiedDiff("a", "b", "x\n", "x\n"), "");
  EXPECT_EQ(tessaline::batch::UnifiedDiff("f", "f", "a\nb\nc\n", "a\nB\nc\n"),
            "--- f\n+++ f\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
}

TEST_F(BatchTest, DryRunPrintsTheDiffAndTouchesNothing) {
  const std::string path = Write("d.sql", "abc\r\nxyz\r\n");
  const Ran ran = RunProgram({"apply", "upper", "--dry-run", path});
  EXPECT_EQ(ran.status, kExitChanged);
  EXPECT_EQ(ran.out, "--- " + path + "\n+++ " + path + "\n@@ -1,2 +1,2 @@\n-abc\r\n-xyz\r\n+ABC\r\n+XYZ\r\n");
  EXPECT_EQ(Read(path), "abc\r\nxyz\r\n");
  const Ran nothing = RunProgram({"apply", "lower", "--dry-run", path});
  EXPECT_EQ(nothing.status, kExitUnchanged);
  EXPECT_EQ(nothing.out, "");
  const Ran stream = RunProgram({"apply", "blank-lines", "--dry-run"}, "a\n\nb\n");
  EXPECT_EQ(ApplyDiff("a\n\nb\n", stream.out), "a\nb\n") << stream.out;
}

// ---- threads ---------------------------------------------------------------------------------

TEST_F(BatchTest, ResultsAndMessagesDoNotDependOnTheNumberOfThreads) {
  std::vector<std::string> paths;
  auto make = [&] {
    paths.clear();
    for (int i = 0; i < 24; ++i) {
      std::string doc;
      for (int k = 0; k <= i * 7; ++k) doc += (k % 5 == 0 ? "11010119900307123" + std::to_string(k % 10) : "x") + "\r\n";
      paths.push_back(Write("f" + std::to_string(i) + ".txt", i == 5 ? std::string("\0", 1) : doc));
    }
    paths.insert(paths.begin() + 3, Path("missing.txt"));
  };
  auto run = [&](const std::string& jobs) {
    make();
    std::vector<std::string> args = {"check-ids", "--today", "2024-06-01", "-j", jobs};
    args.insert(args.end(), paths.begin(), paths.end());
    Ran ran = RunProgram(args);
    std::string files;
    for (const std::string& path : paths) {
      if (path.find("missing") == std::string::npos) files += Read(path) + "|";
    }
    return std::make_pair(std::move(ran), files);
  };
  const auto one = run("1");
  for (const char* jobs : {"3", "16"}) {
    const auto many = run(jobs);
    EXPECT_EQ(many.first.status, one.first.status);
    EXPECT_EQ(many.first.err, one.first.err);
    EXPECT_EQ(many.first.out, one.first.out);
    EXPECT_EQ(many.second, one.second);
  }
  EXPECT_EQ(one.first.status, kExitError);
}

// ---- each document in its own encoding, on either desktop ----------------------------------

// The desktop's code page: 936 (GBK) or 65001 (UTF-8).
class DesktopTest : public BatchTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    tessaline::SetSystemCodePage(GetParam());
  }
};

// UTF-8 and GBK files in one run on many threads: each is edited in its own
// encoding. Read in the other one, a UTF-8 "、" would pair its last byte
// with the "T" after it as GBK, and the GBK pair 81 61 would give up its
// trail byte "a" as a letter.
TEST_P(DesktopTest, FilesOfBothEncodingsOnManyThreadsEachInItsOwn) {
  struct Kind {
    std::string line, letters, upper;  // a line; after 去字母; after 转换大写
  };
  const Kind utf8{"版权©所有、TPE abc\r\n", "版权©所有、 \r\n", "版权©所有、TPE ABC\r\n"};
  const Kind gbk{Gbk("版权所有、TPE abc") + "\x81" "a\r\n", Gbk("版权所有、 ") + "\x81" "a\r\n",
                 Gbk("版权所有、TPE ABC") + "\x81" "a\r\n"};
  for (const std::string command : {"letters", "upper"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {"apply", command, "-j", "8"};
    std::vector<std::string> expected;
    for (int i = 0; i < 32; ++i) {
      const Kind& kind = i % 3 == 0 ? gbk : utf8;
      std::string before, after;
      for (int k = 0; k < 3000; ++k) {
        before += kind.line;
        after += command == "letters" ? kind.letters : kind.upper;
      }
      args.push_back(Write("f" + std::to_string(i) + ".txt", before));
      expected.push_back(after);
    }
    const Ran ran = RunProgram(args);
    EXPECT_EQ(ran.status, kExitChanged) << ran.err;
    EXPECT_EQ(ran.err, "");
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Read(args[4 + i]) == expected[i]) << args[4 + i];
  }
}

// The failing lines and the verdicts are a report: the desktop's code page,
// whatever the document's (a character the desktop lacks is "?"; raw bytes
// read as GBK, a byte that is no character as it is).
TEST_P(DesktopTest, FailingLinesAndVerdictsInTheDesktopsCodePage) {
  const std::string verdict = "【请输入新代18位身份证号码！】";
  struct Case {
    std::string name, document;
    std::vector<std::string> listed;  // "LINE:text" of each failing line, the text UTF-8 but for raw bytes
  } cases[] = {
      {"Utf8", "版权©123\r\n110101199003071233\r\n", {"1:" + Cp("版权©123" + verdict)}},
      {"Gbk", Gbk("张三123\r\n"), {"1:" + Cp("张三123" + verdict)}},
      {"RawBytes", Gbk("张三123\r\n") + "\xFF\r\n", {"1:" + Cp("张三123" + verdict), "2:\xFF" + Cp(verdict)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name + ".txt", c.document);
    const Ran ran = RunProgram({"check-ids", "--failing-only", "--today", "2024-06-01", path});
    std::string listing;
    for (const std::string& line : c.listed) listing += path + ":" + line + "\n";
    EXPECT_EQ(ran.out, listing);
    EXPECT_TRUE(Has(ran.err, path + ":   " + std::to_string(c.listed.size()) + " " + Cp(verdict))) << ran.err;
    EXPECT_EQ(Read(path), c.document);

    const Ran stream = RunProgram({"check-ids", "--failing-only", "--today", "2024-06-01"}, c.document);
    listing.clear();
    for (const std::string& line : c.listed) listing += line + "\n";
    EXPECT_EQ(stream.out, listing);
    EXPECT_TRUE(Has(stream.err, "(standard input):   " + std::to_string(c.listed.size()) + " " + Cp(verdict)))
        << stream.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest, testing::Values(tessaline::kCodePageGbk, tessaline::kCodePageUtf8),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == tessaline::kCodePageGbk ? "Gbk" : "Utf8");
                         });

// On a UTF-8 desktop the command line can name characters that a GBK
// document cannot hold: they go in as the window's boxes put them ("?" for
// each), a find text or an example with one matches nothing, and the
// program says so for each document, from a file and from a stream alike.
TEST_F(BatchTest, TextsTheDocumentCannotHoldAreTakenAsTheWindowTakesThemAndNoted) {
  tessaline::SetSystemCodePage(tessaline::kCodePageUtf8);
  const std::string gbk = Gbk("中文 a?b\r\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string document, after;
    int status;
    std::string note;  // part of standard error; "" for none at all
  } cases[] = {
      {"FindMatchesNothing", {"replace", "--find", "©", "--replace", "x"}, gbk, gbk, kExitUnchanged, "--find: "},
      {"ReplacementAsQuestionMarks", {"replace", "--find", "a", "--replace", "©•"}, gbk, Gbk("中文 ???b\r\n"),
       kExitChanged, "--replace: "},
      {"ContentAsQuestionMarks", {"insert", "--mode", "back", "--content", "©"}, gbk, Gbk("中文 a?b?\r\n"),
       kExitChanged, "--content: "},
      {"ExampleMatchesNoLine", {"apply", "trim-ends", "--example", "©  "}, gbk, gbk, kExitUnchanged, "--example"},
      {"Utf8DocumentHoldsThem", {"replace", "--find", "©", "--replace", "•"}, "版权©\r\n", "版权•\r\n", kExitChanged,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name + ".txt", c.document);
    std::vector<std::string> args = c.args;
    args.push_back(path);
    const Ran file = RunProgram(args);
    EXPECT_EQ(file.status, c.status) << file.err;
    EXPECT_EQ(Read(path), c.after);
    const Ran stream = RunProgram(c.args, c.document);
    EXPECT_EQ(stream.status, c.status) << stream.err;
    EXPECT_EQ(stream.out, c.after);
    if (c.note.empty()) {
      EXPECT_EQ(file.err, "");
      EXPECT_EQ(stream.err, "");
    } else {
      EXPECT_TRUE(Has(file.err, path + ": " + c.note)) << file.err;
      EXPECT_TRUE(Has(stream.err, "(standard input): " + c.note)) << stream.err;
    }
  }
}

// ---- standard input --------------------------------------------------------------------------

TEST_F(BatchTest, StreamKeepsItsEncodingAndMark) {
  // UTF-8 with its mark, run in UTF-8 although the program's code page is GBK.
  const std::string utf8 = "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 ab\n\xE4\xB8\xAD x\n";
  const Ran ran = RunProgram({"insert", "--mode", "padback", "--content", "_"}, utf8);
  EXPECT_EQ(ran.status, kExitChanged) << ran.err;
  EXPECT_EQ(ran.out, "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 ab\n\xE4\xB8\xAD x__\n");
  // A content typed in the program's code page is the document's character.
  const Ran chinese = RunProgram({"insert", "--mode", "front", "--content", Gbk("中")}, "\xE6\x96\x87 \n");
  EXPECT_EQ(chinese.out, "\xE4\xB8\xAD\xE6\x96\x87\n");
  // The same bytes read as GBK: AD 61 is a pair there, whose trail byte is no letter.
  EXPECT_EQ(RunProgram({"apply", "upper"}, "\xE4\xB8\xAD" "a\n").out, "\xE4\xB8\xAD" "A\n");
  const Ran told = RunProgram({"apply", "upper", "--encoding", "gbk"}, "\xE4\xB8\xAD" "a\n");
  EXPECT_EQ(told.status, kExitUnchanged);
  EXPECT_EQ(told.out, "\xE4\xB8\xAD" "a\n");
  const Ran utf16 = RunProgram({"apply", "upper"}, std::string("\xFF\xFE" "a\0", 4));
  EXPECT_EQ(utf16.status, kExitError);
  const Ran binary = RunProgram({"apply", "upper"}, std::string("a\0b", 3));
  EXPECT_EQ(binary.status, kExitError);
  EXPECT_TRUE(Has(binary.err, Gbk("无法打开二进制文件："))) << binary.err;
}

// The encoding is decided from the stream's start, which ends where a read
// ends, often inside a character: that character does not count against
// its encoding, and the stream is edited as its file would be.
TEST_F(BatchTest, StreamStartEndingInsideACharacterKeepsItsEncoding) {
  // The first kBinaryProbeSize bytes decide (the chunks are smaller).
  const std::size_t start = tessaline::kBinaryProbeSize;
  // `lines` after a line of x's of a length that makes the start end after
  // the first byte of a character (a GBK or UTF-8 reading as the bytes' own).
  auto cutInside = [&](const std::string& mark, const std::string& line, bool gbk) {
    for (std::size_t pad = 1;; ++pad) {
      std::string doc = mark + std::string(pad, 'x') + "\r\n";
      while (doc.size() < 2 * start) doc += line;
      std::size_t pos = 0;  // the start of the character that holds byte start - 1
      for (std::size_t next = 0; next < start;) {
        pos = next;
        const auto b = static_cast<unsigned char>(doc[next]);
        next += gbk ? (b >= 0x81 ? 2 : 1) : (b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1);
      }
      if (pos == start - 1 && static_cast<unsigned char>(doc[pos]) >= 0x80) return doc;
    }
  };
  struct Case {
    std::string name, document;
  } cases[] = {
      {"Utf8", cutInside("", "版权©所有、TPE abc\r\n", false)},
      {"Utf8WithMark", cutInside("\xEF\xBB\xBF", "版权©所有、TPE abc\r\n", false)},
      {"Gbk", cutInside("", Gbk("版权所有、TPE abc") + "\x81" "a\r\n", true)},
  };
  const std::string rawBytes = Gbk("已按原样打开");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name + ".txt", c.document);
    ASSERT_EQ(RunProgram({"apply", "letters", path}).status, kExitChanged);
    tessaline::batch::BatchSettings settings;
    settings.chunkBytes = 4096;
    const Ran stream = RunProgram({"apply", "letters"}, c.document, settings);
    EXPECT_TRUE(stream.out == Read(path));
    EXPECT_FALSE(Has(stream.err, rawBytes)) << stream.err;
  }
  // A stream valid in neither says so, as the window does.
  const Ran raw = RunProgram({"apply", "letters"}, Gbk("中文") + "\xE4\xB8\xAD a\r\n");
  EXPECT_TRUE(Has(raw.err, "(standard input): " + Gbk("文件不是有效的 GBK 或 UTF-8 文本，已按原样打开"))) << raw.err;
}

TEST_F(BatchTest, StreamToAFile) {
  const std::string out = Path("out.sql");
  const Ran ran = RunProgram({"apply", "blank-lines", "-", "-o", out}, "a\n\n b\n");
  EXPECT_EQ(ran.status, kExitChanged) << ran.err;
  EXPECT_EQ(Read(out), "a\n b\n");
  const Ran blank = RunProgram({"apply", "digits", "-o", Path("blank.sql")}, "12\n");
  EXPECT_EQ(blank.status, kExitError);
  EXPECT_TRUE(Has(blank.err, Gbk("内容不能为空！"))) << blank.err;
}

// A line far longer than a chunk, through every command that takes pieces and
// one that reads it whole: the same bytes as the whole stream at once.
TEST_F(BatchTest, LongLinesInPieces) {
  std::string line;
  for (int i = 0; i < 500; ++i) line += Gbk("中文\u3000") + "aB 1\x81" "a\r";
  const std::string doc = line + "\r\n" + line + "\n" + Gbk("末");
  for (const char* command : {"upper", "lower", "digits", "letters", "spaces", "join", "capitalize"}) {
    SCOPED_TRACE(command);
    const Ran whole = RunProgram({"apply", command}, doc);
    for (const std::size_t chunk : {std::size_t{3}, std::size_t{17}, std::size_t{256}}) {
      tessaline::batch::BatchSettings settings;
      settings.chunkBytes = chunk;
      const Ran pieces = RunProgram({"apply", command}, doc, settings);
      EXPECT_EQ(pieces.out, whole.out) << "chunk " << chunk;
      EXPECT_EQ(pieces.status, whole.status);
    }
  }
}

}  // namespace
}  // namespace batch_test
