// Every command both ways: as the window's handler runs it (the document
// loaded as the open loads it, the handler's core calls on a memo, the save's
// bytes) and through the program (the file in place, -o, and standard input
// in chunks from one byte up, so that every chunk and piece boundary falls
// somewhere in the documents). The bytes must be the same.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "core/StringFunctions.h"
#include "core/buffer_memo.h"
#include "core/document_commands.h"
#include "core/file_encoding.h"
#include "core/program_text.h"
#include "core/scope_exit.h"

namespace batch_test {
namespace {

using tessaline::BufferMemo;

const tessaline::Date kToday{2024, 6, 1};

// The handler's steps on the memo; false when the window refuses (a box,
// nothing changed).
using WindowSteps = std::function<bool(BufferMemo&)>;

bool InsertAsTheWindow(BufferMemo& memo, const std::string& content, const std::string& columns,
                       const std::string& modeUtf8) {
  using namespace tessaline;
  const std::string mode = Cp(modeUtf8);
  if (CheckColumnInsertInputs(content, columns, mode) != ColumnInsertRefusal::kNone) return false;
  // MaxColumn as the status refresh after the load set it.
  const ColumnInsertPlan plan = PlanColumnInsert(content, columns, mode, MaxColumnOfLoadedDocument(memo));
  if (plan.refusal != ColumnInsertRefusal::kNone) return false;
  const std::string text = memo.Text();
  const ColumnInsertResult result = InsertColumns(text, plan.request);
  if (result.overflow) return false;
  if (result.text != text) memo.SetText(result.text);
  return true;
}

bool ReplaceAsTheWindow(BufferMemo& memo, const std::string& find, const std::string& replacement) {
  if (tessaline::CheckReplaceInputs(find, replacement, memo) != tessaline::ReplaceRefusal::kNone) return false;
  tessaline::ReplaceInDocument(memo, find, replacement);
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
      {"blank_lines", {"apply", Gbk("去空行")}, library(&TStringFunction::DeleteBlankLines)},
      {"spaces", {"apply", "spaces"}, library(&TStringFunction::DeleteSpaces)},
      {"digits", {"apply", Gbk("去数字(&G)")}, library(&TStringFunction::DeleteDigits)},
      {"letters", {"apply", "letters"}, library(&TStringFunction::DeleteLetters)},
      {"capitalize", {"apply", "capitalize"}, library(&TStringFunction::CapitalizeLines)},
      {"upper", {"apply", Gbk("转换大写")}, library(&TStringFunction::ConvertToUpper)},
      {"lower", {"apply", "lower"}, library(&TStringFunction::ConvertToLower)},
      {"line_numbers", {"apply", "line-numbers"}, library(&TStringFunction::InsertLineNumbers)},
      {"join", {"apply", Gbk("合并行")}, library(&TStringFunction::JoinLines)},
      {"trim_ends_all", {"apply", "trim-ends"},
       [](BufferMemo& memo) { return CleanAllSelected(memo, LineCleanupKind::TrimLineEnd); }},
      {"squeeze_all", {"apply", Gbk("行内空格去多留一")},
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
      {"brackets", {"apply", Gbk("添加内容前后括号")},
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
      {"insert_front", {"insert", "--mode", Gbk("前面"), "--content", "'"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "'", "", "前面"); }},
      {"insert_back", {"insert", "--mode", "back", "--content", Gbk("”")},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, Gbk("”"), "", "后面"); }},
      {"insert_both", {"insert", "--mode", "both", "--content", " X "},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, " X ", "", "前后"); }},
      {"insert_padfront", {"insert", "--mode", "padfront", "--content", "0"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "0", "", "前补"); }},
      {"insert_padback", {"insert", "--mode", Gbk("后补"), "--content", "_"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "_", "", "后补"); }},
      {"insert_padfront_overflows", {"insert", "--mode", "padfront", "--content", "ab"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "ab", "", "前补"); }},
      {"insert_columns", {"insert", "--columns", " 1,3 ", "--content", "|"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "|", " 1,3 ", ""); }},
      {"insert_columns_back", {"insert", "--columns", "2,2,0", "--mode", "back", "--content", Gbk("中")},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, Gbk("中"), "2,2,0", "后面"); }},
      {"insert_column_too_large", {"insert", "--columns", "1,400", "--content", "x"},
       [](BufferMemo& memo) { return InsertAsTheWindow(memo, "x", "1,400", ""); }},
      {"replace", {"replace", "--find", "a", "--replace", "aa"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, "a", "aa"); }},
      {"replace_chinese", {"replace", "--find", Gbk("中"), "--replace", "ZH"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, Gbk("中"), "ZH"); }},
      {"replace_trail_letter", {"replace", "--find", "a", "--replace", "A"},
       [](BufferMemo& memo) { return ReplaceAsTheWindow(memo, "a", "A"); }},
  };
}

struct Document {
  std::string name;
  std::string bytes;
};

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
  BufferMemo memo(document.memoText);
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

class SameAsWindowTest : public BatchTest {};

TEST_F(SameAsWindowTest, EveryCommandOnEveryDocument) {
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
TEST_F(SameAsWindowTest, HtmlPage) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    const std::string path = Write(document.name + ".txt", document.bytes);
    const tessaline::LoadedDocument loaded = tessaline::LoadDocument(path);
    const std::string page = Path(document.name + ".htm");
    const Ran ran = RunProgram({"html", path});
    if (tessaline::IsBlank(loaded.memoText)) {
      EXPECT_EQ(ran.status, tessaline::batch::kExitError);
      EXPECT_NE(ran.err.find(Gbk("内容不能为空！")), std::string::npos) << ran.err;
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
      EXPECT_EQ(stream.status, 0) << stream.err;
      EXPECT_EQ(stream.out, Read(windowPage)) << "chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace batch_test
