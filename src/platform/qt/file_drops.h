// Files dropped onto a form's window (Qt side, for form.cpp): the names as
// the file system gives them, and the window-wide drop target.
#pragma once

#include <QObject>

#include <string>
#include <vector>

class QDropEvent;
class QMimeData;
class QWidget;

namespace tessaline {

class TForm;

// The dropped local files, byte for byte (see file_drops.cpp); empty when the
// drag carries none.
std::vector<std::string> LocalFileNames(const QMimeData* data);

// Takes the drags of files over a window and over every widget inside it, as
// with a window registered for dropped files: an edit box or the memo does
// not take them as text. Other drags go their usual way.
class FileDropTarget : public QObject {
 public:
  explicit FileDropTarget(QWidget* window);
  // Where a drop goes (TForm::WMDropFiles); none: nowhere.
  TForm* form = nullptr;

  void SetAccept(bool accept);
  // The window's own drag events.
  void Drag(QDropEvent* e) const;
  void Drop(QDropEvent* e) const;

  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* window_;
};

}  // namespace tessaline
