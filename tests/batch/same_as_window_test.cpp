// Every command both ways: as the window's handler runs it (the document
// loaded as the open loads it, the memo in the document's code page, the
// handler's core calls in it with the boxes' texts converted into it, the
// save's bytes) and through the program (the file in place, -o, and standard
// input in chunks from one byte up, so that every chunk and piece boundary
// falls somewhere in the documents), on a GBK and on a UTF-8 desktop, with
// documents in GBK, in UTF-8 (with characters GBK lacks and without), in
// UTF-16 and of raw bytes. The bytes must be the same.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/codepage.h"
#include "core/document_commands.h"
#include "core/file_encoding.h"
#include "core/program_text.h"
#include "core/scope_exit.h"

namespace batch_test {
namespace {

using tessaline::BufferMemo;
using tessaline::Cp;

const std::chrono::year_month_day kToday{std::chrono::year{2024}, std::chrono::month{6}, std::chrono::day{1}};

// The handler's steps on the memo, in the document's code page (the working
// one); false when the window refuses (a box, nothing changed). The boxes'
// texts are the desktop's.
using WindowSteps = std::function<bool(BufferMemo&)>;

bool InsertAsTheWindow(BufferMemo& memo, const std::string& content, const std::string& columns,
                       const std::string& modeUtf8) {
  using namespace tessaline;
  const std::string mode = Cp(modeUtf8);
  if (CheckColumnInsertInputs(content, columns, mode) != ColumnInsertRefusal::kNone) return false;
  // MaxColumn as the status refresh after the load set it; the content enters in the document's code page.
  const ColumnInsertPlan plan =
      PlanColumnInsert(DesktopToWorking(content), columns, mode, MaxColumnOfLoadedDocument(memo));
  if (plan.refusal != ColumnInsertRefusal::kNone) return false;
  const std::string text = memo.Text();
  const ColumnInsertResult result = InsertColumns(text, plan.request);
  if (result.overflow) return false;
  if (result.text != text) memo.SetText(result.text);
  return true;
}

bool ReplaceAsTheWindow(BufferMemo& memo, const std::string& find, const std::string& replacement) {
  using namespace tessaline;
  if (CheckReplaceInputs(find, replacement, memo) != ReplaceRefusal::kNone) return false;
  // A find text the document cannot hold occurs nowhere in it.
  if (!CanHold(ToUtf16(find, SystemCodePage()), memo.CodePage())) return true;
  ReplaceInDocument(memo, DesktopToWorking(find), DesktopToWorking(replacement));
  return true;
}

// 全选, then a selection-matched clean-up: the selected text split by the scratch memo.
bool CleanAllSelected(BufferMemo& memo, tessaline::LineCleanupKind kind) {
  memo.SelectAll();
  const std::string selected = memo.SelText();
  if (selected.empty()) return true;
  const BufferMemo scratch(selected);
  tessaline::CleanUpMatchedLinesInDocument(memo, scratch.Lines(), kind);
  return true;
}

struct Command {
  std::string name;
  std::vector<std::string> args;  // before the file
  WindowSteps window;
  bool identityCheck = false;
};

// The commands with their texts in the desktop's code page (made after the
// desktop is set).
std::vector<Command> Commands() {
  TStringFunction& f = *StringFunction;
  using tessaline::LineCleanupKind;
  auto library = [](void (TStringFunction::*method)(tessaline::Memo&)) {
    return [method](BufferMemo& memo) {
      (StringFunction->*method)(memo);
      return true;
    };
  };
  (void)f;
  return {
      {"blank_lines", {"apply", Cp("去空行")}, library(&TStringFunction::DeleteBlankLines)},
      {"spaces", {"apply", "spaces"}, library(&TStringFunction::DeleteSpaces)},
      {"digits", {"apply", Cp("去数字(&G)")}, library(&TStringFunction::DeleteDigits)},
      {"letters", {"apply", "letters"}, library(&TStringFunction::DeleteLetters)},
      {"capitalize", {"apply", "capitalize"}, library(&TStringFunction::CapitalizeLines)},
      {"upper", {"apply", Cp("转换大写")}, library(&TStringFunction::ConvertToUpper)},
      {"lower", {"apply", "lower"}, library(&TStringFunction::ConvertToLower)},
      {"line_numbers", {"apply", "line-numbers"}, library(&TStringFunction::InsertLineNumbers)},
      {"join", {"apply", Cp("合并行")}, library(&TStringFunction::JoinLines)},
      {"trim_ends_all", {"apply", "trim-ends"},
       [](BufferMemo& memo) { return CleanAllSelected(memo, LineCleanupKind::TrimLineEnd); }},
      {"squeeze_all", {"apply", Cp("行内空格去多留一")},
       [](BufferMemo& memo) { return CleanAllSelected(memo, LineCleanupKind::CollapseBlankRuns); }},
      {"trim_ends_example", {"apply", "trim-ends", "--example", "x y  "},
       [](BufferMemo& memo) {
         tessaline::CleanUpMatchedLinesInDocument(memo, {"x y  "}, LineCleanupKind::TrimLineEnd);
         return true;
       }},
      {"squeeze_example", {"apply", "squeeze-blanks", "--example", "  select  a ,   b   "},
       [](BufferMemo& memo) {
         tessaline::CleanUpMatchedLinesInDocument(memo, {"  select  a ,   b   "},
                                                  LineCleanupKind::CollapseBlankRuns);
         return true;
       }},
      {"drop_last_char", {"apply", "drop-last-char"},
       [](BufferMemo& memo) {
         tessaline::DeleteLastCharacterOfDocument(memo);
         return true;
       }},
      {"brackets", {"apply", Cp("添加内容前后括号")},
       [](BufferMemo& memo) {
         tessaline::BracketDocument(memo);
         return true;
       }},
      {"comment", {"apply", "comment"},
       [](BufferMemo& memo) {
         memo.SelectAll();
         StringFunction->CommentSelection(memo);
         return true;
       }},
      {"check_ids", {"check-ids", "--today", "2024-06-01"},
       [](BufferMemo& memo) {
         if (memo.LineCount() > 0) tessaline::CheckIdNumbersInDocument(memo, kToday);
         return true;
       },
       true},
      {"insert_front", {"insert", "--mode", Cp("前面"), "--content", "'"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "'", "", "前面"); }},
      {"insert_back", {"insert", "--mode", "back", "--content", Cp("”")},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, Cp("”"), "", "后面"); }},
      {"insert_both", {"insert", "--mode", "both", "--content", " X "},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, " X ", "", "前后"); }},
      {"insert_padfront", {"insert", "--mode", "padfront", "--content", "0"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "0", "", "前补"); }},
      {"insert_padback", {"insert", "--mode", Cp("后补"), "--content", "_"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "_", "", "后补"); }},
      {"insert_padfront_overflows", {"insert", "--mode", "padfront", "--content", "ab"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "ab", "", "前补"); }},
      {"insert_columns", {"insert", "--columns", " 1,3 ", "--content", "|"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "|", " 1,3 ", ""); }},
      {"insert_columns_back", {"insert", "--columns", "2,2,0", "--mode", "back", "--content", Cp("中")},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, Cp("中"), "2,2,0", "后面"); }},
      {"insert_column_too_large", {"insert", "--columns", "1,400", "--content", "x"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "x", "1,400", ""); }},
      // Wider than the first lines of some documents, reached only by a later one.
      {"insert_column_of_a_later_line", {"insert", "--columns", "45,2", "--mode", "front", "--content", "#"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "#", "45,2", "前面"); }},
      {"replace", {"replace", "--find", "a", "--replace", "aa"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, "a", "aa"); }},
      {"replace_chinese", {"replace", "--find", Cp("中"), "--replace", "ZH"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, Cp("中"), "ZH"); }},
      {"replace_trail_letter", {"replace", "--find", "a", "--replace", "A"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, "a", "A"); }},
      {"replace_after_mark", {"replace", "--find", Cp("、T"), "--replace", Cp("版权")},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, Cp("、T"), Cp("版权")); }},
      // GBK lacks "©": a GBK document cannot hold it (on a GBK desktop it is typed as "?").
      {"replace_outside_gbk", {"replace", "--find", Cp("©"), "--replace", "(c)"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, Cp("©"), "(c)"); }},
      {"replace_with_outside_gbk", {"replace", "--find", "abc", "--replace", Cp("©")},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, "abc", Cp("©")); }},
      {"insert_outside_gbk", {"insert", "--columns", "2", "--mode", "both", "--content", Cp("©中")},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, Cp("©中"), "2", "前后"); }},
  };
}

