// Placeholder handlers, replaced by the real ones.
#include "app/file1.h"

TForm1* Form1 = nullptr;
std::int32_t MaxColumn = 0;

TForm1::TForm1() {}
TForm1::~TForm1() { for (auto* o : owned_) delete o; }
TForm1::DocumentHold::DocumentHold(TForm1& form) : form_(form) { ++form_.holdDepth_; }
TForm1::DocumentHold::~DocumentHold() { --form_.holdDepth_; }
void TForm1::FormCreate(tessaline::TObject* Sender) {}
void TForm1::FormCloseQuery(tessaline::TObject* Sender, bool& CanClose) {}
void TForm1::FormClose(tessaline::TObject* Sender, tessaline::TCloseAction& Action) {}
void TForm1::btnCloseClick(tessaline::TObject* Sender) {}
void TForm1::KillSelf() {}
