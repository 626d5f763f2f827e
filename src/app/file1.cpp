// The main window: its form description (every control, its place, text and
// events), the start-up state, the held document and the shutdown.
#include "app/file1.h"

#include <string>
#include <string_view>

#include "app/resources.h"
#include "app/status_row_layout.h"
#include "core/codepage.h"
#include "core/input_limits.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/scope_exit.h"
#include "platform/session_end.h"
#include "platform/system_seam.h"

TForm1* Form1 = nullptr;
std::int32_t MaxColumn = 0;

namespace {

using tessaline::TButton;
using tessaline::TComboBox;
using tessaline::TComboBoxStyle;
using tessaline::TEdit;
using tessaline::TFont;
using tessaline::TLabel;
using tessaline::TMemo;
using tessaline::TObject;

using tessaline::Cp;

// The form's font, inherited by every control that sets none of its own.
TFont FormFont() { return TFont{Cp("黑体"), 13, tessaline::clWindowText, 0, 1}; }
// The captions of the column, mode, content, find and replace boxes.
TFont MaroonFont() { return TFont{Cp("黑体"), 13, tessaline::clMaroon, 0, 1}; }
// The two horizontal rules of dashes.
TFont RuleFont() { return TFont{Cp("宋体"), 12, tessaline::clWindowText, tessaline::fsBold, 1}; }

// The insertion modes of ComboBox2, an empty item first, none selected: set
// by the form description and again by FormCreate.
void AddModeItems(TComboBox& box) {
  for (std::string_view mode : {"", "前面", "后面", "前补", "后补", "前后"}) box.AddItem(Cp(mode));
  box.SetItemIndex(-1);
}

}  // namespace

