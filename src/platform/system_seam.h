// The seam through which every modal or system-level thing goes: message
// boxes, the plain message dialog, the default error report, file and font
// dialogs, the shell open, the sleep, the process end and the fallback
// command. main() installs the desktop seam; tests install a recording fake
// that answers with scripted choices. Strings are in the system code page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace tessaline {

class TForm;

struct MessageBoxRequest {
  TForm* owner = nullptr;  // null: a box without owner window (the owner stays usable)
  std::string text;
  std::string caption;
  unsigned flags = MB_OK;  // MB_ICON* | MB_OK, MB_YESNOCANCEL or MB_YESNO | MB_DEFBUTTON1 or MB_DEFBUTTON2
};

struct FileDialogRequest {
  enum class Kind { Open, Save } kind = Kind::Open;
  TForm* owner = nullptr;
  std::string filter;      // "描述|*.txt|..." pairs, as the program writes them
  int filterIndex = 1;     // 1-based
  std::string defaultExt;  // without dot; appended when the typed name has none
  std::string fileName;    // the initial name
  // The folder the dialog opens in; empty, or a folder that is not there:
  // the folder of an initial name that has one, else the home folder.
  std::string initialDir;
};

class SystemSeam {
 public:
  virtual ~SystemSeam() = default;
  // Shows the box modally; answers the button chosen (IDOK, IDYES, IDNO, IDCANCEL).
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // The plain message dialog (one OK button, the program's title).
  virtual void ShowMessage(const std::string& text) = 0;
  // The application's default error report for an error the runtime raised.
  virtual void ShowErrorReport(const std::string& text) = 0;
  // Shows the dialog; true and the chosen name when confirmed. `filterIndex`
  // of the request is updated to the entry chosen.
  virtual bool FileDialog(FileDialogRequest& request, std::string& chosen) = 0;
  // Shows the font dialog on `font`; true and the new font when confirmed.
  virtual bool FontDialog(TFont& font) = 0;
  // Opens an address with the desktop's default handler; false when it could not.
  virtual bool ShellOpen(const std::string& address) = 0;
  // Blocks the window thread.
  virtual void Sleep(unsigned milliseconds) = 0;
  // Ends the own process at once with the exit code; returns only on failure (false).
  virtual bool TerminateProcess(int exitCode) = 0;
  // Starts a command without a shell; the outcome is not awaited.
  virtual void StartCommand(const std::vector<std::string>& argv) = 0;
};

// The installed seam (the desktop seam until another is installed).
SystemSeam& Seam();
// Installs `seam`; returns the one it replaces.
std::unique_ptr<SystemSeam> InstallSeam(std::unique_ptr<SystemSeam> seam);
// The real one: Qt dialogs and message boxes, QDesktopServices, _exit, posix_spawn.
std::unique_ptr<SystemSeam> MakeDesktopSeam();

// Message box through the seam (MessageBoxA with an owner, or none).
int MessageBox(TForm* owner, const std::string& text, const std::string& caption, unsigned flags);
void ShowMessage(const std::string& text);

// Ends the own process at once with the exit code through the seam; when
// that fails, has the system end it ("kill -9" with the own process id,
// started without a shell). Returns when both failed.
void TerminateOwnProcess(int exitCode);

}  // namespace tessaline
