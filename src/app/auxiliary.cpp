// The program entry: the application object, the main window, the message loop.
#include "app/file1.h"
#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/system_seam.h"

int main(int argc, char** argv) {
  tessaline::SetSystemCodePage(tessaline::CodePageOfTheSystem());
  tessaline::TApplication application(argc, argv);
  tessaline::InstallSeam(tessaline::MakeDesktopSeam());
  application.Initialize();
  application.CreateForm(Form1);
  // Once the window is up: first the unsaved edits an ended program left,
  // then the file the command line names.
  application.Queue([] {
    if (Form1 != nullptr) Form1->OfferRecovery();
  });
  Form1->OpenCommandLineFile(application.CommandLineArguments());
  application.Run();
  delete Form1;
  Form1 = nullptr;
  return 0;
}
