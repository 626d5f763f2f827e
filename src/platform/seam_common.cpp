// What both platforms share of the system seam and the things that speak
// through it: the seam's installation, the message box calls, the dialog
// objects, and the guard around every event handler. No window system here:
// the desktop seam itself (MakeDesktopSeam) is each platform's own.
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/system_seam.h"

namespace tessaline {

namespace {

std::unique_ptr<SystemSeam>& InstalledSeam() {
  static std::unique_ptr<SystemSeam> seam;
  return seam;
}

}  // namespace

SystemSeam& Seam() {
  auto& seam = InstalledSeam();
  if (seam == nullptr) seam = MakeDesktopSeam();
  return *seam;
}

std::unique_ptr<SystemSeam> InstallSeam(std::unique_ptr<SystemSeam> seam) {
  auto& installed = InstalledSeam();
  std::unique_ptr<SystemSeam> previous = std::move(installed);
  installed = std::move(seam);
  return previous;
}

int MessageBox(TForm* owner, const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = text;
  request.caption = caption;
  request.flags = flags;
  return Seam().MessageBox(request);
}

void ShowMessage(const std::string& text) { Seam().ShowMessage(text); }

bool TOpenDialog::Execute() {
  FileDialogRequest request;
  request.kind = kind_;
  request.owner = owner_;
  request.filter = Filter;
  request.filterIndex = FilterIndex;
  request.defaultExt = DefaultExt;
  request.fileName = FileName;
  request.initialDir = InitialDir;
  std::string chosen;
  if (!Seam().FileDialog(request, chosen)) return false;
  FileName = chosen;
  FilterIndex = request.filterIndex;
  return true;
}

bool TFontDialog::Execute() { return Seam().FontDialog(Font); }

bool RunGuarded(const std::function<void()>& handler) {
  try {
    if (handler) handler();
    return true;
  } catch (const std::exception& e) {
    try {
      if (Application != nullptr) {
        Application->ShowException(e);
      } else {
        Seam().ShowErrorReport(e.what());
      }
    } catch (...) {
      // The report itself failed: nothing more can be shown.
    }
  } catch (...) {
    try {
      Seam().ShowErrorReport("Unknown error");
    } catch (...) {
    }
  }
  return false;
}

void RunHandler(const std::function<void()>& handler) { RunGuarded(handler); }

}  // namespace tessaline
