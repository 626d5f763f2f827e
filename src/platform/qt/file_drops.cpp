/*
 * Turns files dragged onto a window into a call of the form's WMDropFiles. Drags reach it by two
 * ways: the window's own handlers call Drag and Drop, and a filter on the whole application
 * catches those over the widgets inside the window before they see them. Both ways ask
 * LocalFileNames whether the drag holds files, and SetAccept opens or shuts both together.
 */
#include "platform/qt/file_drops.h"

#include <QApplication>
#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <memory>
#include <utility>

#include "platform/application.h"
#include "platform/controls.h"

namespace tessaline {

// The dropped files as the file system names them, byte for byte: the raw
// percent-encoded "file:" addresses of the drop, decoded without going
// through a text encoding, so that no name is altered or cut.
std::vector<std::string> LocalFileNames(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  const QByteArray list = data->data(QStringLiteral("text/uri-list"));
  for (const QByteArray& rawLine : list.split('\n')) {
    // Trimming takes off the carriage return that ends each line of a URI list; lines starting
    // with # are comments there.
    QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (!line.toLower().startsWith("file:")) continue;
    QByteArray rest = line.mid(5);
    if (rest.startsWith("//")) {
      rest = rest.mid(2);
      qsizetype slash = rest.indexOf('/');
      if (slash < 0) continue;
      QByteArray host = rest.left(slash).toLower();
      if (!host.isEmpty() && host != "localhost") continue;  // another machine's file
      rest = rest.mid(slash);
    }
    // Query or fragment markers are percent-encoded in a file address.
    QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (!path.isEmpty()) names.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
  }
  return names;
}

FileDropTarget::FileDropTarget(QWidget* window) : QObject(window), window_(window) {}

void FileDropTarget::SetAccept(bool accept) {
  window_->setAcceptDrops(accept);
  if (accept) {
    // Installing the same filter twice only moves it to the front, so repeated calls with true do
    // not deliver a drop twice.
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

void FileDropTarget::Drag(QDropEvent* e) const {
  if (!LocalFileNames(e->mimeData()).empty()) {
    e->acceptProposedAction();
  } else {
    e->ignore();
  }
}

void FileDropTarget::Drop(QDropEvent* e) const {
  std::vector<std::string> names = LocalFileNames(e->mimeData());
  if (names.empty() || form == nullptr) return;
  e->acceptProposedAction();
  TForm* target = form;
  // Shared, so that copies of the lambda hold one list of names.
  auto drop = std::make_shared<TDropFiles>(std::move(names));
  RunHandler([target, drop] { target->WMDropFiles(*drop); });
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // The filter sees the events of every window of the application. The window itself is left to
  // its own handlers.
  if (w == nullptr || w == window_ || w->window() != window_ || !window_->acceptDrops()) return false;
  // The enter and move events derive from QDropEvent, so one cast serves all three types.
  auto* drag = static_cast<QDropEvent*>(e);
  if (LocalFileNames(drag->mimeData()).empty()) return false;
  if (type == QEvent::Drop) {
    Drop(drag);
  } else {
    Drag(drag);
  }
  return true;
}

}  // namespace tessaline
