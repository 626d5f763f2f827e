// The document memo's context menu, its right press and double click, find
// and replace, the selection-matched clean-ups and the identity-number check.
//
// Commands over the whole document read its bytes in place, compute the
// result once and hand it to the memo in one change, the new text taken as
// the memo's buffer. They run off the window's thread while the document is
// held, with their progress shown and Esc to cancel (RunMemoCommand,
// file1_long_commands.cpp); every handler here refuses, with the word
// shown, while a command holds the document (RefuseWhileBusy).
// Every handler that works on the document's text works in its code page
// (WorkInDocument, and the worker of a long command too); what crosses from
// the desktop (the find and replacement texts) is converted into it, what
// crosses to it (the clipboard, counts) out.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file1.h"
#include "core/StringFunctions.h"
#include "core/command_progress.h"
#include "core/codepage.h"
#include "core/document_commands.h"
#include "core/file_encoding.h"
#include "core/line_cleanup.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "platform/dialogs.h"
#include "platform/system_seam.h"

namespace {

using tessaline::TObject;

using tessaline::Cp;

// A refused command: the warning box owned by the window, then the focus
// goes to the control to correct.
void Refuse(TForm1& form, std::string_view message, tessaline::TControl* focus) {
  tessaline::MessageBox(&form, Cp(message), Cp("注意"),
                        tessaline::MB_OK | tessaline::MB_ICONWARNING);
  focus->SetFocus();
}

// A library command over the whole document, run off the window's thread on
// the document's bytes in place; its walk takes the progress to 90 %.
using LibraryCommand = void (TStringFunction::*)(tessaline::Memo&, const tessaline::CommandProgress&);
void RunLibraryCommand(TForm1& form, LibraryCommand command) {
  if (form.RefuseWhileBusy()) return;
  const auto working = form.WorkInDocument();
  form.RunMemoCommand([command](tessaline::Memo& memo, tessaline::JobProgress& progress) {
    (StringFunction->*command)(memo, progress.Callback(0, 900));
  });
}

// "去行尾空格" and "行内空格去多留一": every document line that equals a
// selected line apart from blanks takes that selected line's cleaned form.
// The selected text is split into lines as the memo's line list splits it,
// and memo_deal keeps it; afterwards the selection has its old start and
// length again. Lines that matched but were clean already are written back
// unchanged: the text stays, only the undo memory is emptied, as such a
// write does.
void CleanUpMatchedLines(TForm1& form, tessaline::LineCleanupKind kind) {
  if (form.RefuseWhileBusy()) return;
  const auto working = form.WorkInDocument();
  tessaline::TMemo& memo = *form.mFile;
  const tessaline::TextPos start = memo.SelStart();
  const tessaline::TextPos length = memo.SelLength();
  form.memo_deal->Clear();
  if (length == 0) return;
  // The selected text, its split into lines and the clean-up itself are
  // made off the window's thread; memo_deal takes the selected text as the
  // document takes its change, ready made.
  tessaline::PreparedChange selected;
  const bool ran = form.RunMemoCommand([&](tessaline::Memo& document, tessaline::JobProgress& progress) {
    std::string text = document.SelText();
    if (!tessaline::HasOnlyCrLfBreaks(text)) text = tessaline::NormalizeLineBreaks(text);
    selected.kind = tessaline::PreparedChange::Kind::kOutright;
    selected.inserted = text.size();
    selected.text.Exchange(std::move(text));
    const tessaline::MatchedLineCleaner cleaner(selected.text.Contiguous(), kind);
    tessaline::CleanUpMatchedLinesInDocument(document, cleaner, progress.Callback(100, 900));
  });
  if (!ran) return;  // cancelled: the document and its selection are as they were
  form.memo_deal->ApplyPrepared(std::move(selected));
  memo.SetSelStart(start);
  memo.SetSelLength(length);
}

}  // namespace

