// The application object on the Win32 message loop, and the guard around
// every handler.
#include "platform/win32/win32_internal.h"

#include <chrono>

#include "platform/system_seam.h"

namespace tessaline {

TApplication* Application = nullptr;

namespace {
// How often ProcessMessages looks at the clock, and how long it lets pass
// between two runs of the pending messages.
constexpr unsigned kCallsPerClockCheck = 64;
constexpr auto kProcessInterval = std::chrono::milliseconds(10);

TForm* g_mainForm = nullptr;

// One message: the dialog manager first (Tab between the controls of the
// main form), then the window it is for.
void Dispatch(MSG& msg) {
  HWND form = WindowOf(g_mainForm);
  if (form != nullptr && IsDialogMessageW(form, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that waits for it
      return false;
    }
    Dispatch(msg);
  }
  return true;
}
}  // namespace

void ForgetMainForm(TForm* form) {
  if (g_mainForm == form) g_mainForm = nullptr;
}

struct TApplication::State {
  bool terminated = false;
  bool inLoop = false;
  unsigned calls = 0;
  std::chrono::steady_clock::time_point lastRun = std::chrono::steady_clock::now();
};

TApplication::TApplication(int&, char**) : state_(std::make_unique<State>()) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
  g_mainForm = nullptr;
}

// Nothing to prepare on this platform; kept because the program's entry calls it first.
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
  MSG msg;
  while (!state_->terminated && GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  state_->inLoop = false;
}

void TApplication::Terminate() {
  state_->terminated = true;
  if (state_->inLoop) PostQuitMessage(0);
}

bool TApplication::Terminated() const { return state_->terminated; }

void TApplication::ProcessMessages() {
  if (++state_->calls % kCallsPerClockCheck != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - state_->lastRun < kProcessInterval) return;
  PumpPending();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ProcessAllMessages() {
  PumpPending();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ShowException(const std::exception& error) { Seam().ShowErrorReport(error.what()); }

TForm* TApplication::MainForm() const { return g_mainForm; }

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