struct Document {
  std::string name;
  std::string bytes;
  bool utf16 = false;  // read from a FILE argument only: standard input refuses it
};

// A UTF-8 document with the letters after "、" and Chinese characters that
// a GBK reading of its bytes would take as trail bytes, identity numbers
// with Chinese before them, blanks of both widths; with characters GBK
// lacks ("©", "•", an emoji outside the BMP) or without.
std::string Utf8Document(bool outsideGbk) {
  return std::string(outsideGbk ? "版权©所有、TPE abc\r\n" : "版权所有、TPE abc\r\n") +
         "  select  a ,   b   \r\n"
         "\r\n"
         "中文\u3000全角 12 hELLO wORLD  \r\n"
         "x y  \r\n"
         "张三110101199003071233\r\n"
         "110101199003071233\r\n"
         "11010119900307123X 身份\r\n" +
         (outsideGbk ? "😀a•b (x)\r\n" : "a b (x)\r\n") + "x y";
}

// UTF-16 LE with its mark.
std::string Utf16Le(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : tessaline::ToUtf16(utf8, tessaline::kCodePageUtf8)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::vector<Document> Documents() {
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += Gbk("中文") + "ab c\x81" "a 12 ";  // 0x81 0x61: a pair whose trail is 'a'
  return {
      {"sql_crlf",
       Gbk("insert into t(id,name) values(1,'张三');\r\n"
           "  select  a ,   b   \r\n"
           "\r\n"
           "   \r\n"
           "\tTab Line end\t\r\n"
           "110101199003071233\r\n"
           "11010119900307123X\r\n"
           "select * from t where id = ?;\r\n"
           "x-ray hELLO wORLD  中文\u3000全角\r\n") +
           "x\x81" "ay  \r\n" + "x y\r\n"},
      {"lf_no_final_break", "abc\ndef 12\n\n  x y  \nlast ("},
      {"end_of_file_marker", "a b\r\nb\x1a c\r\nlone\rcr\r\nc)\r\n\x1a\r\n\x1a"},
      {"long_line", "short 1\r\n" + longLine + "\r\n" + longLine + "\r\nend"},
      {"ids",
       "110101199003071233\r\n\r\n440304200002290014\r\n11010519491231002x\r\n123\r\n"
       "11010119900307123\r\n" + Gbk("中文中文中文中文中文中文中文中文中文") + "\r\n"},
      {"one_line", "only"},
      {"empty", ""},
      {"utf8_outside_gbk", Utf8Document(true)},
      {"utf8_in_gbk", Utf8Document(false)},
      {"utf16_le", Utf16Le(Utf8Document(true)), true},
      // GBK and UTF-8 mixed, and a lead byte before a CR: valid in neither.
      {"raw_bytes", Gbk("中文、TPE abc\r\n") + "版权©所有、TPE abc?\r\nx\x81\r\n  x y  \r\n" + Gbk("张三") +
                        "11010119900307123X\r\n110101199003071233"},
  };
}

struct Expected {
  bool refused = false;
  bool changed = false;
  bool blank = false;      // the result is blank: the window does not save it
  std::string saved;       // the save's bytes
};

Expected AsTheWindow(const Command& command, const std::string& path) {
  const tessaline::LoadedDocument document = tessaline::LoadDocument(path);
  // The open gives the memo the document's code page; the handler works in it.
  const int codePage = tessaline::MemoCodePage(document.format);
  const tessaline::WorkingCodePageScope working(codePage);
  BufferMemo memo(document.memoText);
  memo.SetCodePage(codePage);
  Expected expected;
  expected.refused = !command.window(memo);
  const std::string text = memo.Text();
  expected.changed = text != document.memoText;
  expected.blank = memo.IsBlank();
  expected.saved = tessaline::FileBytesFromMemoText(text, document.format).bytes;
  return expected;
}

int ExpectedStatus(const Command& command, const Expected& expected) {
  if (expected.refused) return tessaline::batch::kExitError;
  if (command.identityCheck) return expected.changed ? 1 : 0;
  return expected.changed ? 0 : 1;
}

// The desktop's code page: 936 (GBK) or 65001 (UTF-8).
class SameAsWindowTest : public BatchTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    tessaline::SetSystemCodePage(GetParam());
  }
};

