// Each document is edited in its own encoding, and the results do not depend
// on the desktop: one table of documents (GBK; UTF-8 within GBK and with
// characters GBK lacks; UTF-16 LE and BE; raw bytes) x both desktops (system
// code pages 936 and 65001) x every text command, the status row's counts,
// the statistics and the identity check, through the real window. The saved
// bytes and the shown numbers must equal the command applied to the text in
// its own encoding, which a small model below computes on characters (code
// points; bytes for raw bytes): so they are the same on both desktops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_fixture.h"
#include "core/codepage.h"

namespace tessaline::testing {
namespace {

using Text = std::u32string;  // characters: code points, or the bytes of a raw document

enum class Kind { kGbk, kUtf8, kUtf8Lf, kUtf16Le, kUtf16Be, kRaw };

struct Document {
  const char* name;
  Kind kind;
  std::vector<std::string> lines;  // UTF-8; bytes for kRaw
};

void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

// ---- characters <-> bytes, written here without the code page's routines ----

Text Decode(std::string_view utf8) {
  Text out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

std::string Utf8Of(const Text& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Text BytesAsText(std::string_view bytes) {
  Text out;
  for (const char b : bytes) out += static_cast<char32_t>(static_cast<unsigned char>(b));
  return out;
}

std::string GbkOf(std::string_view utf8) { return FromUtf8(utf8, kCodePageGbk); }

void AppendUnit(std::string& out, unsigned u, bool bigEndian) {
  out += static_cast<char>(bigEndian ? u >> 8 : u & 0xFF);
  out += static_cast<char>(bigEndian ? u & 0xFF : u >> 8);
}

std::string Utf16Of(const Text& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char32_t c : text) {
    if (c < 0x10000) {
      AppendUnit(out, c, bigEndian);
    } else {
      AppendUnit(out, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
      AppendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
    }
  }
  return out;
}

bool IsRaw(const Document& d) { return d.kind == Kind::kRaw; }

// The document's characters, from its lines.
std::vector<Text> LinesOf(const Document& d) {
  std::vector<Text> lines;
  for (const std::string& line : d.lines) lines.push_back(IsRaw(d) ? BytesAsText(line) : Decode(line));
  return lines;
}

// A text of the document's characters as its file holds it.
std::string FileBytes(const Document& d, const Text& text) {
  switch (d.kind) {
    case Kind::kGbk: return GbkOf(Utf8Of(text));
    case Kind::kUtf8: return Utf8Of(text);
    case Kind::kUtf8Lf: {
      std::string utf8 = Utf8Of(text);
      std::string lf;
      for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        lf += utf8[i];
      }
      return "\xEF\xBB\xBF" + lf;
    }
    case Kind::kUtf16Le: return Utf16Of(text, false);
    case Kind::kUtf16Be: return Utf16Of(text, true);
    case Kind::kRaw: {
      std::string bytes;
      for (const char32_t c : text) bytes += static_cast<char>(c);
      return bytes;
    }
  }
  return {};
}

// A text the program puts into the document (a verdict, the replacement, the
// inserted content): its characters; in raw bytes, its GBK bytes.
Text Entering(const Document& d, std::string_view utf8) { return IsRaw(d) ? BytesAsText(GbkOf(utf8)) : Decode(utf8); }

Text Joined(const std::vector<Text>& lines) {
  Text text;
  for (const Text& line : lines) text += line + U"\r\n";
  return text;
}

// ---- the documents ----

// GBK holds every character of these lines. "丄" is 81 41: its trail byte is
// the letter A. "、" before "TPE" and letters after Chinese are where a
// UTF-8 text read as GBK went wrong.
const std::vector<std::string> kWithinGbk = {
    "select 'ABC中文' from t;",
    "版权所有、TPE abc",
    "  a  b  ",
    "a b",
    "",
    "\u3000全角空格\u3000x 丄A",
    "11010519491231002X",
    "110101199003074515",
    "12中45678901234567",
    "Ｈｅｌｌｏ (x",
};
// Characters GBK lacks: ©, • (narrow, one byte of the 8-bit form), Hangul and
// an emoji (wide, two). The emoji is two UTF-16 units.
const std::vector<std::string> kOutsideGbk = {
    "版权©所有、TPE abc",
    "한국 \xF0\x9F\x98\x80 ok•",
    "12345678901234567©",
    "1234567890123456한",
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> RawLines() {
  std::vector<std::string> lines;
  for (const std::string& line : kWithinGbk) lines.push_back(GbkOf(line));
  lines.insert(lines.begin() + 2, "\xFFraw \x80\xE4\xB8");  // valid in neither encoding
  return lines;
}

const std::vector<Document>& Documents() {
  static const std::vector<Document> documents = {
      {"Gbk", Kind::kGbk, kWithinGbk},
      {"Utf8", Kind::kUtf8, kWithinGbk},
      {"Utf8OutsideGbk", Kind::kUtf8, Concat(kOutsideGbk, kWithinGbk)},
      {"Utf8BomLfOutsideGbk", Kind::kUtf8Lf, Concat(kWithinGbk, kOutsideGbk)},
      {"Utf16LeOutsideGbk", Kind::kUtf16Le, Concat(kOutsideGbk, kWithinGbk)},
      {"Utf16Be", Kind::kUtf16Be, kWithinGbk},
      {"RawBytes", Kind::kRaw, RawLines()},
  };
  return documents;
}

// ---- the model of the rules, on characters ----

bool IsBlankChar(char32_t c) { return c <= 32; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

Text RemoveIf(Text t, const std::function<bool(char32_t)>& removed) {
  t.erase(std::remove_if(t.begin(), t.end(), removed), t.end());
  return t;
}

Text ReplaceAll(const Text& t, const Text& find, const Text& by) {
  Text out;
  for (std::size_t i = 0; i < t.size();) {
    if (t.compare(i, find.size(), find) == 0) {
      out += by;
      i += find.size();
    } else {
      out += t[i++];
    }
  }
  return out;
}

Text Lower(Text t) {
  for (char32_t& c : t) {
    if (c >= 'A' && c <= 'Z') c += 32;
  }
  return t;
}

Text Upper(Text t) {
  for (char32_t& c : t) {
    if (c >= 'a' && c <= 'z') c -= 32;
  }
  return t;
}

Text TrimRight(Text t) {
  while (!t.empty() && IsBlankChar(t.back())) t.pop_back();
  return t;
}

Text Trim(const Text& t) {
  std::size_t b = 0;
  std::size_t e = t.size();
  while (b < e && IsBlankChar(t[b])) ++b;
  while (e > b && IsBlankChar(t[e - 1])) --e;
  return t.substr(b, e - b);
}

// A character's width in columns: UTF-16 units (a raw byte is one).
std::size_t Units(const Document& d, char32_t c) { return !IsRaw(d) && c >= 0x10000 ? 2 : 1; }

// The 8-bit form of one character: GBK's bytes; for a character GBK lacks
// the rule's stand-in size, two for the wide ones here, one for the others.
std::string EightBit(const Document& d, char32_t c) {
  if (IsRaw(d) || c < 0x80) return std::string(1, static_cast<char>(c));
  static const std::map<char32_t, std::string> kLacking = {
      {U'©', "\x80"}, {U'•', "\x80"}, {U'한', "\xA1\xF5"}, {U'국', "\xA1\xF5"}, {U'\U0001F600', "\xA1\xF5"}};
  const auto it = kLacking.find(c);
  return it != kLacking.end() ? it->second : GbkOf(Utf8Of(Text(1, c)));
}

std::string EightBitForm(const Document& d, const Text& t) {
  std::string form;
  for (const char32_t c : t) form += EightBit(d, c);
  return form;
}

// The verdicts of the identity check on the lines of the table.
std::string VerdictUtf8(const std::string& eightBitForm) {
  static const std::map<std::string, std::string> kVerdicts = {
      {"11010519491231002X", ""},
      {"110101199003074515", "【末尾验证码验证不通过，请输入正确的身份证号码！】"},
      {GbkOf("12中45678901234567"), "【第3位字符验证不通过，请输入正确的身份证号码！】"},
      {"12345678901234567\x80", "【末尾字符验证不通过，请输入正确的身份证号码！】"},
      {"1234567890123456\xA1\xF5", "【第17位字符验证不通过，请输入正确的身份证号码！】"},
      // 18 bytes with the stand-in of ©: its first byte is no digit.
      {GbkOf("版权") + "\x80" + GbkOf("所有、TPE abc"), "【第1位字符验证不通过，请输入正确的身份证号码！】"},
  };
  const auto it = kVerdicts.find(eightBitForm);
  return it != kVerdicts.end() ? it->second : "【请输入新代18位身份证号码！】";
}

// The line rebuilt with the content before the characters at `columns`
// (1-based, in UTF-16 units; a column inside a character inserts before it).
Text InsertAtColumns(const Document& d, const Text& line, const std::vector<std::size_t>& columns,
                     const Text& content) {
  Text out;
  std::size_t column = 1;
  std::size_t next = 0;
  for (const char32_t c : line) {
    while (next < columns.size() && columns[next] < column + Units(d, c)) {
      out += content;
      ++next;
    }
    out += c;
    column += Units(d, c);
  }
  while (next < columns.size() && columns[next] == column) {
    out += content;
    ++next;
  }
  return out;
}

// ---- the commands ----

enum class Command {
  kDeleteBlankLines,  // N14
  kDeleteSpaces,      // F1
  kDeleteDigits,      // N15
  kDeleteLetters,     // H1
  kCapitalize,        // N13
  kUpper,             // N16
  kLower,             // J1
  kLineNumbers,       // N17
  kComment,           // N18, on the whole text
  kJoin,              // N19
  kTrimLineEnds,      // N21, with the line "  a  b  " selected
  kCollapseBlanks,    // N22, the same
  kDeleteLastChar,    // N23
  kBrackets,          // N24
  kIdentityCheck,     // N25
  kFindReplace,       // "abc" by "中"
  kColumnInsert,      // "※" at columns 2 and 5, then after every line
};

struct CommandCase {
  const char* name;
  Command command;
  tessaline::TMenuItem* TForm1::*item;  // null for the buttons
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CommandCase> kCommands = {
    {"DeleteBlankLines", Command::kDeleteBlankLines, &TForm1::N14},
    {"DeleteSpaces", Command::kDeleteSpaces, &TForm1::F1},
    {"DeleteDigits", Command::kDeleteDigits, &TForm1::N15},
    {"DeleteLetters", Command::kDeleteLetters, &TForm1::H1},
    {"Capitalize", Command::kCapitalize, &TForm1::N13},
    {"Upper", Command::kUpper, &TForm1::N16},
    {"Lower", Command::kLower, &TForm1::J1},
    {"LineNumbers", Command::kLineNumbers, &TForm1::N17},
    {"Comment", Command::kComment, &TForm1::N18},
    {"Join", Command::kJoin, &TForm1::N19},
    {"TrimLineEnds", Command::kTrimLineEnds, &TForm1::N21},
    {"CollapseBlanks", Command::kCollapseBlanks, &TForm1::N22},
    {"DeleteLastChar", Command::kDeleteLastChar, &TForm1::N23},
    {"Brackets", Command::kBrackets, &TForm1::N24},
    {"IdentityCheck", Command::kIdentityCheck, &TForm1::N25},
    {"FindReplace", Command::kFindReplace, nullptr},
    {"ColumnInsert", Command::kColumnInsert, nullptr},
};

std::size_t SelectedLine(const Document& d) {
  const std::vector<Text> lines = LinesOf(d);
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), Text(U"  a  b  ")) - lines.begin());
}

// The document's text after the command, by the model.
Text Expected(const Document& d, Command command) {
  std::vector<Text> lines = LinesOf(d);
  const Text text = Joined(lines);
  switch (command) {
    case Command::kDeleteBlankLines: {
      std::vector<Text> kept;
      for (const Text& line : lines) {
        if (!Trim(line).empty()) kept.push_back(line);
      }
      return Joined(kept);
    }
    case Command::kDeleteSpaces:
      return ReplaceAll(RemoveIf(text, [](char32_t c) { return c == ' '; }), Entering(d, "\u3000"), Text());
    case Command::kDeleteDigits: return RemoveIf(text, IsAsciiDigit);
    case Command::kDeleteLetters: return RemoveIf(text, IsAsciiLetter);
    case Command::kCapitalize: {
      Text out;
      for (const Text& line : lines) {
        Text l = Lower(line);
        bool start = true;
        for (char32_t& c : l) {
          if (start && c >= 'a' && c <= 'z') c -= 32;
          start = c == ' ';
        }
        out += l + U"\r\n";
      }
      return out;
    }
    case Command::kUpper: return Upper(text);
    case Command::kLower: return Lower(text);
    case Command::kLineNumbers: {
      Text out;
      for (std::size_t i = 0; i < lines.size(); ++i) out += Decode(std::to_string(i) + " ") + lines[i] + U"\r\n";
      return out;
    }
    case Command::kComment: return U"//" + text;
    case Command::kJoin: {
      Text out;
      for (const Text& line : lines) out += line;
      return out;
    }
    case Command::kTrimLineEnds:
    case Command::kCollapseBlanks: {
      const Text selected = lines[SelectedLine(d)];
      const Text key = RemoveIf(selected, [](char32_t c) { return c == ' '; });
      Text cleaned = TrimRight(selected);
      if (command == Command::kCollapseBlanks) {
        cleaned.clear();
        for (const char32_t c : selected) {
          if (c != ' ' || cleaned.empty() || cleaned.back() != ' ') cleaned += c;
        }
      }
      for (Text& line : lines) {
        if (!line.empty() && RemoveIf(line, [](char32_t c) { return c == ' '; }) == key) line = cleaned;
      }
      return Joined(lines);
    }
    case Command::kDeleteLastChar:
      lines.back().pop_back();
      return Joined(lines);
    case Command::kBrackets:
      if (lines.front().find(U'(') == Text::npos) lines.front() = U"(" + lines.front();
      if (lines.back().find(U')') == Text::npos) lines.back() += U")";
      return Joined(lines);
    case Command::kIdentityCheck:
      for (Text& line : lines) {
        if (!line.empty()) line += Entering(d, VerdictUtf8(EightBitForm(d, line)));
      }
      return Joined(lines);
    case Command::kFindReplace: return ReplaceAll(text, U"abc", Entering(d, "中"));
    case Command::kColumnInsert: {
      const Text content = Entering(d, "※");
      Text out;
      for (const Text& line : lines) out += InsertAtColumns(d, Trim(line), {2, 5}, content) + content + U"\r\n";
      return out;
    }
  }
  return {};
}

// ---- the window ----

std::string DocumentName(const Document& d) { return d.name; }
std::string DesktopName(int codePage) { return codePage == kCodePageGbk ? "GbkDesktop" : "Utf8Desktop"; }

class DocumentWindow : public AppFixture {
 protected:
  explicit DocumentWindow(int codePage) : AppFixture(codePage) {}

  // Opens the document's file through the open dialog; returns its path.
  std::string Open(const Document& d) {
    const std::string path = TempPath("doc.txt");
    WriteFileBytes(path, FileBytes(d, Joined(LinesOf(d))));
    seam->AnswerFileDialog(path);
    form->Buttonopentxt->Click();
    EXPECT_TRUE(seam->errorReports.empty());
    // Raw bytes say so once; nothing else has a box.
    EXPECT_EQ(seam->messageBoxes.size(), IsRaw(d) ? 1u : 0u);
    seam->messageBoxes.clear();
    return path;
  }
};

class DocumentCommandTest : public DocumentWindow,
                            public ::testing::WithParamInterface<std::tuple<Document, int, CommandCase>> {
 protected:
  DocumentCommandTest() : DocumentWindow(std::get<1>(GetParam())) {}
};

// The command on the document, then a save: the file holds the command's
// result in the document's own encoding, on either desktop.
TEST_P(DocumentCommandTest, SavesTheCommandAppliedInTheDocumentsEncoding) {
  const auto& [d, desktop, c] = GetParam();
  const std::string path = Open(d);
  switch (c.command) {
    case Command::kComment: form->mFile->SelectAll(); break;
    case Command::kTrimLineEnds:
    case Command::kCollapseBlanks: {
      const int line = static_cast<int>(SelectedLine(d));
      form->mFile->SetSelStart(form->mFile->LineIndex(line));
      form->mFile->SetSelLength(static_cast<int>(form->mFile->Line(line).size()));
      break;
    }
    default: break;
  }
  if (c.item != nullptr) {
    (form->*c.item)->Click();
  } else if (c.command == Command::kFindReplace) {
    form->Edit2->SetText("abc");
    form->Edit3->SetText(Cp("中"));
    form->Button1->Click();
  } else {
    form->Timer1Timer(nullptr);  // the column bound
    form->ComboBox1->SetText("2,5");
    form->ComboBox2->SetItemIndex(2);  // 后面
    form->Edit1->SetText(Cp("※"));
    form->bt_add->Click();
  }
  EXPECT_TRUE(seam->errorReports.empty());
  form->btnOK->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp("保存成功！"));
  EXPECT_EQ(ReadFileBytes(path), FileBytes(d, Expected(d, c.command)));
}

INSTANTIATE_TEST_SUITE_P(Table, DocumentCommandTest,
                         ::testing::Combine(::testing::ValuesIn(Documents()),
                                            ::testing::Values(kCodePageGbk, kCodePageUtf8),
                                            ::testing::ValuesIn(kCommands)),
                         [](const auto& info) {
                           return DocumentName(std::get<0>(info.param)) + "_" + DesktopName(std::get<1>(info.param)) +
                                  "_" + std::get<2>(info.param).name;
                         });

class DocumentNumbersTest : public DocumentWindow, public ::testing::WithParamInterface<std::tuple<Document, int>> {
 protected:
  DocumentNumbersTest() : DocumentWindow(std::get<1>(GetParam())) {}
};

// The status row: the line count, the widest line in UTF-16 units plus one,
// and the caret's column in bytes of the 8-bit form (the caret at the end of
// the second line), the same on both desktops.
TEST_P(DocumentNumbersTest, StatusRowCounts) {
  const Document& d = std::get<0>(GetParam());
  Open(d);
  const std::vector<Text> lines = LinesOf(d);
  form->mFile->SetSelStart(form->mFile->LineIndex(1) + static_cast<int>(form->mFile->Line(1).size()));
  form->Timer1Timer(nullptr);
  std::size_t widest = 0;
  for (const Text& line : lines) {
    std::size_t units = 0;
    for (const char32_t c : line) units += Units(d, c);
    widest = std::max(widest, units);
  }
  EXPECT_EQ(form->Label5->Caption(), std::to_string(lines.size()));
  EXPECT_EQ(form->Label7->Caption(), std::to_string(widest + 1));
  EXPECT_EQ(form->Label8->Caption(), Cp("[当前列：") + std::to_string(EightBitForm(d, lines[1]).size() + 1) +
                                         Cp("    当前行：") + "2]");
}

// 统计: the three counts of the 8-bit form of the trimmed text: visible ASCII
// bytes (a GBK trail byte among them counts, as it always did), bytes above
// 126, and characters of two bytes.
TEST_P(DocumentNumbersTest, Statistics) {
  const Document& d = std::get<0>(GetParam());
  Open(d);
  const Text text = Trim(Joined(LinesOf(d)));
  int visible = 0;
  int high = 0;
  int wide = 0;
  for (const char32_t c : text) {
    const std::string form8 = EightBit(d, c);
    for (const char b : form8) {
      const auto u = static_cast<unsigned char>(b);
      visible += u >= 33 && u <= 126;
      high += u > 126;
    }
    wide += form8.size() == 2;
  }
  form->N20->Click();
  ASSERT_EQ(seam->messageBoxes.size(), 1u);
  EXPECT_EQ(seam->messageBoxes[0].text, Cp("\r\n1.非汉字字符个数：") + std::to_string(visible) +
                                            Cp("\r\n2.汉字字符个数：") + std::to_string(high) +
                                            Cp("\r\n3.汉字个数：") + std::to_string(wide));
}

INSTANTIATE_TEST_SUITE_P(Table, DocumentNumbersTest,
                         ::testing::Combine(::testing::ValuesIn(Documents()),
                                            ::testing::Values(kCodePageGbk, kCodePageUtf8)),
                         [](const auto& info) {
                           return DocumentName(std::get<0>(info.param)) + "_" + DesktopName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tessaline::testing
