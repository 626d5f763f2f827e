// The dialog objects (through the seam) and the clipboard.
#include "platform/dialogs.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/qt_internal.h"

namespace tessaline {

void ClipboardSetText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
}

std::string ClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr ? FromQString(clipboard->text()) : std::string();
}

}  // namespace tessaline
