// The column insertion: bt_addClick reads the content, the column list and
// the mode, checks them, and rewrites every line of the document.
//
// Once the inputs are read, the document is held for the whole command. The
// two passes (columns, then mode) run over the memo's bytes in place
// (core/column_insert.h), letting the window's events through every
// megabyte; the result goes back into the memo as one outright change. So the memo is never left half rewritten: a
// padding mode that finds a line overflowing leaves the document exactly as
// it was before the command, and no edit can slip in between two lines.
#include "app/file1.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/codepage.h"
#include "core/column_insert.h"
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

  // The inputs, read once.
  const std::string content = Edit1->Text();
  if (IsBlank(content)) {
    MessageBox(this, Cp("新增加的内容不能为空！"), Cp("注意"), kWarningBox);
    Edit1->SetFocus();
    return;
  }
  const std::string columnList = Trim(ComboBox1->Text());
  const std::string modeText = Trim(ComboBox2->Text());
  if (columnList.empty() && modeText.empty()) {
    MessageBox(this, Cp("新增加内容的位置不能为空！"), Cp("注意"), kWarningBox);
    ComboBox1->SetFocus();
    return;
  }
  // The status refresh may run between two lines and recompute MaxColumn;
  // the command keeps the bound it started with, for the check and the padding.
  const std::int32_t maxColumn = MaxColumn;

  InsertionRun run(*this);

  ColumnInsertRequest request;
  request.content = content;
  request.modeText = modeText;
  request.maxColumn = maxColumn;
  if (!columnList.empty()) {
    // An item that is not an integer raises the runtime's conversion error
    // here, before anything is written; the default error report shows it.
    ColumnListCheck check = CheckColumnList(columnList, maxColumn);
    if (check.tooLarge) {
      MessageBox(this, Cp("注意：所新增内容位置") + check.tooLargeItem + Cp("大于最大列数！"), Cp("警告"),
                 kWarningBox);
      run.FocusAtEnd(ComboBox1);
      return;
    }
    request.columns = ColumnSet(std::move(check.values));
  }

  ColumnInsertResult result;
  {
    mFile->SetDoubleBuffered(true);
    const ScopeExit paintingOff([this] { mFile->SetDoubleBuffered(false); });
    // The memo's bytes read in place; messages run every megabyte.
    mFile->ReadText([&](std::string_view text) {
      result = InsertColumns(text, request, [](std::uint64_t, std::uint64_t) {
        Application->ProcessMessagesIfDue();
        return true;
      });
    });
    // An equal text changes nothing; a new one becomes the memo's buffer.
    if (!result.overflow) mFile->AssignText(std::move(result.text), false);
  }

  if (result.overflow) {
    const bool front = InsertModeFromText(modeText) == InsertMode::kPadFront;
    MessageBox(this,
               front ? Cp("注意：合并前补内容现已超出最大列,不予执行,请检查后重新输入！")
                     : Cp("注意：合并后补内容现已超出最大列,不予执行,请检查后重新输入！"),
               Cp("注意"), kWarningBox);
  }

  // The final reset; the focus stays where it was, but after an overflow it
  // goes to the content box.
  Edit1->SetText("");
  ComboBox1->SetText("");
  ComboBox2->SetItemIndex(-1);
  if (result.overflow) run.FocusAtEnd(Edit1);
}
