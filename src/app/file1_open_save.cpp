// Opening a document (the open dialog, a double click on the file-name box, a
// drop onto the window) and saving it (back to its path, or under a chosen
// name as text or as an HTML page).
//
// Opening over unsaved edits asks first, as closing does ("文档已修改，是否
// 保存？"): 是 saves and opens only when the save succeeded, 否 opens, 取消
// keeps everything as it was.
//
// A load reads the whole file before it touches anything: when the file
// cannot be read, the error goes to the default error report and the previous
// document, the path and name boxes and the insertion inputs stay as they were.
// A save loses nothing (WriteFileSafely): when writing fails, the old file is
// left whole and no success is reported. A load and a save of the document as
// text clear the window's changed mark; the HTML export does not (the page is
// not the document).
//
// The save back to the opened document's path writes the file that was
// loaded (textfile.h, WriteLoadedFile): when another program changed or
// replaced it since, the window asks "文件已被其他程序修改，是否覆盖？" (是
// overwrites, 否 writes nothing); when it was deleted, "文件已被删除，是否另存为
// 新文件？" (是 makes it anew). A path that leads elsewhere now (a symbolic
// link or another folder in its place) is refused with nothing written.
//
// Each document keeps the format of its file (file_encoding.h) and is edited
// in its own encoding, whatever the desktop's: the memo holds a GBK file as
// GBK and a UTF-8 or UTF-16 file as UTF-8, and every save, the page of save
// as too, writes it back in the file's encoding, mark and line breaks. A file
// valid in no encoding we know opens as raw bytes, and says so once; a
// document that its encoding cannot hold is not saved, and the box names the
// line.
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
// insertion inputs start afresh and the memo's lines are replaced. The memo
// takes the loaded string and its line index as they are.
void ShowDocument(TForm1& form, tessaline::LoadedDocument& document) {
  form.ComboBox1->Clear();
  form.ComboBox2->SetItemIndex(-1);
  form.Edit1->Clear();
  form.mFile->SetDoubleBuffered(true);
  form.mFile->AssignLoadedText(std::move(document.memoText), std::move(document.memoLineStarts));
  form.mFile->SetDoubleBuffered(false);
  form.MarkDocumentUnchanged();
}

// The same for a text that was not loaded from a file (a recovered copy).
void ShowDocument(TForm1& form, const std::string& text) {
  form.ComboBox1->Clear();
  form.ComboBox2->SetItemIndex(-1);
  form.Edit1->Clear();
  form.mFile->SetDoubleBuffered(true);
  form.mFile->SetText(text);
  form.mFile->SetDoubleBuffered(false);
  form.MarkDocumentUnchanged();
}

// Makes a loaded document the open one, in its own code page (set before the
// text, so that the text is read in it from the start); a document that
// opened as raw bytes says so once.
void TakeDocument(TForm1& form, tessaline::LoadedDocument&& document) {
  form.SetDocumentFormat(document.format);
  form.SetDocumentFile(document.file);
  ShowDocument(form, document);
  if (document.format.asIs) {
    tessaline::MessageBox(&form, Cp("文件不是有效的 GBK 或 UTF-8 文本，已按原样打开，每个字节按一个字符处理。"),
                          Cp("提示"), tessaline::MB_OK | tessaline::MB_ICONINFORMATION);
  }
}

// Reads `path` and, only when that succeeded, makes it the open document.
void OpenDocument(TForm1& form, const std::string& path) {
  tessaline::LoadedDocument document = tessaline::LoadDocument(path);
  form.fileDir->SetText(path);
  form.fileName->SetText(DocumentName(path));
  TakeDocument(form, std::move(document));
}

// What a save writes: the bytes made for the file (converted, or with the
// file's own breaks), or none made when the memo's buffer is the file's
// bytes as it stands (WriteDocument writes the buffer itself then).
struct DocumentBytes {
  std::optional<std::string> made;
};

// The document's text as its file's bytes; an empty optional after the
// warning when its encoding cannot hold a character.
// Made from the memo's buffer itself: no copy of its text besides the bytes.
std::optional<DocumentBytes> FileBytes(TForm1& form) {
  if (tessaline::SavedAsHeld(form.DocumentFormat())) return DocumentBytes{};
  tessaline::EncodedFile file = tessaline::FileBytesFromMemo(form.mFile->Buffer(), form.DocumentFormat());
  if (file.badLine != 0) {
    tessaline::MessageBox(&form, tessaline::UnholdableLineText(file.badLine, form.DocumentFormat().encoding),
                          Cp("注意"), tessaline::MB_OK | tessaline::MB_ICONWARNING);
    form.mFile->SetFocus();
    return std::nullopt;
  }
  return DocumentBytes{std::move(file.bytes)};
}

// Writes the document to `path`: the bytes made, or the memo's buffer in its
// pieces (taken now, after any dialog, so that they are the buffer's as it is).
// The file written is given back as it is now.
tessaline::FileIdentity WriteDocument(TForm1& form, const std::string& path, const DocumentBytes& bytes) {
  if (bytes.made) return tessaline::WriteFileSafely(path, *bytes.made);
  const std::vector<std::string_view> pieces = tessaline::FileViewsFromMemo(form.mFile->Buffer(), form.DocumentFormat());
  return tessaline::WriteFileSafely(path, pieces);
}

