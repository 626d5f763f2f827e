// Placeholder handlers, replaced by the real ones.
#include "app/file1.h"

void TForm1::QiPaoShowMessage(tessaline::TControl* anchor, const std::string& text, const std::string& title, std::int32_t icon, std::uint32_t duration, std::int32_t horizontalOffset, std::int32_t verticalOffset) {}
void TForm1::ComboBox1DropDown(tessaline::TObject* Sender) {}
void TForm1::Timer2Timer(tessaline::TObject* Sender) {}
void TForm1::Label14MouseMove(tessaline::TObject* Sender, tessaline::TShiftState Shift, int X, int Y) {}
void TForm1::Label14MouseLeave(tessaline::TObject* Sender) {}
void TForm1::Label14DblClick(tessaline::TObject* Sender) {}
