// The dialog objects (through the seam) and the clipboard.
#include "platform/dialogs.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/codepage.h"
#include "platform/qt/qt_internal.h"

namespace tessaline {

void ClipboardSetText(const std::string& text) { ClipboardSetText(text, SystemCodePage()); }

std::string ClipboardText() { return ClipboardText(SystemCodePage()); }

void ClipboardSetText(const std::string& text, int codePage) {
  // Without a clipboard, the text is dropped and the caller is not told. The code page says how
  // the bytes of the text are read.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text, codePage));
}

std::string ClipboardText(int codePage) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // An empty string stands both for no clipboard and for one that holds no text.
  return clipboard != nullptr ? FromQString(clipboard->text(), codePage) : std::string();
}

}  // namespace tessaline
