// Long commands off the window's thread, and the one rule for the input that
// comes while one runs.
//
// A whole-document command runs on a worker (core/background_command.h)
// while the window holds the document: the worker reads the document's bytes
// in place, as one view the window's thread makes before it starts (the only
// step that may move the buffer's gap), the window's thread only paints
// them, and nothing changes them meanwhile. The
// window's thread runs its events until the worker has ended
// (TApplication::RunUntil), so the window repaints and answers input
// throughout; the result, made ready on the worker as one PreparedChange,
// goes into mFile in one step that copies nothing, undoable or outright as
// the command made it.
//
// Meanwhile the progress stands where Label8 shows the caret's position,
// "正在处理… 37%（Esc 取消）", and Esc cancels: the work stops at its next
// check ("正在取消…" until it has), and the document, the selection and the
// undo memory stay as they were. Input that comes meanwhile follows one
// rule: every command (a button, a menu item, an open, a drop, a save) and
// every edit made in the memo is refused, and "命令进行中（Esc 取消）"
// stands for a moment where the progress shows. Nothing is kept to run
// afterwards, so nothing runs out of order. Asking to close the window
// cancels the command; the window then closes as asked, over the document as
// it was.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/file1.h"
#include "core/codepage.h"
#include "core/command_on_document.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/scope_exit.h"

namespace {

using tessaline::Cp;

std::string ProgressText(int percent) {
  return Cp("正在处理… ") + tessaline::IntToStr(percent) + Cp("%（Esc 取消）");
}

}  // namespace

bool TForm1::RunDocumentCommand(const DocumentWork& work) {
  if (job_ != nullptr) return false;  // one at a time (a caller refuses first: RefuseWhileBusy)
  const DocumentHold hold(*this);
  const tessaline::TextBuffer& document = mFile->Buffer();
  // The working code page is the thread's own: the worker reads the document
  // in the document's code page, as the window's thread would.
  const int codePage = mFile->CodePage();
  // The whole text as one view: the gap moves to the end here, on the
  // window's thread, and stays there while the document is held, so the
  // view holds until the worker has ended.
  std::string_view text;
  mFile->ReadText([&text](std::string_view whole) { text = whole; });
  tessaline::PreparedChange change;
  tessaline::BackgroundCommand job(
      [&](tessaline::JobProgress& progress) {
        const tessaline::WorkingCodePageScope working(codePage);
        change = work(document, text, progress);
      },
      [] {
        if (tessaline::Application != nullptr) tessaline::Application->Wake();
      });
  job_ = &job;
  cancelling_ = false;
  progressText_ = ProgressText(0);
  ShowStatusText();
  progressTimer_->SetEnabled(true);
  const tessaline::ScopeExit ended([this] {
    job_ = nullptr;
    cancelling_ = false;
    progressTimer_->SetEnabled(false);
    progressText_.clear();
    // A refusal's word ends with the command: what it refused may be tried again now.
    refusalShown_ = false;
    refusalTimer_->SetEnabled(false);
    ShowStatusText();
    if (closeAfterCommand_) {
      closeAfterCommand_ = false;
      tessaline::Application->Queue([] {
        if (Form1 != nullptr) Form1->Close();
      });
    }
  });
  tessaline::Application->RunUntil([&job] { return job.Done(); }, [this] { CancelCommand(); });
  if (!job.Done()) job.Cancel();  // the message loop is quitting
  // Esc counts even when the work had just ended: the user asked for nothing to change.
  const bool cancelled = job.Progress().Cancelled();
  if (job.Finish() == tessaline::BackgroundCommand::Outcome::kCancelled || cancelled) return false;
  mFile->ApplyPrepared(std::move(change));
  return true;
}

bool TForm1::RunMemoCommand(
    const std::function<void(tessaline::Memo& memo, tessaline::JobProgress& progress)>& command) {
  // The selection as the command finds it; the user may move the caret meanwhile.
  const std::size_t anchor = mFile->Anchor();
  const std::size_t caret = mFile->Caret();
  return RunDocumentCommand(
      [&](const tessaline::TextBuffer& document, std::string_view text, tessaline::JobProgress& progress) {
        return tessaline::RunOnDocument(document, text, anchor, caret, command, progress);
      });
}

std::optional<tessaline::LineStarts> TForm1::RestoredTextIndex(std::string_view text) {
  std::optional<tessaline::LineStarts> starts;
  const bool ran =
      RunDocumentCommand([&](const tessaline::TextBuffer&, std::string_view, tessaline::JobProgress& progress) {
        starts.emplace(text);
        progress.SetPerMille(1000);
        return tessaline::PreparedChange();
      });
  if (!ran) return std::nullopt;
  return starts;
}

void TForm1::CancelCommand() {
  if (job_ == nullptr || cancelling_) return;
  job_->Cancel();
  cancelling_ = true;
  progressText_ = Cp("正在取消…");
  ShowStatusText();
}

void TForm1::ShowCommandProgress() {
  if (job_ == nullptr || cancelling_) return;
  progressText_ = ProgressText(job_->Progress().Percent());
  ShowStatusText();
}

bool TForm1::RefuseWhileBusy() {
  if (!DocumentHeld()) return false;
  refusalShown_ = true;
  // Each refusal shows the word for the whole moment again.
  refusalTimer_->SetEnabled(false);
  refusalTimer_->SetEnabled(true);
  ShowStatusText();
  return true;
}

void TForm1::EndRefusal() {
  refusalTimer_->SetEnabled(false);
  refusalShown_ = false;
  ShowStatusText();
}

void TForm1::ShowStatusText() {
  const std::string text = refusalShown_              ? Cp("命令进行中（Esc 取消）")
                           : !progressText_.empty() ? progressText_
                                                    : caretText_;
  if (Label8->Caption() != text) Label8->SetCaption(text);
}