void TForm1::CreatePopupMenu() {
  PopupMenu1 = Own<tessaline::TPopupMenu>(this);
  struct Entry {
    tessaline::TMenuItem* TForm1::*item;
    const char* name;
    const char* caption;  // UTF-8
    void (TForm1::*handler)(TObject*);
  };
  static const Entry kEntries[] = {
      {&TForm1::N6, "N6", "剪贴(&X)", &TForm1::N6Click},
      {&TForm1::N1, "N1", "复制(&C)", &TForm1::N1Click},
      {&TForm1::N2, "N2", "粘贴(&V)", &TForm1::N2Click},
      {&TForm1::N3, "N3", "全选(&A)", &TForm1::N3Click},
      {&TForm1::N7, "N7", "全选+剪贴", &TForm1::N7Click},
      {&TForm1::N4, "N4", "全选+复制", &TForm1::N4Click},
      {&TForm1::N5, "N5", "全选+粘贴", &TForm1::N5Click},
      {&TForm1::N11, "N11", "删除(&D)", &TForm1::N11Click},
      {&TForm1::N10, "N10", "撤消(&Z)", &TForm1::N10Click},
      {&TForm1::N9, "N9", "字体(&F)", &TForm1::N9Click},
      {&TForm1::N14, "N14", "去空行(&E)", &TForm1::N14Click},
      {&TForm1::F1, "F1", "去空格(&F)", &TForm1::F1Click},
      {&TForm1::N15, "N15", "去数字(&G)", &TForm1::N15Click},
      {&TForm1::H1, "H1", "去字母(&H)", &TForm1::H1Click},
      {&TForm1::N13, "N13", "首字母大写(&B)", &TForm1::N13Click},
      {&TForm1::N21, "N21", "去行尾空格(&W)", &TForm1::N21Click},
      {&TForm1::N22, "N22", "行内空格去多留一(&Y)", &TForm1::N22Click},
      {&TForm1::N23, "N23", "去末行最后一个字符(&O)", &TForm1::N23Click},
      {&TForm1::N24, "N24", "添加内容前后括号(&P)", &TForm1::N24Click},
      {&TForm1::N25, "N25", "身份证号码效验(&Q)", &TForm1::N25Click},
      {&TForm1::N16, "N16", "转换大写(&I)", &TForm1::N16Click},
      {&TForm1::J1, "J1", "转换小写(&J)", &TForm1::J1Click},
      {&TForm1::N17, "N17", "插入行号(&K)", &TForm1::N17Click},
      {&TForm1::N18, "N18", "新增注释(&L)", &TForm1::N18Click},
      {&TForm1::N19, "N19", "合并行(&M)", &TForm1::N19Click},
      {&TForm1::N20, "N20", "统计(&N)", &TForm1::N20Click},
      {&TForm1::N8, "N8", "清空(&Q)", &TForm1::N8Click},
      {&TForm1::N12, "N12", "另存为......(&S)", &TForm1::N12Click},
  };
  for (const Entry& entry : kEntries) {
    tessaline::TMenuItem* item = PopupMenu1->Add(entry.name, Cp(entry.caption));
    this->*entry.item = item;
    item->OnClick = [this, handler = entry.handler](TObject* sender) { (this->*handler)(sender); };
  }
}

void TForm1::mFileMouseDown(TObject* /*Sender*/, tessaline::TMouseButton Button, tessaline::TShiftState /*Shift*/,
                            int /*X*/, int /*Y*/) {
  if (Button != tessaline::TMouseButton::mbRight) return;
  // The pointer's position on screen; the event's memo coordinates are not used.
  const tessaline::TPoint pos = tessaline::MouseCursorPos();
  PopupMenu1->Popup(pos.x, pos.y);
}

void TForm1::mFileContextPopup(TObject* /*Sender*/, tessaline::TPoint ScreenPos) {
  // From the keyboard the menu opens at the caret, so that it can be reached
  // without the mouse; its arrow keys and Enter then choose an item.
  PopupMenu1->Popup(ScreenPos.x, ScreenPos.y);
}

