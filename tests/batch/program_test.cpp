// The built tessaline-batch started as a user starts it: its arguments from
// the system (UTF-16 on Windows), its streams redirected to files, in a folder
// whose name and files have Chinese names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

fs::path Program() { return fs::path(TESSALINE_BATCH_PROGRAM); }

// Binary mode keeps CR LF as two bytes on Windows, so the tests compare exact bytes. A file that
// can't be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The status stays -1 when no exit code was obtained, which keeps that case apart from the 0, 1
// and 2 the tests expect.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

#ifdef _WIN32
// The outer quotes keep an argument with blanks, or an empty one, in one piece when the started
// program splits its command line; a"b goes in as "a\"b".
std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : arg) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

// A child can use a handle only if it was created inheritable, hence the TRUE in the attributes.
// Writing empties a file left by an earlier run. The caller closes the handle.
HANDLE Inheritable(const fs::path& path, bool write) {
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &security, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

// Runs the program with `args`, standard input from `input`.
Result RunBatchProgram(const std::vector<fs::path>& args, const std::string& input, const fs::path& dir) {
  // Runs in the same folder reuse these three files, so a Result holds copies of the output and
  // stays valid after the next run.
  const fs::path in = dir / "stdin.bin", out = dir / "stdout.bin", err = dir / "stderr.bin";
  WriteBytes(in, input);
  Result result;
#ifdef _WIN32
  // CreateProcessW gets no separate program name below, so it takes the program from this first
  // quoted part.
  std::wstring line = Quoted(Program().wstring());
  for (const fs::path& arg : args) line += L" " + Quoted(arg.wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(in, false);
  startup.hStdOutput = Inheritable(out, true);
  startup.hStdError = Inheritable(err, true);
  PROCESS_INFORMATION process{};
  // Under Wine a start can fail for a moment while many programs start at
  // once (the test suites run side by side): it is tried again, briefly.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    // No pause comes before the first attempt; five failures cost four pauses, 800 ms in all.
    if (attempt > 0) Sleep(200);
    // The command line has to be a writable buffer, because CreateProcessW may change it. TRUE
    // lets the child inherit the three stream handles.
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process) != FALSE;
  }
  if (started) {
    // The exit code is final only once the process has ended, so the wait comes first.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
#else
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child's streams are redirected. It leaves by _exit, so that the exit handlers and
    // buffers copied from the test process don't run or flush twice.
    if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout) || !freopen(err.c_str(), "wb", stderr)) {
      _exit(127);
    }
    // argv points into these strings, so they must all be in place before the pointers are taken;
    // execv needs the closing null.
    std::vector<std::string> strings{Program().string()};
    for (const fs::path& arg : args) strings.push_back(arg.string());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; the parent then sees status 127.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = ReadBytes(out);
  result.err = ReadBytes(err);
  return result;
}

// GBK bytes of a few texts, as the documents hold them.
const std::string kZhangSan = "\xD5\xC5\xC8\xFD";  // 张三
const std::string kQianHou = "\xC7\xB0\xBA\xF3";   // 前后

class ProgramTest : public testing::Test {
 protected:
  // Each test has a folder named after itself, cleared first in case an aborted run left files
  // there.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / fs::path(u8"批量测试") /
           fs::path(testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed clean-up here instead of throwing.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(ProgramTest, EditsAFileWithAChineseNameInPlace) {
  const fs::path file = dir_ / fs::path(u8"用户表.sql");
  WriteBytes(file, "insert into t values(1,'" + kZhangSan + "');\r\n  2  \r\n");
  const Result ran = RunBatchProgram({"insert", "--columns", "1", "--mode", fs::path(u8"后面"), "--content", "'", file}, "", dir_);
  // On Linux the arguments are bytes: the mode's name in UTF-8 is taken too.
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The quote appears both at column 1 and at the line's end, and the blanks around the 2 are
  // gone: "  2  " becomes "'2'".
  EXPECT_EQ(ReadBytes(file), "'insert into t values(1,'" + kZhangSan + "');'\r\n'2'\r\n");

  const Result again = RunBatchProgram({"apply", "trim-ends", "--example", "x", file}, "", dir_);
  EXPECT_EQ(again.status, 1) << again.err;  // nothing matches: nothing to change
}

TEST_F(ProgramTest, FilterFromStandardInputToStandardOutput) {
  // Without a file argument the program reads standard input, as it does for "-" below.
  const Result ran = RunBatchProgram({"apply", "line-numbers"}, "a\nb\n", dir_);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "0 a\n1 b\n");
  const Result upper = RunBatchProgram({"apply", "upper", "-"}, kZhangSan + "abc\r\n", dir_);
  EXPECT_EQ(upper.out, kZhangSan + "ABC\r\n");
}

TEST_F(ProgramTest, RefusalsAndErrorsExitTwoOnStandardError) {
  const fs::path file = dir_ / fs::path(u8"只有一行.txt");
  WriteBytes(file, "abc\r\n");
  // Column 9 lies beyond the three characters of "abc"; the refusal must leave standard output
  // empty and the file's bytes as they were.
  const Result tooLarge = RunBatchProgram({"insert", "--columns", "9", "--content", "x", file}, "", dir_);
  EXPECT_EQ(tooLarge.status, 2);
  EXPECT_NE(tooLarge.err.find(":"), std::string::npos);
  EXPECT_EQ(tooLarge.out, "");
  EXPECT_EQ(ReadBytes(file), "abc\r\n");
  const Result missing = RunBatchProgram({"apply", "upper", dir_ / fs::path(u8"没有.txt")}, "", dir_);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("File not found"), std::string::npos) << missing.err;
  const Result usage = RunBatchProgram({"apply"}, "", dir_);
  EXPECT_EQ(usage.status, 2);
}

TEST_F(ProgramTest, IdentityCheckAndPageBesideTheFile) {
  const fs::path file = dir_ / fs::path(u8"身份证.txt");
  WriteBytes(file, "110101199003071233\r\n123\r\n");
  // The fixed date keeps the result independent of the day the test runs. Status 1 here means that
  // a line failed, not that the program did.
  const Result check = RunBatchProgram({"check-ids", "--failing-only", "--today", "2024-06-01", file}, "", dir_);
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_NE(check.out.find(":2:123"), std::string::npos) << check.out;
  EXPECT_NE(check.err.find("2 lines checked, 1 failed"), std::string::npos) << check.err;

  const Result page = RunBatchProgram({"html", file}, "", dir_);
  EXPECT_EQ(page.status, 0) << page.err;
  // The page takes the document's name with .htm and lands in the same folder.
  const std::string html = ReadBytes(dir_ / fs::path(u8"身份证.htm"));
  EXPECT_NE(html.find("123<br>\r\n"), std::string::npos) << html;
}

TEST_F(ProgramTest, Help) {
  const Result help = RunBatchProgram({"--help"}, "", dir_);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tessaline-batch"), std::string::npos);
}

}  // namespace
