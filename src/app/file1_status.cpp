// Placeholder handlers, replaced by the real ones.
#include "app/file1.h"

std::int32_t TForm1::MultMax(std::vector<std::int32_t> values) { return values.empty() ? 0 : values[0]; }
void TForm1::Timer1Timer(tessaline::TObject* Sender) {}
void TForm1::mFileChange(tessaline::TObject* Sender) {}
