// The main window: every control, its start-up state and all handlers.
//
// The handlers are spread over files by behaviour:
//   file1.cpp                 the layout, start-up and shutdown
//   file1_status.cpp          the live status row (Timer1Timer, MultMax, mFileChange)
//   file1_open_save.cpp       opening (dialog, file-name box, drop) and saving, save as
//   file1_column_insert.cpp   the column insertion (bt_addClick)
//   file1_menu.cpp            the context menu, find and replace, the selection-matched
//                             clean-ups and the identity-number check
//   file1_signature.cpp       the balloon tip of the column box and the signature labels
//   file1_recovery.cpp        hot exit: the recovery copy of unsaved edits and its offer at start
//   file1_long_commands.cpp   long commands off the window's thread: progress, Esc,
//                             and the one rule for input that comes meanwhile
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/background_command.h"
#include "core/codepage.h"
#include "core/document_memo.h"
#include "core/file_encoding.h"
#include "core/recovery_schedule.h"
#include "core/recovery_store.h"
#include "core/recovery_writer.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/memo_control.h"
#include "platform/menus.h"
#include "platform/timer.h"

class TForm1 : public tessaline::TForm {
 public:
  TForm1();
  ~TForm1() override;

  // ---- visible controls, top to bottom ----
  tessaline::TLabel* Label1;
  tessaline::TEdit* fileName;
  tessaline::TButton* Buttonopentxt;
  tessaline::TLabel* Label2;
  tessaline::TEdit* fileDir;
  tessaline::TButton* btnClose;
  tessaline::TLabel* Label3;
  tessaline::TLabel* Label4;
  tessaline::TLabel* Label5;
  tessaline::TLabel* Label6;
  tessaline::TLabel* Label7;
  tessaline::TLabel* Label8;
  tessaline::TLabel* Label9;
  tessaline::TLabel* Label10;
  tessaline::TLabel* Label11;
  tessaline::TLabel* Label12;
  tessaline::TLabel* Label13;
  tessaline::TComboBox* ComboBox1;
  tessaline::TComboBox* ComboBox2;
  tessaline::TEdit* Edit1;
  tessaline::TButton* bt_add;
  tessaline::TLabel* Label17;
  tessaline::TEdit* Edit2;
  tessaline::TButton* Button1;
  tessaline::TLabel* Label18;
  tessaline::TEdit* Edit3;
  tessaline::TButton* btnOK;
  tessaline::TMemo* mFile;
  tessaline::TLabel* Label14;
  tessaline::TLabel* Label15;
  tessaline::TLabel* Label16;
  tessaline::TImage* Image1;
  // ---- hidden controls ----
  tessaline::TButton* btnOpen;
  tessaline::TMemo* memo_deal;
  // ---- components without a place on screen ----
  tessaline::TPopupMenu* PopupMenu1;
  tessaline::TMenuItem *N6, *N1, *N2, *N3, *N7, *N4, *N5, *N11, *N10, *N9, *N14, *F1, *N15, *H1,
      *N13, *N21, *N22, *N23, *N24, *N25, *N16, *J1, *N17, *N18, *N19, *N20, *N8, *N12;
  tessaline::TTimer* Timer1;
  tessaline::TTimer* Timer2;
  tessaline::TFontDialog* FontDialog1;
  tessaline::TSaveDialog* SaveDialog1;

  // ---- start-up and shutdown (file1.cpp) ----
  void FormCreate(tessaline::TObject* Sender);
  void FormCloseQuery(tessaline::TObject* Sender, bool& CanClose);
  void FormClose(tessaline::TObject* Sender, tessaline::TCloseAction& Action);
  void btnCloseClick(tessaline::TObject* Sender);
  void KillSelf();
  // True when the document may go (the window closes, or another document
  // is opened over it): it has not changed since it was loaded or last saved,
  // it is blank, or the user, asked, saved it (and the save succeeded) or
  // chose not to. A failed save raises its error.
  bool ConfirmClose();
  // The timers off, the recovery copy removed (the close was allowed: there
  // is nothing unsaved to keep, or the user chose not to keep it), then the
  // process ends (KillSelf); should it survive, the message loop is asked to end.
  void Shutdown();

