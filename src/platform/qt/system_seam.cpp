// The seam and the desktop implementation of it.
#include "platform/system_seam.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QPushButton>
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
#include "platform/qt/qt_internal.h"

extern char** environ;

namespace tessaline {

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

const QString kProgramTitle = QStringLiteral("Tessaline");

// A box modal to the active window (or to none when none is active).
void ShowModalBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// A file name as the file system holds it (bytes) -> QString.
QString LocalName(const std::string& name) {
  return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

// "描述|*.txt;*.sql|..." -> Qt's "描述 (*.txt *.sql)" filters.
QStringList NameFilters(const std::string& filter) {
  QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString patterns = QLatin1Char('(') + pattern.trimmed() + QLatin1Char(')');
    // A description that ends in its own patterns ("文本文件(*.txt)") is shown
    // as it is; Qt reads the patterns from it.
    if (parts[i].endsWith(patterns)) {
      filters << parts[i];
    } else {
      filters << parts[i] + QLatin1Char(' ') + patterns;
    }
  }
  return filters;
}

// The buttons of a box by its flags; answers which one was chosen.
class BoxButtons {
 public:
  BoxButtons(QMessageBox& box, unsigned flags) {
    const unsigned buttons = flags & 0x0F;
    if (buttons != MB_YESNOCANCEL && buttons != MB_YESNO) {
      box.setStandardButtons(QMessageBox::Ok);
      return;
    }
    if (buttons == MB_YESNOCANCEL) {
      yes_ = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
      no_ = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
      cancel_ = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
      box.setEscapeButton(cancel_);
    } else {
      // As Windows' box of 是 and 否: neither Esc nor the close button
      // answers it (no button has a role Qt would make the escape button);
      // the user chooses one of the two.
      yes_ = box.addButton(QStringLiteral("是"), QMessageBox::ActionRole);
      no_ = box.addButton(QStringLiteral("否"), QMessageBox::ActionRole);
    }
    box.setDefaultButton((flags & 0xF00) == MB_DEFBUTTON2 ? no_ : yes_);
  }
  // A box closed without a choice (only the program can close it so)
  // answers IDCANCEL: neither 是 nor 否.
  int Answer(const QMessageBox& box) const {
    if (yes_ == nullptr) return IDOK;
    const QAbstractButton* chosen = box.clickedButton();
    if (chosen == yes_) return IDYES;
    if (chosen == no_) return IDNO;
    return IDCANCEL;
  }

 private:
  QPushButton* yes_ = nullptr;
  QPushButton* no_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

class DesktopSeam : public SystemSeam {
 public:
  int MessageBox(const MessageBoxRequest& request) override {
    QWidget* owner = ClientWidget(request.owner);
    QMessageBox box(IconOf(request.flags), ToQString(request.caption), ToQString(request.text),
                    QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    const BoxButtons buttons(box, request.flags);
    if (owner != nullptr) {
      box.exec();
      return buttons.Answer(box);
    }
    // Without an owner the box is a window of its own: the other windows stay
    // usable, and the call returns once the box is closed.
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    box.raise();
    box.activateWindow();
    loop.exec();
    return buttons.Answer(box);
  }

  void ShowMessage(const std::string& text) override {
    ShowModalBox(QMessageBox::NoIcon, kProgramTitle, ToQString(text));
  }

  void ShowErrorReport(const std::string& text) override {
    ShowModalBox(QMessageBox::Critical, kProgramTitle, ToQString(text));
  }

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
      // The dialog never asks about an existing file itself: the name it
      // returns is not yet the name written (the program's extension rule
      // may change it), so the program asks once it knows the final name.
      dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    QStringList filters = NameFilters(request.filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      int index = request.filterIndex;
      if (index < 1 || index > filters.size()) index = 1;
      dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(ToQString(request.defaultExt));
    // Never the working directory: the folder asked for, else that of the
    // initial name, else home.
    const QString initialName = LocalName(request.fileName);
    const QFileInfo nameInfo(initialName);
    const QString folder = LocalName(request.initialDir);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
      dialog.setDirectory(folder);
      if (!initialName.isEmpty()) dialog.selectFile(nameInfo.fileName());
    } else if (nameInfo.isAbsolute() && nameInfo.absoluteDir().exists()) {
      dialog.setDirectory(nameInfo.absolutePath());
      dialog.selectFile(nameInfo.fileName());
    } else {
      dialog.setDirectory(QDir::homePath());
      if (!initialName.isEmpty()) dialog.selectFile(nameInfo.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    QByteArray name = QFile::encodeName(files.front());
    chosen.assign(name.constData(), static_cast<std::size_t>(name.size()));
    if (!filters.isEmpty()) {
      qsizetype index = filters.indexOf(dialog.selectedNameFilter());
      if (index >= 0) request.filterIndex = static_cast<int>(index) + 1;
    }
    return true;
  }

  bool FontDialog(TFont& font) override {
    bool ok = false;
    // The dialog is given the family that is drawn: a designed face that is
    // missing opens on its stand-in, not on the dialog's default.
    QFont chosen = QFontDialog::getFont(&ok, DrawnFont(font), QApplication::activeWindow(), QString(),
                                        QFontDialog::DontUseNativeDialog);
    if (!ok) return false;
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
    std::fflush(nullptr);
    _exit(exitCode);
  }

  void StartCommand(const std::vector<std::string>& argv) override {
    if (argv.empty()) return;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return;
    // Not awaited, but reaped when it ends, so no zombie is left behind.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
};

}  // namespace

std::unique_ptr<SystemSeam> MakeDesktopSeam() { return std::make_unique<DesktopSeam>(); }

void TerminateOwnProcess(int exitCode) {
  if (Seam().TerminateProcess(exitCode)) return;
  Seam().StartCommand({"kill", "-9", std::to_string(::getpid())});
}

}  // namespace tessaline
