// The balloon tip of the column box (QiPaoShowMessage, ComboBox1DropDown) and
// the signature labels (Timer2Timer and the link behaviour of Label14).
#include <memory>
#include <string>
#include <string_view>

#include "app/balloon_point.h"
#include "app/file1.h"
#include "app/settings.h"
#include "core/codepage.h"
#include "core/program_text.h"
#include "core/random.h"
#include "platform/balloon.h"
#include "platform/system_seam.h"

namespace {

using tessaline::Cp;

// A label's font with another colour; its style and face stay.
void SetFontColor(tessaline::TLabel* label, tessaline::TColor color) {
  tessaline::TFont font = label->Font();
  font.Color = color;
  label->SetFont(font);
}

}  // namespace

// ---- the balloon tip ----

// Shows one balloon pointing at `anchor` for `duration` milliseconds and
// returns when it has gone. The window thread sleeps meanwhile: nothing
// repaints, answers input or ticks until the balloon is destroyed.
void TForm1::QiPaoShowMessage(tessaline::TControl* anchor, const std::string& text, const std::string& title,
                              std::int32_t icon, std::uint32_t duration, std::int32_t horizontalOffset,
                              std::int32_t verticalOffset) {
  std::unique_ptr<tessaline::TBalloonTip> tip = tessaline::TBalloonTip::Create();
  if (tip == nullptr) return;  // nothing shown, nothing to wait for
  tip->MakeTopmost();

  // One record for the tool, given unchanged to the add and the activation.
  tessaline::TToolInfo tool;
  tool.cbSize = tessaline::kToolInfoSize;
  tool.uFlags = tessaline::TTF_IDISHWND | tessaline::TTF_TRACK;
  tool.hinst = tessaline::HInstance();
  tool.lpszText = text;
  tip->AddTool(tool);

  tip->SetTitle(tessaline::ClampBalloonIcon(icon), title);
  const tessaline::TRect rect = anchor != nullptr ? anchor->ScreenRect() : tessaline::TRect{};
  tip->TrackPosition(tessaline::BalloonPoint(rect, horizontalOffset, verticalOffset));
  tip->TrackActivate(true, tool);
  tessaline::Seam().Sleep(duration);
  // tip's destruction removes the balloon.
}

void TForm1::ComboBox1DropDown(tessaline::TObject* /*Sender*/) {
  // The status refresh stays off until the document changes or a file is opened.
  if (Timer1->Enabled()) Timer1->SetEnabled(false);
  QiPaoShowMessage(ComboBox1, Cp("注意：如输入多选列，请用英文逗号分割。（例：1,2,3,4,5,6,7,8）"), Cp("温馨提示"),
                   1, 1000, ComboBox1->Left(), ComboBox1->Top() - 150);
}

// ---- the signature labels ----

void TForm1::Timer2Timer(tessaline::TObject* /*Sender*/) {
  // Nine draws: red, green, blue of Label14, then Label15, then Label16.
  // Each channel is 0..254, so no label ever turns pure white.
  for (tessaline::TLabel* label : {Label14, Label15, Label16}) {
    const int red = tessaline::Random(255);
    const int green = tessaline::Random(255);
    const int blue = tessaline::Random(255);
    SetFontColor(label, tessaline::RGB(red, green, blue));
  }
}

void TForm1::Label14MouseMove(tessaline::TObject* /*Sender*/, tessaline::TShiftState /*Shift*/, int /*X*/,
                              int /*Y*/) {
  tessaline::TFont font = Label14->Font();
  font.Style = tessaline::fsBold | tessaline::fsUnderline;  // the whole style
  font.Color = tessaline::clBlue;
  Label14->SetFont(font);
  Label14->SetCursor(tessaline::TCursor::crHandPoint);
}

void TForm1::Label14MouseLeave(tessaline::TObject* /*Sender*/) {
  tessaline::TFont font = Label14->Font();
  font.Style &= ~static_cast<tessaline::TFontStyles>(tessaline::fsBold);
  font.Style &= ~static_cast<tessaline::TFontStyles>(tessaline::fsUnderline);
  font.Color = tessaline::clBlack;
  Label14->SetFont(font);
  Label14->SetCursor(tessaline::TCursor::crDefault);
}

void TForm1::Label14DblClick(tessaline::TObject* /*Sender*/) {
  // Whether the address could be opened is not examined: nothing is reported.
  (void)tessaline::Seam().ShellOpen(tessaline::kMakerHomePage);
}
