// Placeholder handlers, replaced by the real ones.
#include "app/file1.h"

void TForm1::bt_addClick(tessaline::TObject* Sender) {}