  // ---- the small boxes' length (file1.cpp) ----
  // Edit1, Edit2, Edit3 and ComboBox1 take at most kInputBoxMaxLength
  // characters; a paste cut at it says so, and the box keeps the focus.
  void InputBoxMaxText(tessaline::TObject* Sender);

  // ---- status row (file1_status.cpp) ----
  void Timer1Timer(tessaline::TObject* Sender);
  std::int32_t MultMax(std::vector<std::int32_t> values);
  void mFileChange(tessaline::TObject* Sender);
  // True while a status refresh is under way: a long document's first count
  // of the widths goes on in steps between the window's events, and the
  // refresh ends with it.
  bool Refreshing() const { return refreshing_; }
  // Places the status row's labels: where designed, each moved right as far as
  // a wider text before it needs, so that no digit is covered.
  void LayOutStatusRow();

  // ---- opening and saving (file1_open_save.cpp) ----
  void ButtonopentxtClick(tessaline::TObject* Sender);
  // Opens a file named as the open dialog names it (trimmed; nothing for a
  // blank name or while a command holds the document): over unsaved edits
  // it asks first (ConfirmClose), then its path and name go to fileDir and
  // fileName and the file is loaded; errors go to the default error report.
  void OpenChosenFile(const std::string& name);
  // Opens the file the command line names (the first argument), once the
  // message loop runs, through OpenChosenFile.
  void OpenCommandLineFile(const std::vector<std::string>& arguments);
  void fileNameDblClick(tessaline::TObject* Sender);
  void btnOpenClick(tessaline::TObject* Sender);
  void WMDropFiles(tessaline::TDropFiles& drop) override;
  void btnOKClick(tessaline::TObject* Sender);
  // The save of btnOKClick: to the path in fileDir, else to a name asked for.
  // True when the document was written; false when it was refused (blank or
  // held document) or the dialog was cancelled; a failed write raises its error.
  bool SaveDocument();
  void N12Click(tessaline::TObject* Sender);
  // The open document's file format: its encoding, mark and line breaks, kept
  // from its load for every save. Setting it shows it as the tooltip of fileDir
  // and gives mFile the code page of the format (MemoCodePage).
  const tessaline::FileFormat& DocumentFormat() const { return documentFormat_; }
  void SetDocumentFormat(const tessaline::FileFormat& format);
  // The document's code page made this thread's working code page for the
  // scope's life: every handler that works on the document's text opens it,
  // so that the core's character rules read the text as the document is
  // encoded, whatever the desktop's code page.
  tessaline::WorkingCodePageScope WorkInDocument() const {
    return tessaline::WorkingCodePageScope(mFile->CodePage());
  }
  // The file the open document was loaded from, as it was then (or as the
  // last save left it): the save back to it asks first when another program
  // changed, replaced or deleted it since.
  const tessaline::FileIdentity& DocumentFile() const { return documentFile_; }
  void SetDocumentFile(const tessaline::FileIdentity& file) { documentFile_ = file; }

  // ---- column insertion (file1_column_insert.cpp) ----
  void bt_addClick(tessaline::TObject* Sender);

  // ---- context menu, find and replace, clean-ups, identity check (file1_menu.cpp) ----
  void CreatePopupMenu();  // builds PopupMenu1 and its 28 items, wires their handlers
  void mFileMouseDown(tessaline::TObject* Sender, tessaline::TMouseButton Button,
                      tessaline::TShiftState Shift, int X, int Y);
  void mFileDblClick(tessaline::TObject* Sender);
  // The menu key or Shift+F10 in mFile: PopupMenu1 at ScreenPos (below the caret).
  void mFileContextPopup(tessaline::TObject* Sender, tessaline::TPoint ScreenPos);
  void Button1Click(tessaline::TObject* Sender);
  void N6Click(tessaline::TObject* Sender);
  void N1Click(tessaline::TObject* Sender);
  void N2Click(tessaline::TObject* Sender);
  void N3Click(tessaline::TObject* Sender);
  void N7Click(tessaline::TObject* Sender);
  void N4Click(tessaline::TObject* Sender);
  void N5Click(tessaline::TObject* Sender);
  void N11Click(tessaline::TObject* Sender);
  void N10Click(tessaline::TObject* Sender);
  void N9Click(tessaline::TObject* Sender);
  void N14Click(tessaline::TObject* Sender);
  void F1Click(tessaline::TObject* Sender);
  void N15Click(tessaline::TObject* Sender);
  void H1Click(tessaline::TObject* Sender);
  void N13Click(tessaline::TObject* Sender);
  void N21Click(tessaline::TObject* Sender);
  void N22Click(tessaline::TObject* Sender);
  void N23Click(tessaline::TObject* Sender);
  void N24Click(tessaline::TObject* Sender);
  void N25Click(tessaline::TObject* Sender);
  void N16Click(tessaline::TObject* Sender);
  void J1Click(tessaline::TObject* Sender);
  void N17Click(tessaline::TObject* Sender);
  void N18Click(tessaline::TObject* Sender);
  void N19Click(tessaline::TObject* Sender);
  void N20Click(tessaline::TObject* Sender);
  void N8Click(tessaline::TObject* Sender);

