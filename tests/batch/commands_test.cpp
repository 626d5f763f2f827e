// The program's refusals, exit statuses, messages and options, in-process.
#include <set>
#include <string>
#include <vector>

#include "batch/unified_diff.h"
#include "batch_fixture.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "support/permission_override.h"
#endif

namespace batch_test {
namespace {

using tessaline::batch::kExitChanged;
using tessaline::batch::kExitError;
using tessaline::batch::kExitUnchanged;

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
