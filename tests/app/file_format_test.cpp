// Each document keeps the format of its file and is edited in its own
// encoding, through the real window under both system code pages: GBK (936)
// and UTF-8 (65001). A file shows its characters on both desktops, an edit
// saves in the file's encoding with its mark and line breaks, an unchanged
// file saves byte for byte, a file valid in no encoding opens as raw bytes
// with one box, and fileDir's tooltip names the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "core/file_encoding.h"
#include "core/textfile.h"

namespace tessaline::testing {
namespace {

// A UTF-8 text in an encoding, written out here by the code page's routines.
std::string Gbk(std::string_view utf8) { return FromUtf8(utf8, kCodePageGbk); }
std::string Utf16(std::string_view utf8, bool bigEndian = false) {
  std::string out;
  for (char16_t u : ToUtf16(utf8, kCodePageUtf8)) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LeMark = "\xFF\xFE";
const std::string kUtf16BeMark = "\xFE\xFF";

std::string CodePageName(int codePage) { return codePage == kCodePageGbk ? "Gbk" : "Utf8"; }

class FileFormatWindow : public AppFixture, public ::testing::WithParamInterface<int> {
 protected:
  FileFormatWindow() : AppFixture(GetParam()) {}

  bool UnderGbk() const { return GetParam() == kCodePageGbk; }

  // Opens `bytes` as a file through the open dialog; returns its path.
  std::string OpenFile(const std::string& bytes, const std::string& name = "doc.sql") {
    const std::string path = TempPath(name);
    WriteFileBytes(path, bytes);
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
    return path;
  }
  // A UTF-8 text in the document's code page.
  std::string Doc(std::string_view utf8) { return FromUtf8(utf8, form->mFile->CodePage()); }
  // Types `text` (UTF-8) at `position` of the memo, as the user does: what
  // the document's code page cannot hold enters as '?'.
  void Type(int position, std::string_view text) {
    form->mFile->SetSelStart(position);
    form->mFile->ReplaceSel(Doc(text), true);
  }
  void Save() { form->btnOK->Click(); }
  void ExpectOnlyBox(const std::string& text, const std::string& caption, unsigned flags) {
    ASSERT_EQ(seam->messageBoxes.size(), 1u);
    EXPECT_EQ(seam->messageBoxes[0].owner, form);
    EXPECT_EQ(seam->messageBoxes[0].text, Cp(text));
    EXPECT_EQ(seam->messageBoxes[0].caption, Cp(caption));
    EXPECT_EQ(seam->messageBoxes[0].flags, flags);
  }
  void ExpectSaved() { ExpectOnlyBox("保存成功！", "提示", MB_OK | MB_ICONINFORMATION); }
};

std::string ParamName(const ::testing::TestParamInfo<int>& info) { return CodePageName(info.param); }

// A GBK file edited on a UTF-8 desktop (and on a GBK one) shows its Chinese
// and saves as GBK with the edit.
TEST_P(FileFormatWindow, GbkFileEditedSavesAsGbk) {
  const std::string path = OpenFile(Gbk("select '中文';\r\nend\r\n"));
  EXPECT_EQ(form->mFile->CodePage(), kCodePageGbk);
  EXPECT_EQ(form->mFile->Text(), Gbk("select '中文';\r\nend\r\n"));
  EXPECT_EQ(form->fileDir->Hint(), Cp("GBK · CR LF"));
  EXPECT_TRUE(seam->messageBoxes.empty());
  Type(static_cast<int>(form->mFile->Text().size()), "-- 注释\r\n");
  Save();
  EXPECT_EQ(ReadFileBytes(path), Gbk("select '中文';\r\nend\r\n-- 注释\r\n"));
  ExpectSaved();
}

// The mark stays first: 前面 puts its content after it, in every line.
TEST_P(FileFormatWindow, Utf8MarkStaysFirstAfterFrontInsertion) {
  const std::string path = OpenFile(kUtf8Mark + "中文\nabc\n");
  EXPECT_EQ(form->mFile->Text(), "中文\r\nabc\r\n");
  EXPECT_EQ(form->fileDir->Hint(), Cp("UTF-8 BOM · LF"));
  form->Timer1Timer(nullptr);
  form->ComboBox2->SetText(Cp("前面"));
  form->Edit1->SetText(Cp("-- "));
  form->bt_add->Click();
  ASSERT_EQ(form->mFile->Text(), "-- 中文\r\n-- abc\r\n");
  Save();
  EXPECT_EQ(ReadFileBytes(path), kUtf8Mark + "-- 中文\n-- abc\n");
  ExpectSaved();
}

// A UTF-16 LE file is edited as UTF-8 and saved back as UTF-16 LE.
TEST_P(FileFormatWindow, Utf16LeFileEditedSavesAsUtf16Le) {
  const std::string path = OpenFile(kUtf16LeMark + Utf16("中文\r\nline 2\r\n"), "wide.txt");
  EXPECT_EQ(form->mFile->CodePage(), kCodePageUtf8);
  EXPECT_EQ(form->mFile->Text(), "中文\r\nline 2\r\n");
  EXPECT_EQ(form->fileDir->Hint(), Cp("UTF-16 LE · CR LF"));
  Type(0, "改");
  Save();
  EXPECT_EQ(ReadFileBytes(path), kUtf16LeMark + Utf16("改中文\r\nline 2\r\n"));
  ExpectSaved();
}

// Unchanged files of every encoding and line-break form save byte for byte.
TEST_P(FileFormatWindow, UnchangedFileSavesByteForByte) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"GbkLf", Gbk("第一行\n第二行\n")},
      {"GbkLfNoLastBreak", Gbk("第一行\n第二行")},
      {"GbkCrLfNoLastBreak", Gbk("第一行\r\n第二行")},
      {"Utf8Lf", "第一行\n€ 第二行\n"},
      {"Utf8BomLf", kUtf8Mark + "第一行\n第二行\n"},
      {"Utf8NoBreakAtAll", "只有一行"},
      {"Utf16LeLf", kUtf16LeMark + Utf16("第一行\n第二行\n")},
      {"Utf16BeCrLf", kUtf16BeMark + Utf16("第一行\r\n第二行\r\n", true)},
      {"AsciiLf", "select 1;\nselect 2;\n"},
      // A CR that no LF follows is a character of its line, kept.
      {"LoneCrsOnly", "l1\rl2\rl3\r"},
      {"LoneCrInLfFile", Gbk("第一\r行\n第二行\n")},
      {"LoneCrInCrLfFile", Gbk("第一\r行\r\n\r第二行\r")},
      {"LoneCrInUtf16", kUtf16LeMark + Utf16("a\rb\nc\n")},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = OpenFile(bytes, name + ".txt");
    seam->messageBoxes.clear();
    Save();
    EXPECT_EQ(ReadFileBytes(path), bytes);
    ExpectSaved();
  }
}

