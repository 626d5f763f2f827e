// The application object on QApplication, and the guard around every handler.
#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <chrono>

#include "platform/controls.h"
#include "platform/qt_internal.h"
#include "platform/system_seam.h"

namespace tessaline {

TApplication* Application = nullptr;

namespace {
// How often ProcessMessages looks at the clock, and how long it lets pass
// between two runs of the pending events.
constexpr unsigned kCallsPerClockCheck = 64;
constexpr auto kProcessInterval = std::chrono::milliseconds(10);
}  // namespace

struct TApplication::State {
  std::unique_ptr<QApplication> app;
  TForm* mainForm = nullptr;
  bool terminated = false;
  unsigned calls = 0;
  std::chrono::steady_clock::time_point lastRun = std::chrono::steady_clock::now();
};

TApplication::TApplication(int& argc, char** argv) : state_(std::make_unique<State>()) {
  state_->app = std::make_unique<QApplication>(argc, argv);
  // The loop ends with the main window or Terminate, not with whatever
  // top-level window (a message box) closes last.
  QApplication::setQuitOnLastWindowClosed(false);
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
  state_->app.reset();
}

void TApplication::Initialize() {}

void TApplication::AdoptMainForm(TForm* form) {
  if (state_->mainForm == nullptr) state_->mainForm = form;
  if (form != nullptr && form->OnCreate) RunHandler([form] { form->OnCreate(form); });
}

void TApplication::Run() {
  if (state_->terminated) return;
  if (state_->mainForm != nullptr) state_->mainForm->Show();
  if (state_->terminated) return;
  QCoreApplication::exec();
}

void TApplication::Terminate() {
  state_->terminated = true;
  QCoreApplication::quit();
}

bool TApplication::Terminated() const { return state_->terminated; }

void TApplication::ProcessMessages() {
  if (++state_->calls % kCallsPerClockCheck != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - state_->lastRun < kProcessInterval) return;
  QCoreApplication::processEvents();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ProcessAllMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ShowException(const std::exception& error) {
  // The runtime's error types carry their text in what() (Exception::Message()).
  Seam().ShowErrorReport(error.what());
}

TForm* TApplication::MainForm() const { return state_->mainForm; }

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