void TForm1::mFileDblClick(TObject* /*Sender*/) {
  const auto working = WorkInDocument();
  StringFunction->SelectCaretLine(*mFile);
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  // Neither text is trimmed: a find text or a replacement of blanks is valid.
  const std::string find = Edit2->Text();
  const std::string replacement = Edit3->Text();
  switch (const tessaline::ReplaceRefusal refusal = tessaline::CheckReplaceInputs(find, replacement, *mFile)) {
    case tessaline::ReplaceRefusal::kEmptyFind: return Refuse(*this, tessaline::ReplaceRefusalText(refusal), Edit2);
    case tessaline::ReplaceRefusal::kEmptyReplacement:
      return Refuse(*this, tessaline::ReplaceRefusalText(refusal), Edit3);
    case tessaline::ReplaceRefusal::kEmptyDocument:
      return Refuse(*this, tessaline::ReplaceRefusalText(refusal), mFile);
    case tessaline::ReplaceRefusal::kNone: break;
  }
  const auto working = WorkInDocument();
  // A find text with a character the document's code page cannot hold
  // occurs nowhere in it; the replacement enters as typed text does (what the
  // code page cannot hold as '?').
  if (!tessaline::CanHold(tessaline::ToUtf16(find, tessaline::SystemCodePage()), mFile->CodePage())) return;
  // An equal text (nothing matched) leaves the memo and its undo memory untouched.
  const std::string workingFind = tessaline::DesktopToWorking(find);
  const std::string workingReplacement = tessaline::DesktopToWorking(replacement);
  RunMemoCommand([&](tessaline::Memo& memo, tessaline::JobProgress& progress) {
    tessaline::ReplaceInDocument(memo, workingFind, workingReplacement, progress.Callback(0, 900));
  });
}

// ---- clipboard, selection, undo, font ----------------------------------------

void TForm1::N6Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  mFile->CutToClipboard();
}

void TForm1::N1Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  // Also with nothing selected: the clipboard then holds an empty text.
  tessaline::ClipboardSetText(mFile->SelText(), mFile->CodePage());
}

void TForm1::N2Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  mFile->PasteFromClipboard();
}

void TForm1::N3Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  mFile->SetFocus();
  mFile->SelectAll();
}

void TForm1::N7Click(TObject* Sender) {
  if (RefuseWhileBusy()) return;
  N3Click(Sender);
  N6Click(Sender);
}

void TForm1::N4Click(TObject* Sender) {
  if (RefuseWhileBusy()) return;
  N3Click(Sender);
  N1Click(Sender);
}

void TForm1::N5Click(TObject* Sender) {
  if (RefuseWhileBusy()) return;
  N3Click(Sender);
  N2Click(Sender);
}

void TForm1::N11Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  mFile->ClearSelection();
}

void TForm1::N10Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  mFile->Undo();
}

void TForm1::N9Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  // The dialog opens on the font the memo shows.
  FontDialog1->Font = mFile->Font();
  if (FontDialog1->Execute()) mFile->SetFont(FontDialog1->Font);
}

// ---- the library's commands ----------------------------------------------------

void TForm1::N14Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::DeleteBlankLines);
}

void TForm1::F1Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::DeleteSpaces);
}

void TForm1::N15Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::DeleteDigits);
}

void TForm1::H1Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::DeleteLetters);
}

void TForm1::N13Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::CapitalizeLines);
}

void TForm1::N16Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::ConvertToUpper);
}

void TForm1::J1Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::ConvertToLower);
}

void TForm1::N17Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::InsertLineNumbers);
}

void TForm1::N18Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  const auto working = WorkInDocument();
  StringFunction->CommentSelection(*mFile);
}

void TForm1::N19Click(TObject* /*Sender*/) {
  RunLibraryCommand(*this, &TStringFunction::JoinLines);
}

// ---- the selection-matched clean-ups -----------------------------------------

void TForm1::N21Click(TObject* /*Sender*/) { CleanUpMatchedLines(*this, tessaline::LineCleanupKind::TrimLineEnd); }

