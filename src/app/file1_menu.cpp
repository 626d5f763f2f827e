// Placeholder handlers, replaced by the real ones.
#include "app/file1.h"

void TForm1::CreatePopupMenu() {}
void TForm1::mFileMouseDown(tessaline::TObject* Sender, tessaline::TMouseButton Button, tessaline::TShiftState Shift, int X, int Y) {}
void TForm1::mFileDblClick(tessaline::TObject* Sender) {}
void TForm1::Button1Click(tessaline::TObject* Sender) {}
void TForm1::N6Click(tessaline::TObject* Sender) {}
void TForm1::N1Click(tessaline::TObject* Sender) {}
void TForm1::N2Click(tessaline::TObject* Sender) {}
void TForm1::N3Click(tessaline::TObject* Sender) {}
void TForm1::N7Click(tessaline::TObject* Sender) {}
void TForm1::N4Click(tessaline::TObject* Sender) {}
void TForm1::N5Click(tessaline::TObject* Sender) {}
void TForm1::N11Click(tessaline::TObject* Sender) {}
void TForm1::N10Click(tessaline::TObject* Sender) {}
void TForm1::N9Click(tessaline::TObject* Sender) {}
void TForm1::N14Click(tessaline::TObject* Sender) {}
void TForm1::F1Click(tessaline::TObject* Sender) {}
void TForm1::N15Click(tessaline::TObject* Sender) {}
void TForm1::H1Click(tessaline::TObject* Sender) {}
void TForm1::N13Click(tessaline::TObject* Sender) {}
void TForm1::N21Click(tessaline::TObject* Sender) {}
void TForm1::N22Click(tessaline::TObject* Sender) {}
void TForm1::N23Click(tessaline::TObject* Sender) {}
void TForm1::N24Click(tessaline::TObject* Sender) {}
void TForm1::N25Click(tessaline::TObject* Sender) {}
void TForm1::N16Click(tessaline::TObject* Sender) {}
void TForm1::J1Click(tessaline::TObject* Sender) {}
void TForm1::N17Click(tessaline::TObject* Sender) {}
void TForm1::N18Click(tessaline::TObject* Sender) {}
void TForm1::N19Click(tessaline::TObject* Sender) {}
void TForm1::N20Click(tessaline::TObject* Sender) {}
void TForm1::N8Click(tessaline::TObject* Sender) {}
