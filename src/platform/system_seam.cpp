// The seam and the desktop implementation of it.
#include "platform/system_seam.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/controls.h"
#include "platform/qt_internal.h"

// Puts message boxes, dialogs, address opening, sleeping and process control behind one
// replaceable SystemSeam object, and implements that object with Qt and POSIX calls. The object
// sits in a single static slot: Seam() fills it with the desktop version on first use, and
// InstallSeam swaps it. The free functions only forward to whatever the slot holds, so an
// installed fake receives their calls too. Dialog text enters Qt through ToQString, while file
// names pass through QFile's own encoding functions.
extern char** environ;

namespace tessaline {

namespace {

// Returns the slot by reference so that Seam and InstallSeam work on the same pointer; it is null
// until one of them fills it.
std::unique_ptr<SystemSeam>& InstalledSeam() {
  static std::unique_ptr<SystemSeam> seam;
  return seam;
}

QMessageBox::Icon IconOf(unsigned flags) {
  // The mask keeps only the icon bits: MB_ICONWARNING | MB_DEFBUTTON2 is 0x130, which leaves 0x30
  // and gives Warning.
  switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

const QString kProgramTitle = QStringLiteral("Tessaline");

// A box modal to the active window (or to none when none is active).
void ShowModalBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
  // Without this Qt guesses the format, and text containing tags would be rendered instead of
  // shown literally.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// "描述|*.txt;*.sql|..." -> Qt's "描述 (*.txt *.sql)" filters.
QStringList NameFilters(const std::string& filter) {
  QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Steps over pairs and drops a description that has no pattern: "A|*.txt;*.sql|B" gives just "A
  // (*.txt *.sql)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + pattern.trimmed() + QLatin1Char(')');
  }
  return filters;
}

class DesktopSeam : public SystemSeam {
 public:
  int MessageBox(const MessageBoxRequest& request) override {
    QWidget* owner = ClientWidget(request.owner);
    QMessageBox box(IconOf(request.flags), ToQString(request.caption), ToQString(request.text),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    if (owner != nullptr) {
      box.exec();
      return IDOK;
    }
    // Without an owner the box is a window of its own: the other windows stay
    // usable, and the call returns once the box is closed.
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    // Connected before the box is shown, so its closing cannot be missed; the loop also keeps this
    // stack frame, and the box in it, alive until then.
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    box.raise();
    box.activateWindow();
    loop.exec();
    return IDOK;
  }

  void ShowMessage(const std::string& text) override {
    ShowModalBox(QMessageBox::NoIcon, kProgramTitle, ToQString(text));
  }

  void ShowErrorReport(const std::string& text) override {
    ShowModalBox(QMessageBox::Critical, kProgramTitle, ToQString(text));
  }

  // On cancel both the request and `chosen` stay as they were.
  bool FileDialog(FileDialogRequest& request, std::string& chosen) override {
    QFileDialog dialog(ClientWidget(request.owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (request.kind == FileDialogRequest::Kind::Open) {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      // The name need not exist: a missing file fails in the load, with its report.
      dialog.setFileMode(QFileDialog::AnyFile);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // The program replaces the file without asking.
      dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    QStringList filters = NameFilters(request.filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      int index = request.filterIndex;
      // An index outside 1 to the number of filters falls back to the first: 5 with two filters
      // selects filters[0].
      if (index < 1 || index > filters.size()) index = 1;
      dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(ToQString(request.defaultExt));
    if (!request.fileName.empty()) {
      dialog.selectFile(QFile::decodeName(QByteArray(request.fileName.data(),
                                                     static_cast<qsizetype>(request.fileName.size()))));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    QByteArray name = QFile::encodeName(files.front());
    chosen.assign(name.constData(), static_cast<std::size_t>(name.size()));
    if (!filters.isEmpty()) {
      // Found by its text, so of two identical entries the first is reported; when nothing
      // matches, the old index stays.
      qsizetype index = filters.indexOf(dialog.selectedNameFilter());
      if (index >= 0) request.filterIndex = static_cast<int>(index) + 1;
    }
    return true;
  }

  bool FontDialog(TFont& font) override {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, ToQFont(font), QApplication::activeWindow(), QString(),
                                        QFontDialog::DontUseNativeDialog);
    if (!ok) return false;
    // A QFont carries no colour, so the caller's is passed through.
    font = FromQFont(chosen, font.Color);
    return true;
  }

  bool ShellOpen(const std::string& address) override {
    QUrl url = QUrl::fromUserInput(ToQString(address));
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
  }

  void Sleep(unsigned milliseconds) override { QThread::msleep(milliseconds); }

  bool TerminateProcess(int exitCode) override {
    // _exit skips the usual flushing of C streams as well as destructors and exit handlers, so
    // buffered output is written out first.
    std::fflush(nullptr);
    _exit(exitCode);
  }

  void StartCommand(const std::vector<std::string>& argv) override {
    if (argv.empty()) return;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow from argv's strings, which outlive the spawn call; the list must end in
    // a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return;
    // Not awaited, but reaped when it ends, so no zombie is left behind.
    std::thread([pid] {
      int status = 0;
      // Retries only when a signal interrupted the wait; any other error ends the thread.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
};

}  // namespace

SystemSeam& Seam() {
  auto& seam = InstalledSeam();
  if (seam == nullptr) seam = MakeDesktopSeam();
  return *seam;
}

// The caller owns the returned seam, and references from earlier Seam() calls die with it.
// Installing null makes the next Seam() call create the desktop seam.
std::unique_ptr<SystemSeam> InstallSeam(std::unique_ptr<SystemSeam> seam) {
  auto& installed = InstalledSeam();
  std::unique_ptr<SystemSeam> previous = std::move(installed);
  installed = std::move(seam);
  return previous;
}

std::unique_ptr<SystemSeam> MakeDesktopSeam() { return std::make_unique<DesktopSeam>(); }

int MessageBox(TForm* owner, const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = text;
  request.caption = caption;
  request.flags = flags;
  return Seam().MessageBox(request);
}

void ShowMessage(const std::string& text) { Seam().ShowMessage(text); }

void TerminateOwnProcess(int exitCode) {
  // The desktop seam never returns from this call, so the fallback serves a seam that answers
  // false. Being killed by signal loses exitCode, and as the command is not awaited, this function
  // may return before the process ends.
  if (Seam().TerminateProcess(exitCode)) return;
  Seam().StartCommand({"kill", "-9", std::to_string(::getpid())});
}

}  // namespace tessaline
