// Opening a document (the open dialog, a double click on the file-name box, a
// drop onto the window) and saving it (back to its path, or under a chosen
// name as text or as an HTML page).
//
// A load reads the whole file before it touches anything: when the file
// cannot be read, the error goes to the default error report and the previous
// document, the path and name boxes and the insertion inputs stay as they were.
// A save loses nothing (WriteFileSafely): when writing fails, the old file is
// left whole and no success is reported. A load and a save of the document as
// text clear the window's changed mark; the HTML export does not (the page is
// not the document).
//
// Each document keeps the format of its file (file_encoding.h): the load
// converts the file into the system code page when that is exact, and every
// save, the page of save as too, writes it back in the file's encoding, mark
// and line breaks. A file that does not fit opens as it is, and says so once;
// a document that its encoding cannot hold is not saved, and the box names
// the line.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file1.h"
#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "core/file_encoding.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/text_buffer.h"
#include "core/textfile.h"
#include "core/scope_exit.h"
#include "core/textfile.h"
#include "platform/system_seam.h"

namespace {

using tessaline::Cp;

// The document's name as fileName shows it: no folder, no last extension.
std::string DocumentName(const std::string& path) {
  return tessaline::ChangeFileExt(tessaline::ExtractFileName(path), "");
}

// The name a text file is saved under: the chosen name with its extension
// made ".sql" when it is ".sql" in any case, and ".txt" in every other case.
std::string TextFileName(const std::string& chosen) {
  const bool sql = tessaline::SameText(tessaline::ExtractFileExt(chosen), ".sql");
  return tessaline::ChangeFileExt(chosen, sql ? ".sql" : ".txt");
}

// Puts a text that was read whole into the window as the new document: the
// insertion inputs start afresh and the memo's lines are replaced.
void ShowDocument(TForm1& form, const std::string& text) {
  form.ComboBox1->Clear();
  form.ComboBox2->SetItemIndex(-1);
  form.Edit1->Clear();
  form.mFile->SetDoubleBuffered(true);
  form.mFile->SetText(text);
  form.mFile->SetDoubleBuffered(false);
  form.MarkDocumentUnchanged();
}

// Makes a loaded document the open one; a document that opened as it is
// says so once.
void TakeDocument(TForm1& form, const tessaline::LoadedDocument& document) {
  ShowDocument(form, document.memoText);
  form.SetDocumentFormat(document.format);
  if (document.format.asIs) {
    tessaline::MessageBox(&form, Cp("文件含有当前代码页无法表示的字符，已按原样打开。"), Cp("提示"),
                          tessaline::MB_OK | tessaline::MB_ICONINFORMATION);
  }
}

// Reads `path` and, only when that succeeded, makes it the open document.
void OpenDocument(TForm1& form, const std::string& path) {
  const tessaline::LoadedDocument document = tessaline::LoadDocument(path);
  form.fileDir->SetText(path);
  form.fileName->SetText(DocumentName(path));
  TakeDocument(form, document);
}

// The document's text as its file's bytes; an empty optional after the
// warning when its encoding cannot hold a character.
// Made from the memo's buffer itself: no copy of its text besides the bytes.
std::optional<std::string> FileBytes(TForm1& form) {
  tessaline::EncodedFile file = tessaline::FileBytesFromMemo(form.mFile->Buffer(), form.DocumentFormat());
  if (file.badLine != 0) {
    tessaline::MessageBox(&form, tessaline::UnholdableLineText(file.badLine, form.DocumentFormat().encoding),
                          Cp("注意"), tessaline::MB_OK | tessaline::MB_ICONWARNING);
    form.mFile->SetFocus();
    return std::nullopt;
  }
  return std::move(file.bytes);
}

// The folder of the open document, where the file dialogs start; empty
// without one (the dialogs then start at home).
std::string DocumentFolder(const TForm1& form) {
  return tessaline::ExtractFilePath(tessaline::Trim(form.fileDir->Text()));
}

void RefuseBlankDocument(TForm1& form) {
  tessaline::MessageBox(&form, Cp("内容不能为空！"), Cp("注意"), tessaline::MB_OK | tessaline::MB_ICONWARNING);
  form.mFile->SetFocus();
}

void ReportSuccess(TForm1& form, std::string_view text) {
  tessaline::MessageBox(&form, Cp(text), Cp("提示"), tessaline::MB_OK | tessaline::MB_ICONINFORMATION);
}

}  // namespace

// ---- opening ----

void TForm1::ButtonopentxtClick(tessaline::TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  tessaline::TOpenDialog dialog(this);
  dialog.Filter = Cp("文本文件(*.txt)|*.txt|SQL文件(*.sql)|*.sql|全部文件(*.*)|*.*");
  dialog.FilterIndex = 1;
  dialog.DefaultExt = "txt";
  dialog.InitialDir = DocumentFolder(*this);
  if (!dialog.Execute()) return;
  OpenChosenFile(dialog.FileName);
}