// A mix of breaks saves with CR LF, as before.
TEST_P(FileFormatWindow, MixedBreaksSaveAsCrLf) {
  const std::string path = OpenFile(Gbk("a\r\n中\nb\r\n"));
  EXPECT_EQ(form->fileDir->Hint(), Cp("GBK · CR LF"));
  Save();
  EXPECT_EQ(ReadFileBytes(path), Gbk("a\r\n中\r\nb\r\n"));
}

// A UTF-8 file with characters outside GBK is a UTF-8 document on both
// desktops: its characters as they are, no box, saved byte for byte.
TEST_P(FileFormatWindow, Utf8FileWithCharactersOutsideGbkIsUtf8Everywhere) {
  const std::string bytes = "bullet \xE2\x80\xA2 smile \xF0\x9F\x98\x80 \xE4\xB8\xAD\n";
  const std::string path = OpenFile(bytes);
  EXPECT_EQ(form->mFile->CodePage(), kCodePageUtf8);
  EXPECT_EQ(form->mFile->Text(), "bullet \xE2\x80\xA2 smile \xF0\x9F\x98\x80 \xE4\xB8\xAD\r\n");
  EXPECT_TRUE(seam->messageBoxes.empty());
  EXPECT_EQ(form->fileDir->Hint(), Cp("UTF-8 · LF"));
  Save();
  EXPECT_EQ(ReadFileBytes(path), bytes);
  ExpectSaved();
}