TForm1::TForm1() {
  // ---- the window ----
  SetCaption(Cp("文本文件处理"));
  SetClientSize(400, 450);
  SetColor(tessaline::clWhite);
  SetFont(FormFont());
  SetIcon(tessaline::ProgramIconPng());

  auto label = [this](const char* name, int left, int top, int width, int height,
                      std::string_view caption) {
    TLabel* l = Own<TLabel>(this, name);
    l->SetBounds(left, top, width, height);
    l->SetCaption(Cp(caption));
    return l;
  };
  auto edit = [this](const char* name, int left, int top, int width, int height) {
    TEdit* e = Own<TEdit>(this, name);
    e->SetBounds(left, top, width, height);
    return e;
  };
  auto button = [this](const char* name, int left, int top, int width, int height,
                       std::string_view caption) {
    TButton* b = Own<TButton>(this, name);
    b->SetBounds(left, top, width, height);
    b->SetCaption(Cp(caption));
    return b;
  };
  const std::string rule(190, '-');

  // ---- visible controls, top to bottom ----
  Label1 = label("Label1", 20, 8, 56, 13, "文件名：");
  fileName = edit("fileName", 74, 5, 234, 21);
  fileName->SetReadOnly(true);
  Buttonopentxt = button("Buttonopentxt", 314, 1, 75, 25, "打开文件");
  Label2 = label("Label2", 8, 32, 70, 13, "文件路径：");
  fileDir = edit("fileDir", 74, 32, 234, 21);
  fileDir->SetReadOnly(true);
  btnClose = button("btnClose", 314, 28, 75, 25, "退出");
  Label3 = label("Label3", -288, 59, 1330, 12, rule);
  Label3->SetFont(RuleFont());
  {
    using status_row::kLeft, status_row::kTop, status_row::kWidth, status_row::kHeight;
    Label4 = label("Label4", kLeft[0], kTop, kWidth[0], kHeight, "总行数：");
    Label5 = label("Label5", kLeft[1], kTop, kWidth[1], kHeight, "0");
    Label6 = label("Label6", kLeft[2], kTop, kWidth[2], kHeight, "最大列数：");
    Label7 = label("Label7", kLeft[3], kTop, kWidth[3], kHeight, "0");
    Label8 = label("Label8", kLeft[4], kTop, kWidth[4], kHeight, "[当前列：0    当前行：0]");
    caretText_ = Label8->Caption();
  }
  Label9 = label("Label9", -896, 88, 1330, 12, rule);
  Label9->SetFont(RuleFont());
  Label10 = label("Label10", 8, 98, 84, 13, "↓列数设置↓");
  Label10->SetFont(MaroonFont());
  Label11 = label("Label11", 120, 98, 84, 13, "↓前后设置↓");
  Label11->SetFont(MaroonFont());
  Label12 = label("Label12", 219, 98, 84, 13, "↓新增内容↓");
  Label12->SetFont(MaroonFont());
  Label13 = label("Label13", 314, 98, 84, 13, "↓操作区域↑");
  Label13->SetFont(MaroonFont());
  ComboBox1 = Own<TComboBox>(this, "ComboBox1", TComboBoxStyle::csDropDown);
  ComboBox1->SetBounds(0, 117, 100, 21);
  ComboBox1->SetItemHeight(13);
  ComboBox2 = Own<TComboBox>(this, "ComboBox2", TComboBoxStyle::csDropDownList);
  ComboBox2->SetBounds(106, 117, 100, 21);
  ComboBox2->SetItemHeight(13);
  AddModeItems(*ComboBox2);
  Edit1 = edit("Edit1", 211, 117, 100, 21);
  bt_add = button("bt_add", 317, 115, 75, 25, "增加内容");
  Label17 = label("Label17", 8, 147, 70, 13, "查找内容：");
  Label17->SetFont(MaroonFont());
  Edit2 = edit("Edit2", 79, 144, 232, 21);
  Button1 = button("Button1", 317, 144, 75, 25, "执行替换");
  Label18 = label("Label18", 8, 171, 70, 13, "替换内容：");
  Label18->SetFont(MaroonFont());
  Edit3 = edit("Edit3", 79, 166, 232, 21);
  btnOK = button("btnOK", 317, 175, 75, 25, "保存内容");
  mFile = Own<TMemo>(this, "mFile");
  mFile->SetBounds(0, 190, 311, 260);
  Label14 = label("Label14", 327, 233, 56, 13, "Olvarin软件");
  Label15 = label("Label15", 327, 272, 70, 13, "创作时间：");
  Label16 = label("Label16", 322, 313, 70, 13, "2021-12-07");
  Image1 = Own<tessaline::TImage>(this, "Image1");
  Image1->SetBounds(317, 359, 75, 61);
  Image1->SetStretch(true);
  Image1->SetPicturePng(tessaline::Image1PicturePng());

  // ---- hidden controls (FormCreate hides them) ----
  btnOpen = button("btnOpen", 141, 260, 57, 25, "打开");
  memo_deal = Own<TMemo>(this, "memo_deal");
  memo_deal->SetBounds(100, 331, 185, 89);

  // ---- components without a place on screen ----
  CreatePopupMenu();
  Timer1 = Own<tessaline::TTimer>();
  Timer1->SetInterval(1000);
  Timer1->SetEnabled(false);
  Timer2 = Own<tessaline::TTimer>();
  Timer2->SetInterval(1000);
  Timer2->SetEnabled(true);
  RecoveryTimer = Own<tessaline::TTimer>();
  RecoveryTimer->SetInterval(tessaline::RecoverySchedule::kIdleMilliseconds);
  RecoveryTimer->SetEnabled(false);
  // The long commands' timers (file1_long_commands.cpp) and the steps of the
  // first count of the widths (file1_status.cpp); off until needed.
  refusalTimer_ = Own<tessaline::TTimer>();
  refusalTimer_->SetEnabled(false);
  refusalTimer_->SetInterval(1500);
  progressTimer_ = Own<tessaline::TTimer>();
  progressTimer_->SetEnabled(false);
  progressTimer_->SetInterval(100);
  widthCountTimer_ = Own<tessaline::TTimer>();
  widthCountTimer_->SetEnabled(false);
  widthCountTimer_->SetInterval(1);
  FontDialog1 = Own<tessaline::TFontDialog>();
  FontDialog1->Font = TFont{"Tahoma", 11, tessaline::clWindowText, 0, 1};
  SaveDialog1 = Own<tessaline::TSaveDialog>(this);

  // The small boxes take a bounded length: a paste of megabytes is cut
  // (and the user told), never laid out whole.
  for (tessaline::TEdit* box : {Edit1, Edit2, Edit3}) {
    box->SetMaxLength(tessaline::kInputBoxMaxLength);
    box->OnMaxText = [this](TObject* s) { InputBoxMaxText(s); };
  }
  ComboBox1->SetMaxLength(tessaline::kInputBoxMaxLength);
  ComboBox1->OnMaxText = [this](TObject* s) { InputBoxMaxText(s); };

  SetTabOrder({fileName, btnOK, fileDir, mFile, btnOpen, btnClose, Buttonopentxt, ComboBox1, Edit1,
               bt_add, ComboBox2, Edit2, Edit3, Button1, memo_deal});
  // Each caption names its box for assistive technology.
  Label1->SetFocusControl(fileName);
  Label2->SetFocusControl(fileDir);
  Label10->SetFocusControl(ComboBox1);
  Label11->SetFocusControl(ComboBox2);
  Label12->SetFocusControl(Edit1);
  Label17->SetFocusControl(Edit2);
  Label18->SetFocusControl(Edit3);
  // The status numbers are read with what they count ("总行数：1024"), the
  // document by its role in the window, and the rules of dashes not at all.
  Label4->NameNumber(Label5);
  Label6->NameNumber(Label7);
  mFile->SetAccessibleName(Cp("文档"));
  Label3->SetDecorative(true);
  Label9->SetDecorative(true);

  // ---- events ----
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnClose = [this](TObject* s, tessaline::TCloseAction& action) { FormClose(s, action); };
  fileName->OnDblClick = [this](TObject* s) { fileNameDblClick(s); };
  Buttonopentxt->OnClick = [this](TObject* s) { ButtonopentxtClick(s); };
  btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
  ComboBox1->OnDropDown = [this](TObject* s) { ComboBox1DropDown(s); };
  bt_add->OnClick = [this](TObject* s) { bt_addClick(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
  mFile->OnChange = [this] { mFileChange(mFile); };
  mFile->OnDblClick = [this](TObject* s) { mFileDblClick(s); };
  mFile->OnMouseDown = [this](TObject* s, tessaline::TMouseButton button, tessaline::TShiftState shift,
                              int x, int y) { mFileMouseDown(s, button, shift, x, y); };
  mFile->OnContextPopup = [this](TObject* s, tessaline::TPoint at) { mFileContextPopup(s, at); };
  Label14->OnDblClick = [this](TObject* s) { Label14DblClick(s); };
  Label14->OnMouseMove = [this](TObject* s, tessaline::TShiftState shift, int x, int y) {
    Label14MouseMove(s, shift, x, y);
  };
  Label14->OnMouseLeave = [this](TObject* s) { Label14MouseLeave(s); };
  btnOpen->OnClick = [this](TObject* s) { btnOpenClick(s); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
  RecoveryTimer->OnTimer = [this](TObject* s) { RecoveryTimerTimer(s); };
  // A kill or the session's end keeps the main window's unsaved edits.
  tessaline::SetEndRequestHandler([](tessaline::EndRequest) {
    if (Form1 != nullptr) Form1->KeepUnsavedEdits();
  });
  refusalTimer_->OnTimer = [this](TObject*) { EndRefusal(); };
  progressTimer_->OnTimer = [this](TObject*) { ShowCommandProgress(); };
  widthCountTimer_->OnTimer = [this](TObject*) { CountWidthsTick(); };
  // An edit typed into the memo while a command holds it is refused as a
  // command is, with the word shown.
  mFile->OnEditRefused = [this] { RefuseWhileBusy(); };
  // Undoing a whole-document command on a long text: the old text's line
  // index is counted off the window's thread, as a long command.
  mFile->MakeRestoredIndex = [this](std::string_view text) { return RestoredTextIndex(text); };
}

TForm1::~TForm1() {
  // A copy under way is finished: it is the edits' only safe place.
  FinishRecoveryWrites();
  // In reverse order of creation: the dialogs and timers go before the
  // controls, so that no tick reaches a half-gone window.
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) delete *it;
  owned_.clear();
}

// ---- the held document ----

TForm1::DocumentHold::DocumentHold(TForm1& form) : form_(form) {
  if (form_.holdDepth_++ == 0) form_.mFile->SetReadOnly(true);
}

TForm1::DocumentHold::~DocumentHold() {
  // The memo is editable whenever nothing holds it; only the outermost hold gives it back.
  if (--form_.holdDepth_ == 0) form_.mFile->SetReadOnly(false);
}

// ---- start-up ----

void TForm1::FormCreate(TObject* /*Sender*/) {
  CenterOnScreen();
  DragAcceptFiles(true);
  mFile->Clear();
  MaxColumn = 0;
  fileDir->SetReadOnly(true);
  fileDir->Clear();
  fileName->SetReadOnly(true);
  fileName->Clear();
  btnOpen->SetVisible(false);
  memo_deal->SetVisible(false);
  Label5->SetCaption("0");
  Label7->SetCaption("0");
  caretText_ = Cp("[当前列：0    当前行：0]");
  ShowStatusText();
  ComboBox1->SetText("");
  Edit1->Clear();
  Edit2->Clear();
  Edit3->Clear();
  ComboBox1->Clear();
  ComboBox2->Clear();
  AddModeItems(*ComboBox2);
  Timer1->SetInterval(1000);
  Timer1->SetEnabled(true);
  Timer2->SetInterval(1000);
  Timer2->SetEnabled(true);
  SetCaption("Tessalinev8.0");
}

// ---- the small boxes' length ----

void TForm1::InputBoxMaxText(TObject* Sender) {
  // One notice at a time: keys repeated at the limit queue more.
  if (maxTextNoticeShown_) return;
  maxTextNoticeShown_ = true;
  const tessaline::ScopeExit shown([this] { maxTextNoticeShown_ = false; });
  tessaline::MessageBox(this, tessaline::PasteCutText(), Cp("注意"), tessaline::MB_OK | tessaline::MB_ICONWARNING);
  if (auto* box = dynamic_cast<tessaline::TControl*>(Sender)) box->SetFocus();
}

// ---- shutdown ----

void TForm1::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  // A command under way is cancelled first; the window closes once it has
  // stopped, over the document as it was (file1_long_commands.cpp).
  if (CommandRunning()) {
    CancelCommand();
    closeAfterCommand_ = true;
    CanClose = false;
    return;
  }
  CanClose = ConfirmClose();
}

// The close query has asked already.
void TForm1::FormClose(TObject* /*Sender*/, tessaline::TCloseAction& /*Action*/) { Shutdown(); }

void TForm1::btnCloseClick(TObject* /*Sender*/) {
  if (CommandRunning()) {
    CancelCommand();
    closeAfterCommand_ = true;
    return;
  }
  if (ConfirmClose()) Shutdown();
}

bool TForm1::ConfirmClose() {
  // A blank document has nothing to keep, and no save would take it.
  if (!modified_ || mFile->IsBlank()) return true;
  const int answer = tessaline::MessageBox(this, Cp("文档已修改，是否保存？"), "Tessalinev8.0",
                                           tessaline::MB_YESNOCANCEL | tessaline::MB_ICONQUESTION |
                                               tessaline::MB_DEFBUTTON1);
  if (answer == tessaline::IDYES) return SaveDocument();
  return answer == tessaline::IDNO;
}

void TForm1::Shutdown() {
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  RecoveryTimer->SetEnabled(false);
  // The close was allowed: nothing unsaved is left, or the user let it go.
  if (recoveryWriter_ != nullptr) {
    recoveryWriter_->Discard();
    recoveryWriter_->Wait();
  }
  KillSelf();
  // Reached only when the process survived KillSelf: end the message loop.
  tessaline::Application->Terminate();
}

void TForm1::KillSelf() {
  tessaline::Seam().Sleep(1000);
  tessaline::TerminateOwnProcess(0);
}
