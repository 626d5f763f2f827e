// The application object on the Win32 message loop, and the guard around
// every handler.
#include "platform/win32/win32_internal.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_seam.h"

namespace tessaline {

TApplication* Application = nullptr;

namespace {
// How often ProcessMessages looks at the clock, and how long it lets pass
// between two runs of the pending messages.
constexpr unsigned kCallsPerClockCheck = 64;
constexpr auto kProcessInterval = std::chrono::milliseconds(10);

TForm* g_mainForm = nullptr;
// While RunUntil runs with an Esc handler: the handler.
const std::function<void()>* g_onEscape = nullptr;

// One message: Esc in the main window to RunUntil's handler while there is
// one (whichever of its controls has the focus; other windows, a menu or a
// dialog, keep theirs), then the dialog manager (Tab between the controls of
// the main form), then the window it is for.
void Dispatch(MSG& msg) {
  HWND form = WindowOf(g_mainForm);
  if (g_onEscape != nullptr && form != nullptr && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE &&
      (msg.hwnd == form || IsChild(form, msg.hwnd))) {
    if ((msg.lParam & (LPARAM{1} << 30)) == 0) RunHandler(*g_onEscape);  // not a repeat
    return;
  }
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


std::string WorkingFolder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, folder.data());
  folder.resize(got);
  return Narrow(folder);
}

bool IsAbsolute(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return true;  // "C:\...", "C:..."
  return name.front() == '\\' || name.front() == '/';
}

// The program's arguments as Windows gives them: the wide command line,
// split as the C runtime splits it, converted to the code page.
std::vector<std::string> WideArguments() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> narrow;
  for (int i = 0; args != nullptr && i < count; ++i) narrow.push_back(Narrow(args[i]));
  if (args != nullptr) LocalFree(args);
  return narrow;
}

struct TApplication::State {
  std::vector<std::string> arguments;
  bool terminated = false;
  bool inLoop = false;
  unsigned calls = 0;
  std::chrono::steady_clock::time_point lastRun = std::chrono::steady_clock::now();
  HWND wakeWindow = nullptr;  // where Wake posts; made with the application, on the window's thread
};

namespace {

// Per-monitor DPI awareness (v2), as the program's manifest declares it,
// asked for again at start, so that a start without the manifest (the test
// programs) scales the same; where the process has its awareness already,
// or the system has no such call, nothing changes.
void BecomeDpiAware() {
  using SetContextFunction = BOOL(WINAPI*)(HANDLE);
  FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
  SetContextFunction setContext = nullptr;
  static_assert(sizeof setContext == sizeof found);
  std::memcpy(&setContext, &found, sizeof setContext);
  if (setContext != nullptr) {
    const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext(perMonitorV2)) return;
  }
  SetProcessDPIAware();
}

}  // namespace

TApplication::TApplication(int&, char**) : state_(std::make_unique<State>()) {
  BecomeDpiAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // argv in the C runtime's code page may have lost characters; the wide
  // command line has them all.
  const std::vector<std::string> args = WideArguments();
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  state_->arguments = ArgumentsAsFileNames(static_cast<int>(argv.size()), argv.data(), WorkingFolder());
  // Made here, on the window's thread, before Wake may post to it from another.
  state_->wakeWindow = QueueWindow();
  Application = this;
}

std::vector<std::string> ArgumentsAsFileNames(int argc, const char* const* argv, const std::string& folder) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr || argv[i][0] == '\0') continue;
    std::string name(argv[i]);
    if (!IsAbsolute(name) && !folder.empty()) {
      const char last = folder.back();
      name.insert(0, last == '\\' || last == '/' ? folder : folder + "\\");
    }
    names.push_back(std::move(name));
  }
  return names;
}

const std::vector<std::string>& TApplication::CommandLineArguments() const { return state_->arguments; }

void TApplication::Queue(std::function<void()> handler) {
  PostMessageW(QueueWindow(), kQueuedHandlerMessage, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(handler))));
}

void RunQueuedHandler(LPARAM handler) {
  std::unique_ptr<std::function<void()>> h(reinterpret_cast<std::function<void()>*>(handler));
  RunHandler(*h);
}

// Windows' own dialogs and buttons speak the system's language already.
bool TApplication::UseDialogTranslations(const std::string&) { return true; }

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

void TApplication::ProcessMessagesIfDue() {
  if (std::chrono::steady_clock::now() - state_->lastRun < kProcessInterval) return;
  PumpPending();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::ProcessAllMessages() {
  PumpPending();
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::RunUntil(const std::function<bool()>& done, const std::function<void()>& onEscape) {
  const std::function<void()>* outer = g_onEscape;
  g_onEscape = onEscape ? &onEscape : nullptr;
  struct Restore {
    const std::function<void()>* outer;
    ~Restore() { g_onEscape = outer; }
  } restore{outer};
  for (;;) {
    if (!PumpPending()) break;  // the loop is asked to end
    if (done()) break;
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  state_->lastRun = std::chrono::steady_clock::now();
}

void TApplication::Wake() {
  if (state_->wakeWindow != nullptr) PostMessageW(state_->wakeWindow, WM_NULL, 0, 0);
}

void TApplication::ShowException(const std::exception& error) { Seam().ShowErrorReport(error.what()); }

TForm* TApplication::MainForm() const { return g_mainForm; }

}  // namespace tessaline