// A file valid in no encoding we know opens as raw bytes on both desktops,
// the window says so once, and an unchanged save gives the same bytes.
TEST_P(FileFormatWindow, FileValidInNoEncodingOpensAsRawBytes) {
  const std::string bytes = "\xD6\xD0\xCE\xC4 \xE4\xB8\xAD\xC2\xA9\n\xFF\n";
  const std::string path = OpenFile(bytes);
  EXPECT_EQ(form->mFile->CodePage(), kCodePageRawBytes);
  EXPECT_EQ(form->mFile->Text(), "\xD6\xD0\xCE\xC4 \xE4\xB8\xAD\xC2\xA9\r\n\xFF\r\n");
  ExpectOnlyBox("文件不是有效的 GBK 或 UTF-8 文本，已按原样打开，每个字节按一个字符处理。", "提示",
                MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(form->fileDir->Hint(), Cp("未知编码 · LF（按原样打开）"));
  seam->messageBoxes.clear();
  Save();
  EXPECT_EQ(ReadFileBytes(path), bytes);
  ExpectSaved();
  // The box belongs to the load: the hidden load button shows it again, a save does not.
  seam->messageBoxes.clear();
  form->btnOpenClick(form->btnOpen);
  EXPECT_EQ(seam->messageBoxes.size(), 1u);
  // Clearing makes a new document, in the desktop's code page.
  form->N8Click(form->N8);
  EXPECT_EQ(form->mFile->CodePage(), GetParam());
  EXPECT_EQ(form->fileDir->Hint(), Cp(UnderGbk() ? "GBK · CR LF" : "UTF-8 · CR LF"));
}

// UTF-16 with a character outside GBK opens on both desktops; UTF-16 that is
// not valid UTF-16 is refused and the previous document stays.
TEST_P(FileFormatWindow, InvalidUtf16IsRefused) {
  OpenFile(kUtf16LeMark + Utf16("smile \xF0\x9F\x98\x80\r\n"), "wide.txt");
  EXPECT_TRUE(seam->errorReports.empty());
  EXPECT_EQ(form->mFile->Text(), "smile \xF0\x9F\x98\x80\r\n");
  EXPECT_EQ(form->fileDir->Hint(), Cp("UTF-16 LE · CR LF"));

  OpenFile("select 1;\r\n", "old.sql");
  const std::string path = OpenFile(kUtf16LeMark + std::string("a\0\x00\xD8", 4), "lone.txt");
  EXPECT_EQ(seam->errorReports, (std::vector<std::string>{Cp("文件不是有效的 UTF-16 文本，无法打开：") + path}));
  EXPECT_EQ(form->mFile->Text(), "select 1;\r\n");
  EXPECT_EQ(form->fileDir->Text(), TempPath("old.sql"));
}

// A character the file's encoding cannot hold is never written as '?': the
// save refuses, names the line, and the file stays as it was. Typed, such a
// character enters as '?' at once (what is shown is what is saved).
TEST_P(FileFormatWindow, SaveRefusesWhatTheEncodingCannotHold) {
  const std::string path = OpenFile(kUtf16LeMark + Utf16("a\r\nb\r\n"), "wide.txt");
  form->mFile->SetLine(1, "b\xFF");  // a byte that is no character of UTF-8
  const std::string before = ReadFileBytes(path);
  Save();
  ExpectOnlyBox("第 2 行有 UTF-16 LE 无法表示的字符，未保存。", "注意", MB_OK | MB_ICONWARNING);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_TRUE(seam->fileDialogs.size() == 1u);  // only the open dialog

  // The unsaved edit is let go: the open asks first, and is told 否.
  seam->messageBoxAnswers.push_back(IDNO);
  const std::string gbk = OpenFile(Gbk("中\r\n文\r\n"));
  Type(static_cast<int>(form->mFile->Text().size()), "\xF0\x9F\x98\x80");  // no emoji in GBK
  EXPECT_EQ(form->mFile->Text(), Gbk("中\r\n文\r\n?"));
  seam->messageBoxes.clear();
  Save();
  EXPECT_EQ(ReadFileBytes(gbk), Gbk("中\r\n文\r\n?"));
}

// Save as keeps the encoding, for text and for the page, which declares it.
TEST_P(FileFormatWindow, SaveAsKeepsTheEncodingAndThePageDeclaresIt) {
  OpenFile(Gbk("中<文\n"));
  seam->AnswerFileDialog(TempPath("copy.txt"));
  tessaline::RunHandler([this] { form->N12Click(form->N12); });
  EXPECT_EQ(ReadFileBytes(TempPath("copy.txt")), Gbk("中<文\n"));
  seam->AnswerFileDialog(TempPath("page.htm"));
  tessaline::RunHandler([this] { form->N12Click(form->N12); });
  EXPECT_EQ(ReadFileBytes(TempPath("page.htm")),
            Gbk("<html>\r\n<head><meta charset=\"gbk\"></head>\r\n<body>\r\n中&lt;文<br>\r\n</body>\r\n</html>\r\n"));

  OpenFile(kUtf16BeMark + Utf16("中文\r\n", true), "wide.txt");
  seam->AnswerFileDialog(TempPath("wide.htm"));
  tessaline::RunHandler([this] { form->N12Click(form->N12); });
  EXPECT_EQ(ReadFileBytes(TempPath("wide.htm")),
            kUtf16BeMark + Utf16("<html>\r\n<head><meta charset=\"utf-16be\"></head>\r\n<body>\r\n中文<br>\r\n"
                                 "</body>\r\n</html>\r\n",
                                 true));
  EXPECT_TRUE(seam->errorReports.empty());
}

// A document typed into the window is the system code page's, written as the memo holds it.
TEST_P(FileFormatWindow, NewDocumentIsTheSystemCodePage) {
  SetMemoText(Cp("中文\r\nend"));
  seam->AnswerFileDialog(TempPath("new.txt"));
  Save();
  EXPECT_EQ(ReadFileBytes(TempPath("new.txt")), Cp("中文\r\nend"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, FileFormatWindow, ::testing::Values(kCodePageGbk, kCodePageUtf8), ParamName);

}  // namespace
}  // namespace tessaline::testing