void TForm1::OpenChosenFile(const std::string& name) {
  if (RefuseWhileBusy()) return;
  const std::string path = tessaline::Trim(name);
  if (path.empty()) return;
  if (!Timer1->Enabled()) Timer1->SetEnabled(true);
  OpenDocument(*this, path);
}

void TForm1::OpenCommandLineFile(const std::vector<std::string>& arguments) {
  // "tessaline FILE": the file opens once the window is up, as if chosen in
  // the open dialog. Of several names the first is taken, as of a drop.
  if (arguments.empty()) return;
  const std::string name = arguments.front();
  tessaline::Application->Queue([name] {
    if (Form1 != nullptr) Form1->OpenChosenFile(name);
  });
}

void TForm1::fileNameDblClick(tessaline::TObject* Sender) { ButtonopentxtClick(Sender); }

void TForm1::btnOpenClick(tessaline::TObject* /*Sender*/) {
  // The load from the path that fileDir names; fileDir and fileName stay.
  if (RefuseWhileBusy()) return;
  TakeDocument(*this, tessaline::LoadDocument(fileDir->Text()));
}

void TForm1::SetDocumentFormat(const tessaline::FileFormat& format) {
  documentFormat_ = format;
  fileDir->SetHint(tessaline::FormatName(format));
}

void TForm1::WMDropFiles(tessaline::TDropFiles& drop) {
  // The drop is released however the handler ends.
  const tessaline::ScopeExit release([&drop] { drop.Finish(); });
  if (RefuseWhileBusy() || drop.Count() == 0) return;
  // Of several dropped files the first is loaded; its name arrives whole.
  const std::string path = tessaline::Trim(drop.Name(0));
  if (path.empty()) return;
  OpenDocument(*this, path);
}

// ---- saving ----

void TForm1::btnOKClick(tessaline::TObject* /*Sender*/) { SaveDocument(); }

bool TForm1::SaveDocument() {
  if (RefuseWhileBusy()) return false;
  const std::string path = tessaline::Trim(fileDir->Text());
  if (mFile->IsBlank()) {
    RefuseBlankDocument(*this);
    return false;
  }
  const std::optional<std::string> bytes = FileBytes(*this);
  if (!bytes) return false;
  if (!path.empty()) {
    tessaline::WriteFileSafely(path, *bytes);
    MarkDocumentUnchanged();
    ReportSuccess(*this, "保存成功！");
    return true;
  }
  SaveDialog1->Filter = "*.txt|*.txt|*.sql|*.sql";
  SaveDialog1->FilterIndex = 1;
  SaveDialog1->DefaultExt = "txt";
  SaveDialog1->InitialDir = DocumentFolder(*this);
  if (!SaveDialog1->Execute()) return false;
  const std::string target = TextFileName(SaveDialog1->FileName);
  SaveDialog1->FileName = target;
  tessaline::WriteFileSafely(target, *bytes);
  MarkDocumentUnchanged();
  ReportSuccess(*this, "保存成功！");
  return true;
}

void TForm1::N12Click(tessaline::TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  if (mFile->IsBlank()) {
    RefuseBlankDocument(*this);
    return;
  }
  const std::optional<std::string> bytes = FileBytes(*this);
  if (!bytes) return;
  SaveDialog1->Filter = "*.txt|*.txt|*.sql|*.sql|*.htm|*.htm";
  SaveDialog1->FilterIndex = 1;
  SaveDialog1->DefaultExt = "txt";
  SaveDialog1->InitialDir = DocumentFolder(*this);
  if (!SaveDialog1->Execute()) return;
  const std::string chosen = SaveDialog1->FileName;
  const std::string target = TextFileName(chosen);
  SaveDialog1->FileName = target;
  if (!tessaline::SameText(tessaline::ExtractFileExt(chosen), ".htm")) {
    tessaline::WriteFileSafely(target, *bytes);
    MarkDocumentUnchanged();
  } else {
    // The page is made from a text file of the document (the memo's text as
    // it is); only the page and that temporary file are touched, and the
    // temporary file always goes. The page is in the document's encoding.
    const std::string page = tessaline::ChangeFileExt(target, ".htm");
    const std::string source = tessaline::CreateTempFile();
    const tessaline::ScopeExit removeSource([&source] { tessaline::RemoveFile(source); });
    const tessaline::TextBuffer& buffer = mFile->Buffer();
    const std::array<std::string_view, 2> text{buffer.Part1(), buffer.Part2()};
    tessaline::WriteFileSafely(source, text);
    StringFunction->ExportHtml(source, page, DocumentFormat());
  }
  ReportSuccess(*this, "另存为成功！");
}
