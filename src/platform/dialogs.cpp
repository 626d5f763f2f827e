// The dialog objects (through the seam) and the clipboard.
#include "platform/dialogs.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt_internal.h"

namespace tessaline {

// Open and save dialogs pack their fields into one request for the seam and take the answer back
// only when it reports success, so a false return leaves FileName and FilterIndex as they were;
// the clipboard functions convert to and from QString.
bool TOpenDialog::Execute() {
  FileDialogRequest request;
  // TSaveDialog runs this same code; only the kind_ its constructor sets differs.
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
  // Read back from the request itself, while the name arrives in chosen.
  FilterIndex = request.filterIndex;
  return true;
}

bool TFontDialog::Execute() { return Seam().FontDialog(Font); }

void ClipboardSetText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
}

std::string ClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // A null clipboard and one without text both give an empty string.
  return clipboard != nullptr ? FromQString(clipboard->text()) : std::string();
}

}  // namespace tessaline