  // ---- balloon tip and signature labels (file1_signature.cpp) ----
  void QiPaoShowMessage(tessaline::TControl* anchor, const std::string& text,
                        const std::string& title, std::int32_t icon, std::uint32_t duration,
                        std::int32_t horizontalOffset, std::int32_t verticalOffset);
  void ComboBox1DropDown(tessaline::TObject* Sender);
  void Timer2Timer(tessaline::TObject* Sender);
  void Label14MouseMove(tessaline::TObject* Sender, tessaline::TShiftState Shift, int X, int Y);
  void Label14MouseLeave(tessaline::TObject* Sender);
  void Label14DblClick(tessaline::TObject* Sender);

  // ---- the changed mark ----
  // Set by every change of mFile's text (mFileChange); cleared by a load and by
  // a good save of the document as text. Closing asks while it is set. While
  // it is set, the recovery copy follows the document; clearing it removes
  // the copy.
  void MarkDocumentUnchanged();

  // ---- hot exit: the recovery copy of unsaved edits (file1_recovery.cpp) ----
  // While the document has unsaved edits, a copy of it is kept in the
  // recovery store (core/recovery_store.h): taken a short idle time after
  // each change (RecoveryTimer, core/recovery_schedule.h), in slices between
  // the window's events, and written on a worker thread, so typing never
  // waits for it. It is removed by a save, a load, a deliberate 否 at close,
  // or when the document becomes blank; a kill, a crash, a logout or a power
  // cut leave it, and the next start offers it (OfferRecovery).
  tessaline::TTimer* RecoveryTimer;
  void RecoveryTimerTimer(tessaline::TObject* Sender);
  // At start, once the window is up: offers the copies that ended programs
  // left ("发现未保存的内容，是否恢复？"): 是 loads the text as an unsaved
  // document of its path and format (the other copies wait for the next
  // start), 否 removes the copy.
  void OfferRecovery();
  // The program is about to end from outside (a signal, the session's end):
  // writes the copy of unsaved edits now and returns once it is on disk.
  void KeepUnsavedEdits();
  // Returns once every write and removal of the copy asked for is done.
  void FinishRecoveryWrites();
  // Shows a recovered text as the open document: unsaved, with the path and
  // format its copy names (file1_open_save.cpp).
  void ShowRecoveredDocument(const std::string& path, const tessaline::FileFormat& format,
                             const std::string& text);

  // ---- long commands (file1_long_commands.cpp) ----
  // Runs a whole-document command off the window's thread: `work` makes the
  // change from the document (read only) on a worker while the document is
  // held and the window stays live, repainting and taking input. The
  // progress shows where the caret's position shows ("正在处理… 37%（Esc
  // 取消）") and Esc cancels. The change then goes into mFile in one step
  // (PreparedChange: undoable or outright as the command made it). True when
  // it did; false when the command was cancelled (Esc, or the window asked
  // to close): the document, the selection and the undo memory are then as
  // they were. An error the work raised is raised here. The work reads the
  // document in place: `text` is its whole text as one view (made on the
  // window's thread before the worker starts), `document` its buffer with
  // the line index, both unchanged until the work has ended.
  using DocumentWork = std::function<tessaline::PreparedChange(
      const tessaline::TextBuffer& document, std::string_view text, tessaline::JobProgress& progress)>;
  bool RunDocumentCommand(const DocumentWork& work);
  // A command written against the memo contract (a library method on mFile)
  // run as above on a memo that stands for the document and reads it in
  // place (core/command_on_document.h RunOnDocument).
  bool RunMemoCommand(const std::function<void(tessaline::Memo& memo, tessaline::JobProgress& progress)>& command);
  // The one rule for input that comes while a command holds the document:
  // every command, menu item and edit typed into mFile asks this first, and
  // it answers true, with "命令进行中（Esc 取消）" shown for a moment
  // where the progress shows, while the document is held. Nothing is kept to
  // run later.
  bool RefuseWhileBusy();
  // True while RunDocumentCommand waits for its worker.
  bool CommandRunning() const { return job_ != nullptr; }

