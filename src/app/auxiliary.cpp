// The program entry: the application object, the main window, the message loop.
#include <csignal>

#include "app/file1.h"
#include "core/StringFunctions.h"
#include "core/codepage.h"
#include "platform/application.h"
#include "platform/system_seam.h"

int main(int argc, char** argv) {
  // A write past a file-size limit must fail as an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  tessaline::SetSystemCodePage(tessaline::CodePageFromEnvironment());
  tessaline::TApplication application(argc, argv);
  tessaline::InstallSeam(tessaline::MakeDesktopSeam());
  application.Initialize();
  application.CreateForm(Form1);
  Form1->OpenCommandLineFile(application.CommandLineArguments());
  application.Run();
  delete Form1;
  Form1 = nullptr;
  return 0;
}