TEST_P(SameAsWindowTest, EveryCommandOnEveryDocument) {
  for (const Document& document : Documents()) {
    for (const Command& command : Commands()) {
      SCOPED_TRACE(document.name + " / " + command.name);
      const std::string path = Write(document.name + ".sql", document.bytes);
      const Expected expected = AsTheWindow(command, path);

      // In place.
      std::vector<std::string> args = command.args;
      args.push_back(path);
      const Ran inPlace = RunProgram(args);
      const bool saves = !expected.refused && expected.changed && !expected.blank;
      const int fileStatus = expected.changed && expected.blank && !expected.refused
                                 ? tessaline::batch::kExitError
                                 : ExpectedStatus(command, expected);
      EXPECT_EQ(inPlace.status, fileStatus) << inPlace.err;
      EXPECT_EQ(Read(path), saves ? expected.saved : document.bytes);

      // -o: the result elsewhere, the document untouched.
      Write(document.name + ".sql", document.bytes);
      const std::string out = Path("out.txt");
      tessaline::RemoveFile(out);
      std::vector<std::string> toOut = command.args;
      toOut.insert(toOut.end(), {path, "-o", out});
      const Ran elsewhere = RunProgram(toOut);
      EXPECT_EQ(Read(path), document.bytes);
      if (!expected.refused && !expected.blank) {
        EXPECT_EQ(Read(out), expected.saved);
      }

      // Standard input, in chunks of every size up to the whole.
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        tessaline::batch::BatchSettings settings;
        settings.chunkBytes = chunk;
        const Ran stream = RunProgram(command.args, document.bytes, settings);
        if (document.utf16) {
          EXPECT_EQ(stream.status, tessaline::batch::kExitError);
          EXPECT_EQ(stream.out, "");
          continue;
        }
        EXPECT_EQ(stream.status, ExpectedStatus(command, expected)) << stream.err;
        if (!expected.refused) {
          EXPECT_EQ(stream.out, expected.saved);
        }
      }
    }
  }
}

