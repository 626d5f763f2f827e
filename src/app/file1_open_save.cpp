// Opening a document (the open dialog, a double click on the file-name box, a
// drop onto the window) and saving it (back to its path, or under a chosen
// name as text or as an HTML page).
//
// A load reads the whole file before it touches anything: when the file
// cannot be read, the error goes to the default error report and the previous
// document, the path and name boxes and the insertion inputs stay as they were.
// A save replaces its file atomically: when writing fails, the old file is
// left whole and no success is reported.
#include <string>
#include <string_view>
#include <utility>

#include "app/file1.h"
#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "core/program_text.h"
#include "core/rtl.h"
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
}

// Reads `path` and, only when that succeeded, makes it the open document.
void OpenDocument(TForm1& form, const std::string& path) {
  const std::string text = tessaline::LoadTextFileAsMemoText(path);
  form.fileDir->SetText(path);
  form.fileName->SetText(DocumentName(path));
  ShowDocument(form, text);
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
  if (DocumentHeld()) return;
  tessaline::TOpenDialog dialog(this);
  dialog.Filter = Cp("文本文件(*.txt)|*.txt|SQL文件(*.sql)|*.sql|全部文件(*.*)|*.*");
  dialog.FilterIndex = 1;
  dialog.DefaultExt = "txt";
  if (!dialog.Execute()) return;
  const std::string path = tessaline::Trim(dialog.FileName);
  if (path.empty()) return;
  if (!Timer1->Enabled()) Timer1->SetEnabled(true);
  OpenDocument(*this, path);
}

void TForm1::fileNameDblClick(tessaline::TObject* Sender) { ButtonopentxtClick(Sender); }

void TForm1::btnOpenClick(tessaline::TObject* /*Sender*/) {
  // The load from the path that fileDir names; fileDir and fileName stay.
  if (DocumentHeld()) return;
  ShowDocument(*this, tessaline::LoadTextFileAsMemoText(fileDir->Text()));
}

void TForm1::WMDropFiles(tessaline::TDropFiles& drop) {
  // The drop is released however the handler ends.
  const tessaline::ScopeExit release([&drop] { drop.Finish(); });
  if (DocumentHeld() || drop.Count() == 0) return;
  // Of several dropped files the first is loaded; its name arrives whole.
  const std::string path = tessaline::Trim(drop.Name(0));
  if (path.empty()) return;
  OpenDocument(*this, path);
}

// ---- saving ----

void TForm1::btnOKClick(tessaline::TObject* /*Sender*/) {
  if (DocumentHeld()) return;
  const std::string path = tessaline::Trim(fileDir->Text());
  if (mFile->IsBlank()) {
    RefuseBlankDocument(*this);
    return;
  }
  if (!path.empty()) {
    tessaline::WriteFileAtomically(path, mFile->Text());
    ReportSuccess(*this, "保存成功！");
    return;
  }
  SaveDialog1->Filter = "*.txt|*.txt|*.sql|*.sql";
  SaveDialog1->FilterIndex = 1;
  SaveDialog1->DefaultExt = "txt";
  if (!SaveDialog1->Execute()) return;
  const std::string target = TextFileName(SaveDialog1->FileName);
  SaveDialog1->FileName = target;
  tessaline::WriteFileAtomically(target, mFile->Text());
  ReportSuccess(*this, "保存成功！");
}

void TForm1::N12Click(tessaline::TObject* /*Sender*/) {
  if (DocumentHeld()) return;
  if (mFile->IsBlank()) {
    RefuseBlankDocument(*this);
    return;
  }
  SaveDialog1->Filter = "*.txt|*.txt|*.sql|*.sql|*.htm|*.htm";
  SaveDialog1->FilterIndex = 1;
  SaveDialog1->DefaultExt = "txt";
  if (!SaveDialog1->Execute()) return;
  const std::string chosen = SaveDialog1->FileName;
  const std::string target = TextFileName(chosen);
  SaveDialog1->FileName = target;
  if (!tessaline::SameText(tessaline::ExtractFileExt(chosen), ".htm")) {
    tessaline::WriteFileAtomically(target, mFile->Text());
  } else {
    // The page is made from a text file of the document; only the page and
    // that temporary file are touched, and the temporary file always goes.
    const std::string page = tessaline::ChangeFileExt(target, ".htm");
    const std::string source = tessaline::CreateTempFile();
    const tessaline::ScopeExit removeSource([&source] { tessaline::RemoveFile(source); });
    tessaline::WriteFileAtomically(source, mFile->Text());
    StringFunction->ExportHtml(source, page);
  }
  ReportSuccess(*this, "另存为成功！");
}
