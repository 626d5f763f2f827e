// Hot exit: unsaved edits outlive a kill, a crash, a logout and a power cut.
//
// While the document has unsaved edits, a copy of it is kept in the
// recovery store (core/recovery_store.h), this window's own record. It is
// taken a short idle time after the last change, in slices between the
// window's events (core/recovery_schedule.h), and written whole or not at all
// by a worker thread (core/recovery_writer.h): typing never waits for it,
// whatever the document's size. A signal or the session's end
// (platform/session_end.h) writes it at once. A save, a load, the document
// becoming blank, and a close the user allowed remove it; anything else
// leaves it, and the next start offers it back.
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "app/file1.h"
#include "core/codepage.h"
#include "core/input_limits.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "platform/system_seam.h"

using tessaline::Cp;
using tessaline::RecoverySchedule;

// ---- following the document ----

void TForm1::MarkDocumentUnchanged() {
  modified_ = false;
  changesKept_ = changes_;
  SetRecoveryTimer(recoverySchedule_.Unchanged());
  if (recoveryWriter_ != nullptr) recoveryWriter_->Discard();
}

void TForm1::RecoveryDocumentChanged() {
  ++changes_;
  SetRecoveryTimer(recoverySchedule_.Changed());
}

void TForm1::SetRecoveryTimer(RecoverySchedule::Timer timer) {
  switch (timer) {
    case RecoverySchedule::Timer::kStop:
      RecoveryTimer->SetEnabled(false);
      break;
    case RecoverySchedule::Timer::kIdle:
      // Restarted: the idle time counts from this change.
      RecoveryTimer->SetEnabled(false);
      RecoveryTimer->SetInterval(RecoverySchedule::kIdleMilliseconds);
      RecoveryTimer->SetEnabled(true);
      break;
    case RecoverySchedule::Timer::kSlice:
      RecoveryTimer->SetInterval(RecoverySchedule::kSliceMilliseconds);
      RecoveryTimer->SetEnabled(true);
      break;
  }
}

void TForm1::RecoveryTimerTimer(tessaline::TObject* /*Sender*/) {
  // Blankness is judged when a copy begins; the slices after it see the same text.
  if (!modified_ || (!recoverySchedule_.Copying() && mFile->IsBlank())) {
    // Nothing to keep (and a blank document nothing a save would take).
    SetRecoveryTimer(recoverySchedule_.Unchanged());
    if (modified_ && recoveryWriter_ != nullptr) recoveryWriter_->Discard();
    changesKept_ = changes_;
    return;
  }
  if (changesKept_ == changes_ && !recoverySchedule_.Copying()) {
    SetRecoveryTimer(RecoverySchedule::Timer::kStop);  // this state's copy is written already
    return;
  }
  tessaline::RecoveryWriter* writer = RecoveryWrites();
  if (writer == nullptr) {
    SetRecoveryTimer(recoverySchedule_.Unchanged());
    return;
  }
  std::optional<tessaline::TextPieces> copy;
  const RecoverySchedule::Timer next = recoverySchedule_.Tick(mFile->Buffer(), copy);
  if (copy) {
    changesKept_ = changes_;
    writer->Write(RecoveryInfoNow(), std::move(*copy));
  }
  SetRecoveryTimer(next);
}

tessaline::RecoveryInfo TForm1::RecoveryInfoNow() const {
  tessaline::RecoveryInfo info;
  info.kind = tessaline::RecoveryKind::kUnsavedEdits;
  info.documentPath = tessaline::Trim(fileDir->Text());
  info.format = documentFormat_;
  info.codePage = tessaline::SystemCodePage();
  info.savedAt = static_cast<std::int64_t>(std::time(nullptr));
  return info;
}

tessaline::RecoveryWriter* TForm1::RecoveryWrites() {
  if (recoveryWriter_ != nullptr) return recoveryWriter_.get();
  if (recoveryUnavailable_) return nullptr;
  auto store = std::make_unique<tessaline::RecoveryStore>(tessaline::DefaultRecoveryFolder());
  if (!store->Open()) {
    // No private place for copies (no cache folder, or one that is a link
    // or another user's): the program works on without them.
    recoveryUnavailable_ = true;
    return nullptr;
  }
  recoveryStore_ = std::move(store);
  recoveryWriter_ = std::make_unique<tessaline::RecoveryWriter>(*recoveryStore_);
  return recoveryWriter_.get();
}

void TForm1::FinishRecoveryWrites() {
  if (recoveryWriter_ != nullptr) recoveryWriter_->Wait();
}

// ---- the end from outside ----

void TForm1::KeepUnsavedEdits() {
  if (!modified_ || mFile->IsBlank()) {
    FinishRecoveryWrites();
    return;
  }
  tessaline::RecoveryWriter* writer = RecoveryWrites();
  if (writer == nullptr) return;
  if (changesKept_ != changes_ || recoverySchedule_.Copying()) {
    // No time for slices: the whole text now.
    SetRecoveryTimer(recoverySchedule_.Unchanged());
    changesKept_ = changes_;
    writer->Write(RecoveryInfoNow(), RecoverySchedule::CopyNow(mFile->Buffer()));
  }
  writer->Wait();
}

// ---- the offer at start ----

void TForm1::OfferRecovery() {
  if (modified_ && !mFile->IsBlank()) return;  // never over this window's own edits
  if (RecoveryWrites() == nullptr) return;
  FinishRecoveryWrites();
  for (const tessaline::RecoveryRecord& record : recoveryStore_->EndedRecords()) {
    // A copy in another code page waits for a start in its own; one that
    // cannot be read whole is never offered as if it were.
    if (record.info.codePage != tessaline::SystemCodePage()) continue;
    std::string text;
    if (!recoveryStore_->ReadText(record, text)) continue;
    std::string question = Cp("发现未保存的内容，是否恢复？");
    if (!record.info.documentPath.empty()) {
      question += '\n';
      question += tessaline::QuoteForMessage(record.info.documentPath);
    }
    const int answer = tessaline::MessageBox(this, question, "Tessalinev8.0",
                                             tessaline::MB_YESNO | tessaline::MB_ICONQUESTION |
                                                 tessaline::MB_DEFBUTTON1);
    if (answer == tessaline::IDYES) {
      ShowRecoveredDocument(record.info.documentPath, record.info.format, text);
      // The copy becomes this window's own, after the removal the new
      // document's load asked for; until the next change it is the current one.
      FinishRecoveryWrites();
      if (recoveryStore_->Adopt(record)) {
        changesKept_ = changes_;
        SetRecoveryTimer(recoverySchedule_.Unchanged());
      }
      return;  // one document to a window: the other copies wait for the next start
    }
    if (answer == tessaline::IDNO) recoveryStore_->Discard(record);
  }
}
