// The application object on QApplication, and the guard around every handler.
#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTranslator>
#include <QWidget>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/controls.h"
#include "platform/qt/qt_internal.h"
#include "platform/system_seam.h"

namespace tessaline {

TApplication* Application = nullptr;

namespace {
// How often ProcessMessages looks at the clock, and how long it lets pass
// between two runs of the pending events.
constexpr unsigned kCallsPerClockCheck = 64;
constexpr auto kProcessInterval = std::chrono::milliseconds(10);

// The folder the process runs in, as the system names it; empty when unknown.
std::string WorkingFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// The main window; kept here so that a form going away can forget itself.
TForm* g_mainForm = nullptr;

// Takes Esc pressed anywhere in one top-level window (whichever of its
// widgets has the focus) for RunUntil's `onEscape`; other windows (an open
// menu, a dialog) keep theirs.
class EscapeFilter : public QObject {
 public:
  EscapeFilter(QWidget* window, const std::function<void()>& onEscape) : window_(window), onEscape_(onEscape) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_) return false;
    if (!key->isAutoRepeat()) RunHandler(onEscape_);
    return true;
  }

 private:
  QWidget* window_;
  const std::function<void()>& onEscape_;
};
}  // namespace

std::vector<std::string> ArgumentsAsFileNames(int argc, const char* const* argv, const std::string& folder) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr || argv[i][0] == '\0') continue;
    std::string name(argv[i]);
    if (name.front() != '/' && !folder.empty()) name.insert(0, folder.back() == '/' ? folder : folder + "/");
    names.push_back(std::move(name));
  }
  return names;
}

void ForgetMainForm(TForm* form) {
  if (g_mainForm == form) g_mainForm = nullptr;
}

struct TApplication::State {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QTranslator> qtTranslator;
  std::vector<std::string> arguments;
  bool terminated = false;
  bool inLoop = false;
  unsigned calls = 0;
  std::chrono::steady_clock::time_point lastRun = std::chrono::steady_clock::now();
};

TApplication::TApplication(int& argc, char** argv) : state_(std::make_unique<State>()) {
  // A write past a file-size limit must fail as an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  state_->app = std::make_unique<QApplication>(argc, argv);
  // QApplication has taken its own options out of argv.
  state_->arguments = ArgumentsAsFileNames(argc, argv, WorkingFolder());
  UseDialogTranslations(std::string());
  // The loop ends with the main window or Terminate, not with whatever
  // top-level window (a message box) closes last.
  QApplication::setQuitOnLastWindowClosed(false);
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
  g_mainForm = nullptr;
  if (state_->qtTranslator != nullptr) QCoreApplication::removeTranslator(state_->qtTranslator.get());
  state_->qtTranslator.reset();
  state_->app.reset();
}

void TApplication::Initialize() {}

void TApplication::AdoptMainForm(TForm* form) {
  if (g_mainForm == nullptr) g_mainForm = form;
  if (form != nullptr && form->OnCreate) RunHandler([form] { form->OnCreate(form); });
}

void TApplication::Run() {
  if (state_->terminated) return;
  if (g_mainForm != nullptr) g_mainForm->Show();
  if (state_->terminated) return;
  state_->inLoop = true;
  QCoreApplication::exec();
  state_->inLoop = false;
}

void TApplication::Terminate() {
  state_->terminated = true;
  // Only Run's loop is ended; before Run, the flag alone makes Run return at once.
  if (state_->inLoop) QCoreApplication::quit();
}

bool TApplication::Terminated() const { return state_->terminated; }

void TApplication::ProcessMessages() {
  if (++state_->calls % kCallsPerClockCheck != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - state_->lastRun < kProcessInterval) return;
  QCoreApplication::processEvents();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ProcessMessagesIfDue() {
  if (std::chrono::steady_clock::now() - state_->lastRun < kProcessInterval) return;
  QCoreApplication::processEvents();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ProcessAllMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::RunUntil(const std::function<bool()>& done, const std::function<void()>& onEscape) {
  std::unique_ptr<EscapeFilter> filter;
  if (onEscape && g_mainForm != nullptr && g_mainForm->Handle() != nullptr && g_mainForm->Handle()->widget) {
    filter = std::make_unique<EscapeFilter>(g_mainForm->Handle()->widget->window(), onEscape);
    QCoreApplication::instance()->installEventFilter(filter.get());
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::Wake() {
  // A queued call is an event for the window's thread: it ends the sleep.
  QMetaObject::invokeMethod(state_->app.get(), [] {}, Qt::QueuedConnection);
}

const std::vector<std::string>& TApplication::CommandLineArguments() const { return state_->arguments; }

void TApplication::Queue(std::function<void()> handler) {
  QMetaObject::invokeMethod(
      state_->app.get(), [h = std::move(handler)] { RunHandler(h); }, Qt::QueuedConnection);
}

bool TApplication::UseDialogTranslations(const std::string& locale) {
  if (state_->qtTranslator != nullptr) {
    QCoreApplication::removeTranslator(state_->qtTranslator.get());
    state_->qtTranslator.reset();
  }
  const QLocale language = locale.empty() ? QLocale::system() : QLocale(QString::fromStdString(locale));
  auto translator = std::make_unique<QTranslator>();
  // qtbase holds the texts of the widgets' dialogs and standard buttons.
  if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  state_->qtTranslator = std::move(translator);
  return true;
}

void TApplication::ShowException(const std::exception& error) {
  // The runtime's error types carry their text in what() (Exception::Message()).
  Seam().ShowErrorReport(error.what());
}

TForm* TApplication::MainForm() const { return g_mainForm; }

}  // namespace tessaline