void TForm1::N22Click(TObject* /*Sender*/) {
  CleanUpMatchedLines(*this, tessaline::LineCleanupKind::CollapseBlankRuns);
}

// ---- last character, brackets, statistics, clearing ---------------------------

void TForm1::N23Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  const auto working = WorkInDocument();
  tessaline::DeleteLastCharacterOfDocument(*mFile);
}

void TForm1::N24Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  const auto working = WorkInDocument();
  tessaline::BracketDocument(*mFile);
}

void TForm1::N20Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  // Counted off the window's thread; the document does not change. Counted
  // on the text's 8-bit form (codepage.h), in its own code page, so that a
  // document gives the same counts on every desktop and in GBK as in UTF-8:
  // the Chinese characters' bytes as GBK gives them.
  const int codePage = mFile->CodePage();
  std::int64_t visibleAscii = 0;
  std::int64_t highBytes = 0;
  std::int64_t wideChars = 0;
  const bool counted = RunDocumentCommand(
      [&](const tessaline::TextBuffer&, std::string_view text, tessaline::JobProgress& progress) {
        // The bytes of code 0..32 at both ends left out, in place.
        const auto kept = [](char c) { return static_cast<unsigned char>(c) > 32; };
        const auto first = std::find_if(text.begin(), text.end(), kept);
        const auto last = std::find_if(text.rbegin(), std::make_reverse_iterator(first), kept).base();
        const std::string_view trimmed(first == last ? nullptr : &*first, static_cast<std::size_t>(last - first));
        // Only a UTF-8 text has an 8-bit form other than itself (codepage.h);
        // any other is counted in place.
        std::string form;
        const bool ownForm = codePage != tessaline::kCodePageUtf8;
        if (!ownForm) form = tessaline::EightBitForm(trimmed, codePage);
        const std::string_view counting = ownForm ? trimmed : std::string_view(form);
        const tessaline::WorkingCodePageScope eightBit(tessaline::EightBitCodePage(codePage));
        progress.SetPerMille(250);
        visibleAscii = StringFunction->CountVisibleAscii(counting);
        highBytes = StringFunction->CountHighBytes(counting);
        progress.SetPerMille(500);
        progress.ThrowIfCancelled();
        wideChars = StringFunction->CountWideChars(counting);
        return tessaline::PreparedChange();
      });
  if (!counted) return;
  const std::string message = Cp("\r\n1.非汉字字符个数：") + tessaline::IntToStr(visibleAscii) +
                              Cp("\r\n2.汉字字符个数：") + tessaline::IntToStr(highBytes) +
                              Cp("\r\n3.汉字个数：") + tessaline::IntToStr(wideChars);
  // Without an owner: the window stays usable while the box shows.
  tessaline::MessageBox(nullptr, message, Cp("提示"), tessaline::MB_OK | tessaline::MB_ICONINFORMATION);
}

void TForm1::N8Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  if (mFile->IsBlank()) return;
  ComboBox1->SetText("");
  ComboBox2->SetItemIndex(-1);
  Edit1->Clear();
  fileName->Clear();
  fileDir->Clear();
  mFile->Clear();
  // What is typed next is a new document: the desktop's code page.
  SetDocumentFormat(tessaline::NewDocumentFormat());
  fileName->SetFocus();
}

// ---- the identity-number check ---------------------------------------------------

void TForm1::N25Click(TObject* /*Sender*/) {
  if (RefuseWhileBusy()) return;
  // The verdicts come in the document's code page (CheckIdNumber).
  const auto working = WorkInDocument();
  mFile->SetFocus();
  if (mFile->LineCount() == 0) return;
  const std::chrono::year_month_day today = tessaline::Today();
  RunMemoCommand([&today](tessaline::Memo& memo, tessaline::JobProgress& progress) {
    tessaline::CheckIdNumbersInDocument(memo, today, progress.Callback(0, 900));
  });
}