// The same, back to the file the document was loaded from (WriteLoadedFile).
tessaline::FileIdentity WriteLoadedDocument(TForm1& form, const tessaline::FileIdentity& loaded,
                                            tessaline::LoadedFileState agreed, const DocumentBytes& bytes) {
  if (bytes.made) return tessaline::WriteLoadedFile(loaded, agreed, *bytes.made);
  const std::vector<std::string_view> pieces = tessaline::FileViewsFromMemo(form.mFile->Buffer(), form.DocumentFormat());
  return tessaline::WriteLoadedFile(loaded, agreed, pieces);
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

// Writes the document back to `path`, the path of the opened document. Where
// that is the file the document was loaded from, what stands there now is
// looked at first, and a file another program changed, replaced or deleted
// is written only when the user agrees. False when the user declined.
bool SaveToDocumentPath(TForm1& form, const std::string& path, const DocumentBytes& bytes) {
  const tessaline::FileIdentity& loaded = form.DocumentFile();
  if (!loaded.Known() || tessaline::Trim(loaded.path) != path) {
    form.SetDocumentFile(WriteDocument(form, path, bytes));
    return true;
  }
  const tessaline::LoadedFileState state = tessaline::CheckLoadedFile(loaded);
  if (state == tessaline::LoadedFileState::kChanged || state == tessaline::LoadedFileState::kReplaced) {
    // 否 is the default: Enter keeps the other program's work.
    const int answer = tessaline::MessageBox(&form, Cp("文件已被其他程序修改，是否覆盖？"), Cp("注意"),
                                             tessaline::MB_YESNO | tessaline::MB_ICONWARNING |
                                                 tessaline::MB_DEFBUTTON2);
    if (answer != tessaline::IDYES) return false;
  } else if (state == tessaline::LoadedFileState::kMissing) {
    const int answer = tessaline::MessageBox(&form, Cp("文件已被删除，是否另存为新文件？"), Cp("注意"),
                                             tessaline::MB_YESNO | tessaline::MB_ICONWARNING |
                                                 tessaline::MB_DEFBUTTON1);
    if (answer != tessaline::IDYES) return false;
  }
  tessaline::FileIdentity written = WriteLoadedDocument(form, loaded, state, bytes);
  written.path = loaded.path;
  form.SetDocumentFile(written);
  return true;
}

// True when a save under a chosen name may write `target`, the name the
// extension rule made: nothing is there by that name, or the user, asked,
// agreed to replace it. The question comes only now, not from the dialog:
// the dialog's name is not yet the name written ("data.csv" writes
// "data.txt"). 否 is the default: a slip of the key keeps the file.
bool MayReplace(TForm1& form, const std::string& target) {
  if (!tessaline::FileExists(target)) return true;
  const int answer = tessaline::MessageBox(
      &form, tessaline::ExtractFileName(target) + Cp(" 已存在。要替换它吗？"), Cp("确认另存为"),
      tessaline::MB_YESNO | tessaline::MB_ICONWARNING | tessaline::MB_DEFBUTTON2);
  return answer == tessaline::IDYES;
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
  if (!ConfirmClose()) return;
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

void TForm1::ShowRecoveredDocument(const std::string& path, const tessaline::FileFormat& format,
                                   const std::string& text) {
  // The code page first, so that the text is read in it from the start; a
  // recovered text stands for no file as it is on disk now.
  SetDocumentFormat(format);
  SetDocumentFile(tessaline::FileIdentity{});
  ShowDocument(*this, text);
  fileDir->SetText(path);
  fileName->SetText(path.empty() ? std::string() : DocumentName(path));
  // Unsaved: closing asks, and a save writes it to its path in its format.
  modified_ = true;
  RecoveryDocumentChanged();
  if (!Timer1->Enabled()) Timer1->SetEnabled(true);
}

void TForm1::SetDocumentFormat(const tessaline::FileFormat& format) {
  documentFormat_ = format;
  mFile->SetCodePage(tessaline::MemoCodePage(format));
  fileDir->SetHint(tessaline::FormatName(format));
}

void TForm1::WMDropFiles(tessaline::TDropFiles& drop) {
  // The drop is released however the handler ends.
  const tessaline::ScopeExit release([&drop] { drop.Finish(); });
  if (RefuseWhileBusy() || drop.Count() == 0) return;
  // Of several dropped files the first is loaded; its name arrives whole.
  const std::string path = tessaline::Trim(drop.Name(0));
  if (path.empty()) return;
  if (!ConfirmClose()) return;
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
  const std::optional<DocumentBytes> bytes = FileBytes(*this);
  if (!bytes) return false;
  if (!path.empty()) {
    if (!SaveToDocumentPath(*this, path, *bytes)) return false;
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
  if (!MayReplace(*this, target)) return false;
  WriteDocument(*this, target, *bytes);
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
  const std::optional<DocumentBytes> bytes = FileBytes(*this);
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
    if (!MayReplace(*this, target)) return;
    tessaline::FileIdentity written = WriteDocument(*this, target, *bytes);
    // Saved over the opened document's own file: that is the file as it is now.
    if (DocumentFile().Known() && written.resolvedPath == DocumentFile().resolvedPath) {
      written.path = DocumentFile().path;
      SetDocumentFile(written);
    }
    MarkDocumentUnchanged();
  } else {
    // The page is made from the memo's text as a text file of it would give
    // it, read in place; only the page is touched. The page is in the
    // document's encoding.
    const std::string page = tessaline::ChangeFileExt(target, ".htm");
    if (!MayReplace(*this, page)) return;
    mFile->ReadText([&](std::string_view text) { StringFunction->ExportHtmlText(text, page, DocumentFormat()); });
  }
  ReportSuccess(*this, "另存为成功！");
}
