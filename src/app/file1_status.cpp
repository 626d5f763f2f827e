// The live status row: line count, maximum column, caret position, and the
// column list of ComboBox1, refreshed by Timer1 once a second.
#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file1.h"
#include "app/status_row_layout.h"
#include "core/codepage.h"
#include "core/program_text.h"
#include "core/rtl.h"
#include "core/scope_exit.h"
#include "platform/system_seam.h"

namespace {

using tessaline::Cp;

// The caret's column as the status row counts it: in bytes of the 8-bit form
// of the line before the caret (codepage.h), so that the same document shows
// the same column on every desktop, in GBK or in UTF-8. The memo's own
// column counts the bytes of its code page, which are that form in GBK and
// in raw bytes.
int CaretColumnOfEightBitForm(const tessaline::TMemo& memo) {
  const int codePage = memo.CodePage();
  const int column = memo.CaretColumn();
  if (codePage != tessaline::kCodePageUtf8) return column;
  const std::size_t caret = memo.Caret();
  const std::string before = memo.Buffer().Substr(caret - static_cast<std::size_t>(column), static_cast<std::size_t>(column));
  return static_cast<int>(tessaline::EightBitLength(before, codePage));
}

// The bytes one step of the first count of the widths counts: a few
// milliseconds' work. A document of up to this much is counted within the tick.
constexpr std::size_t kWidthCountStep = std::size_t{4} << 20;

}  // namespace

void TForm1::Timer1Timer(tessaline::TObject* /*Sender*/) {
  // Refreshes never nest: a tick that arrives while one runs (or while its
  // first count of the widths goes on in steps) does nothing.
  if (refreshing_) return;

  // A blank document (nothing but bytes of code 0..32) leaves the row, MaxColumn
  // and the column list as the last refresh left them.
  if (mFile->IsBlank()) return;

  Label5->SetCaption(tessaline::IntToStr(mFile->LineCount()));

  // The widest line, from the widths the memo keeps: it counts the whole
  // text once, in one pass without converting any line, and after that only
  // the lines each edit touched, so no tick copies or scans the document.
  // The first count goes in steps of a few megabytes: a long document's
  // goes on between the window's events (CountWidthsTick), the progress
  // showing where the caret's position does, and this refresh ends with it.
  refreshing_ = true;
  bool counted = false;
  try {
    counted = mFile->CountWidthsStep(kWidthCountStep);
  } catch (...) {
    EndWidthCount();
    throw;
  }
  if (!counted) {
    ShowWidthCountProgress();
    widthCountTimer_->SetEnabled(true);
    return;
  }
  FinishRefresh();
}

void TForm1::CountWidthsTick() {
  // Steps for about 8 ms at a time, so that the window's events wait no longer.
  const auto start = std::chrono::steady_clock::now();
  bool counted = false;
  try {
    do {
      counted = mFile->CountWidthsStep(kWidthCountStep);
    } while (!counted && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(8));
  } catch (...) {
    EndWidthCount();
    throw;
  }
  if (!counted) {
    ShowWidthCountProgress();
    return;
  }
  // The document may have become blank meanwhile: the refresh then leaves the row.
  if (mFile->IsBlank()) {
    EndWidthCount();
    return;
  }
  widthCountTimer_->SetEnabled(false);
  FinishRefresh();
}

void TForm1::EndWidthCount() {
  widthCountTimer_->SetEnabled(false);
  refreshing_ = false;
  if (!CommandRunning()) progressText_.clear();
  ShowStatusText();
}

void TForm1::ShowWidthCountProgress() {
  // A command's own progress comes first.
  if (CommandRunning()) return;
  const std::size_t length = mFile->Buffer().Length();
  const std::size_t percent = std::min<std::size_t>(99, mFile->WidthsCountedBytes() / (length / 100 + 1));
  progressText_ = Cp("正在统计列数… ") + tessaline::IntToStr(static_cast<int>(percent)) + "%";
  ShowStatusText();
}

void TForm1::FinishRefresh() {
  const tessaline::ScopeExit refreshEnds([this] { refreshing_ = false; });
  if (!CommandRunning()) progressText_.clear();

  // A non-blank document has a line, so the maximum always exists.
  MaxColumn = mFile->MaxLineWidth() + 1;
  Label7->SetCaption(tessaline::IntToStr(MaxColumn));

  caretText_ = Cp("[当前列：") + tessaline::IntToStr(CaretColumnOfEightBitForm(*mFile) + 1) + Cp("    当前行：") +
               tessaline::IntToStr(mFile->CaretLine() + 1) + "]";
  ShowStatusText();
  LayOutStatusRow();

  // The column list is rebuilt only while the box's text is blank, so that a
  // column the user picked or typed stays as it is.
  if (tessaline::Trim(ComboBox1->Text()).empty()) {
    // An empty item, then 1 to MaxColumn. The list makes its items as they
    // are shown: a single 20 MB line gives some 20 million of them.
    ComboBox1->Clear();
    ComboBox1->SetNumberedItems(MaxColumn);
  }
}

void TForm1::LayOutStatusRow() {
  // Each label moves right by as much as the one before it moved, and
  // further when the text before it would still reach past its place: then
  // it stands a blank's width after that text. A number wider than its box
  // so pushes everything to its right, readable, and within the designed
  // widths nothing moves.
  const std::array<tessaline::TLabel*, 5> row{Label4, Label5, Label6, Label7, Label8};
  int shift = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) {
      const int previousEnd = row[i - 1]->Left() + row[i - 1]->Width();
      if (previousEnd > status_row::kLeft[i] + shift) {
        shift = previousEnd + status_row::kGapAfterAPush - status_row::kLeft[i];
      }
    }
    const int left = status_row::kLeft[i] + shift;
    if (row[i]->Left() != left) row[i]->SetBounds(left, status_row::kTop, row[i]->Width(), row[i]->Height());
  }
}

std::int32_t TForm1::MultMax(std::vector<std::int32_t> values) {
  if (values.empty()) {
    tessaline::ShowMessage(Cp("MultMax:不能计算给定参数的最大值！"));
    return 0;
  }
  std::int32_t maximum = values.front();
  for (std::int32_t value : values) {
    if (value > maximum) maximum = value;
  }
  return maximum;
}

void TForm1::mFileChange(tessaline::TObject* /*Sender*/) {
  modified_ = true;
  RecoveryDocumentChanged();
  if (!Timer1->Enabled()) Timer1->SetEnabled(true);
}