// The page of 另存为 .htm: the window writes the document to a temporary
// file and exports the page from it.
TEST_P(SameAsWindowTest, HtmlPage) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    const std::string path = Write(document.name + ".txt", document.bytes);
    const tessaline::LoadedDocument loaded = tessaline::LoadDocument(path);
    const std::string page = Path(document.name + ".htm");
    const Ran ran = RunProgram({"html", path});
    if (tessaline::IsBlank(loaded.memoText)) {
      EXPECT_EQ(ran.status, tessaline::batch::kExitError);
      EXPECT_NE(ran.err.find(Cp("内容不能为空！")), std::string::npos) << ran.err;
      continue;
    }
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string source = tessaline::CreateTempFile();
    const tessaline::ScopeExit removeSource([&source] { tessaline::RemoveFile(source); });
    tessaline::WriteFileSafely(source, loaded.memoText);
    const std::string windowPage = Path("window.htm");
    StringFunction->ExportHtml(source, windowPage, loaded.format);
    EXPECT_EQ(Read(page), Read(windowPage));
    EXPECT_EQ(Read(path), document.bytes);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      tessaline::batch::BatchSettings settings;
      settings.chunkBytes = chunk;
      const Ran stream = RunProgram({"html"}, document.bytes, settings);
      if (document.utf16) {
        EXPECT_EQ(stream.status, tessaline::batch::kExitError);
        continue;
      }
      EXPECT_EQ(stream.status, 0) << stream.err;
      EXPECT_EQ(stream.out, Read(windowPage)) << "chunk " << chunk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, SameAsWindowTest, testing::Values(tessaline::kCodePageGbk, tessaline::kCodePageUtf8),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == tessaline::kCodePageGbk ? "Gbk" : "Utf8");
                         });

}  // namespace
}  // namespace batch_test
