// The column insertion: bt_addClick reads the content, the column list and
// the mode, checks them, and rewrites every line of the document.
//
// The two passes (columns, then mode) run over the document's text in memory
// (core/column_insert.h) while the document is held, letting the window's
// events through once per line in each pass; the result goes back into the
// memo as one outright change. So the memo is never left half rewritten: a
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

  // Busy: every way out of here (a refusal, a conversion error, the end)
  // enables both again. Disabling the button that has the focus hands the
  // focus on to the next control; the command moves no focus of its own
  // unless it says so, so that button gets it back.
  TControl* const focusedButton = bt_add->Focused() ? static_cast<TControl*>(bt_add)
                                  : btnOK->Focused() ? static_cast<TControl*>(btnOK)
                                                     : nullptr;
  bool focusMoved = false;
  bt_add->SetEnabled(false);
  btnOK->SetEnabled(false);
  const ScopeExit endBusy([this, focusedButton, &focusMoved] {
    bt_add->SetEnabled(true);
    btnOK->SetEnabled(true);
    if (focusedButton != nullptr && !focusMoved) focusedButton->SetFocus();
  });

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
      focusMoved = true;
      ComboBox1->SetFocus();
      return;
    }
    request.columns = ColumnSet(std::move(check.values));
  }

  ColumnInsertResult result;
  {
    const DocumentHold hold(*this);
    mFile->SetDoubleBuffered(true);
    const ScopeExit paintingOff([this] { mFile->SetDoubleBuffered(false); });
    std::string text = mFile->Text();
    result = InsertColumns(text, request, [] { Application->ProcessMessages(); });
    if (!result.overflow && result.text != text) {
      std::string().swap(text);  // the old text is not needed while the memo takes the new one
      mFile->SetText(result.text);
    }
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
  bt_add->SetEnabled(true);
  btnOK->SetEnabled(true);
  if (result.overflow) {
    focusMoved = true;
    Edit1->SetFocus();
  }
}