  // ---- the held document ----
  // While a command walks the document line by line, the document is held:
  // mFile is read-only and every other command that would change, replace or
  // save the document refuses quietly until the hold ends.
  bool DocumentHeld() const { return holdDepth_ > 0; }
  class DocumentHold {
   public:
    explicit DocumentHold(TForm1& form);
    ~DocumentHold();
    DocumentHold(const DocumentHold&) = delete;
    DocumentHold& operator=(const DocumentHold&) = delete;

   private:
    TForm1& form_;
  };

 private:
  // The recovery copy's part of a change of the document (mFileChange).
  void RecoveryDocumentChanged();
  // The recovery store and its writer, opened at their first use; null
  // when the store cannot be used (core/recovery_store.h: Open).
  tessaline::RecoveryWriter* RecoveryWrites();
  void SetRecoveryTimer(tessaline::RecoverySchedule::Timer timer);
  tessaline::RecoveryInfo RecoveryInfoNow() const;

  std::unique_ptr<tessaline::RecoveryStore> recoveryStore_;
  std::unique_ptr<tessaline::RecoveryWriter> recoveryWriter_;
  bool recoveryUnavailable_ = false;
  tessaline::RecoverySchedule recoverySchedule_;
  std::uint64_t changes_ = 0;      // changes of the document's text so far
  std::uint64_t changesKept_ = 0;  // changes_ when the copy being written, or last written, was taken

  // The status text where Label8 stands: the caret's position as the last
  // refresh found it, unless a command's progress (or the first count's)
  // stands there instead, or a refusal's word for a moment.
  void ShowStatusText();
  // The line index of a long text an undo brings back whole, counted as a
  // long command (progress, Esc, the refusal rule); none when cancelled.
  std::optional<tessaline::LineStarts> RestoredTextIndex(std::string_view text);
  // The command under way: Esc, the window asked to close; its progress.
  void CancelCommand();
  void ShowCommandProgress();
  // The refusal's moment is over.
  void EndRefusal();
  // The first count of the widths, in steps between the window's events
  // (file1_status.cpp); the refresh that started it ends with the last step.
  void CountWidthsTick();
  void ShowWidthCountProgress();
  void FinishRefresh();
  // The first count stops without a refresh (an error, a document gone blank).
  void EndWidthCount();
  std::string caretText_;
  std::string progressText_;  // empty: none
  bool refusalShown_ = false;
  tessaline::TTimer* refusalTimer_ = nullptr;  // ends the refusal's word
  tessaline::TTimer* widthCountTimer_ = nullptr;
  tessaline::TTimer* progressTimer_ = nullptr;  // shows a command's progress
  tessaline::BackgroundCommand* job_ = nullptr;  // the command under way
  bool cancelling_ = false;
  bool closeAfterCommand_ = false;  // the window asked to close meanwhile

  int holdDepth_ = 0;
  tessaline::FileFormat documentFormat_ = tessaline::NewDocumentFormat();
  tessaline::FileIdentity documentFile_;
  bool modified_ = false;  // the changed mark
  bool refreshing_ = false;  // a status refresh is under way (ticks never nest)
  bool maxTextNoticeShown_ = false;  // the notice of a cut paste is on screen
  std::vector<tessaline::TObject*> owned_;
  template <class T, class... Args>
  T* Own(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    owned_.push_back(object);
    return object;
  }
};

extern TForm1* Form1;
extern std::int32_t MaxColumn;
