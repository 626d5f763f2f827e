// The column insertion: bt_addClick reads the content, the column list and
// the mode, checks them, and rewrites every line of the document.
//
// Once the inputs are read, the document is held for the whole command. The
// two passes (columns, then mode) run over the memo's bytes in place
// (core/column_insert.h) off the window's thread, with the progress shown and
// Esc to cancel (RunDocumentCommand, file1_long_commands.cpp); the result
// goes back into the memo as one outright change, the new text taken as the
// memo's buffer as it is. So the memo is never left half rewritten: a
// padding mode that finds a line overflowing, and a cancelled command, leave
// the document exactly as it was before the command, and no edit can slip
// in between two lines.
#include "app/file1.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/codepage.h"
#include "core/column_insert.h"
#include "core/command_on_document.h"
#include "core/document_commands.h"
#include "core/input_limits.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/scope_exit.h"
#include "platform/system_seam.h"

namespace {

using tessaline::Cp;

constexpr unsigned kWarningBox = tessaline::MB_OK | tessaline::MB_ICONWARNING;

// The insertion's busy state, from the check of the column list to every way
// out (a refusal, a conversion error, the end): the document is held and both
// buttons are disabled. At the end both are enabled again and the focus goes
// to the control the command named, else back to the button that had it
// (disabling a focused button hands the focus on to the next control).
class InsertionRun {
 public:
  explicit InsertionRun(TForm1& form)
      : form_(form),
        hold_(form),
        focusAtEnd_(form.bt_add->Focused() ? static_cast<tessaline::TControl*>(form.bt_add)
                    : form.btnOK->Focused() ? static_cast<tessaline::TControl*>(form.btnOK)
                                            : nullptr) {
    form_.bt_add->SetEnabled(false);
    form_.btnOK->SetEnabled(false);
  }
  ~InsertionRun() {
    form_.bt_add->SetEnabled(true);
    form_.btnOK->SetEnabled(true);
    if (focusAtEnd_ != nullptr) focusAtEnd_->SetFocus();
  }
  InsertionRun(const InsertionRun&) = delete;
  InsertionRun& operator=(const InsertionRun&) = delete;

  void FocusAtEnd(tessaline::TControl* control) { focusAtEnd_ = control; }

 private:
  TForm1& form_;
  const TForm1::DocumentHold hold_;
  tessaline::TControl* focusAtEnd_;
};

}  // namespace

void TForm1::bt_addClick(tessaline::TObject* /*Sender*/) {
  using namespace tessaline;
  if (RefuseWhileBusy()) return;

  // The inputs, read once.
  const std::string content = Edit1->Text();
  const std::string columnList = ComboBox1->Text();
  const std::string modeText = ComboBox2->Text();
  switch (CheckColumnInsertInputs(content, columnList, modeText)) {
    case ColumnInsertRefusal::kEmptyContent:
      MessageBox(this, ColumnInsertRefusalText(ColumnInsertRefusal::kEmptyContent), Cp("注意"), kWarningBox);
      Edit1->SetFocus();
      return;
    case ColumnInsertRefusal::kNoPlace:
      MessageBox(this, ColumnInsertRefusalText(ColumnInsertRefusal::kNoPlace), Cp("注意"), kWarningBox);
      ComboBox1->SetFocus();
      return;
    default: break;
  }
  // The status refresh may run between two lines and recompute MaxColumn;
  // the command keeps the bound it started with, for the check and the padding.
  const std::int32_t maxColumn = MaxColumn;

  InsertionRun run(*this);
  const auto working = WorkInDocument();

  // The content enters the document in its code page, as typed text does
  // (what the code page cannot hold as '?'); the column list and the mode
  // are the window's. An item that is not an integer raises the runtime's conversion error
  // here, before anything is written; the default error report shows it.
  const ColumnInsertPlan plan = PlanColumnInsert(tessaline::DesktopToWorking(content), columnList, modeText, maxColumn);
  if (plan.refusal == ColumnInsertRefusal::kColumnTooLarge) {
    MessageBox(this, ColumnInsertRefusalText(plan.refusal, tessaline::QuoteForMessage(plan.tooLargeItem)), Cp("警告"), kWarningBox);
    run.FocusAtEnd(ComboBox1);
    return;
  }
  const ColumnInsertRequest& request = plan.request;

  ColumnInsertResult result;
  {
    mFile->SetDoubleBuffered(true);
    const ScopeExit paintingOff([this] { mFile->SetDoubleBuffered(false); });
    // The memo's bytes read in place on the worker; the new text becomes
    // the memo's buffer without a copy, and an equal one changes nothing.
    const bool ran = RunDocumentCommand(
        [&](const TextBuffer& document, std::string_view text, tessaline::JobProgress& progress) {
          result = InsertColumns(text, request, progress.Callback(0, 900));
          if (result.overflow) return PreparedChange();
          return PrepareWholeText(document, std::move(result.text), false);
        });
    // Cancelled: the document and the inputs stay as they were.
    if (!ran) return;
  }

  if (result.overflow) {
    MessageBox(this, PadOverflowText(InsertModeFromText(request.modeText)), Cp("注意"), kWarningBox);
  }

  // The final reset; the focus stays where it was, but after an overflow it
  // goes to the content box.
  Edit1->SetText("");
  ComboBox1->SetText("");
  ComboBox2->SetItemIndex(-1);
  if (result.overflow) run.FocusAtEnd(Edit1);
}
