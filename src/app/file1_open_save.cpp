// Placeholder handlers, replaced by the real ones.
#include "app/file1.h"

void TForm1::ButtonopentxtClick(tessaline::TObject* Sender) {}
void TForm1::fileNameDblClick(tessaline::TObject* Sender) {}
void TForm1::btnOpenClick(tessaline::TObject* Sender) {}
void TForm1::WMDropFiles(tessaline::TDropFiles& drop) {}
void TForm1::btnOKClick(tessaline::TObject* Sender) {}
void TForm1::N12Click(tessaline::TObject* Sender) {}
