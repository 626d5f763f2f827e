// The file and font dialogs, as objects whose Execute goes through the seam.
#pragma once

#include <string>

#include "platform/system_seam.h"
#include "platform/types.h"

namespace tessaline {

class TOpenDialog : public TObject {
 public:
  explicit TOpenDialog(TForm* owner) : owner_(owner) {}
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;
  std::string FileName;
  // The folder the dialog opens in (FileDialogRequest::initialDir).
  std::string InitialDir;
  bool Execute();

 protected:
  FileDialogRequest::Kind kind_ = FileDialogRequest::Kind::Open;
  TForm* owner_;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TForm* owner) : TOpenDialog(owner) { kind_ = FileDialogRequest::Kind::Save; }
};

class TFontDialog : public TObject {
 public:
  TFont Font;
  bool Execute();
};

// The clipboard, plain text in the system code page, or in the code page
// given (a document's); what the code page cannot hold arrives as '?'.
void ClipboardSetText(const std::string& text);
std::string ClipboardText();
void ClipboardSetText(const std::string& text, int codePage);
std::string ClipboardText(int codePage);

}  // namespace tessaline
