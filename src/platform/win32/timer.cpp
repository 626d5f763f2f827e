// TTimer on SetTimer: ticks on the window thread through one hidden
// message-only window, none while disabled.
#include "platform/timer.h"

#include "platform/win32/win32_internal.h"

#include <map>

namespace tessaline {

// Each timer takes a number that is both its Win32 timer id and its key in a map, which leads a
// WM_TIMER back to the object. The setters store the new value first, then hand the whole state to
// Apply, which starts or kills the system timer. The window also runs queued handlers.
struct TTimer::State {
  UINT_PTR id = 0;
  int interval = 1000;
  bool enabled = true;
};

namespace {

std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}

LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kQueuedHandlerMessage) {
    RunQueuedHandler(lParam);
    return 0;
  }
  if (message == WM_TIMER) {
    auto& timers = Timers();
    auto it = timers.find(static_cast<UINT_PTR>(wParam));
    // KillTimer leaves an already posted WM_TIMER in the queue, so the timer may be gone or
    // disabled by now; these checks drop that tick.
    if (it != timers.end()) {
      TTimer* timer = it->second;
      if (timer->Enabled() && timer->OnTimer) RunHandler([timer] { timer->OnTimer(timer); });
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

HWND QueueWindow() {
  static HWND window = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TimerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TessalineTimers";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }();
  return window;
}

namespace {

HWND TimerWindow() { return QueueWindow(); }

void Apply(UINT_PTR id, int interval, bool enabled) {
  // An interval of 0 or less stops the ticks, though Enabled() still returns true.
  if (enabled && interval > 0) {
    // Setting a running id replaces its timer and restarts the wait: changing 1000 to 200 after
    // 900 ms ticks 200 ms later.
    SetTimer(TimerWindow(), id, static_cast<UINT>(interval), nullptr);
  } else {
    KillTimer(TimerWindow(), id);
  }
}

UINT_PTR g_nextId = 1;

}  // namespace

// As the component it stands for: enabled, 1000 ms, from the start.
TTimer::TTimer() : state_(std::make_unique<State>()) {
  // Ids count up instead of being reused, so a late tick cannot reach a newer timer.
  state_->id = g_nextId++;
  Timers()[state_->id] = this;
  Apply(state_->id, state_->interval, state_->enabled);
}

TTimer::~TTimer() {
  KillTimer(TimerWindow(), state_->id);
  Timers().erase(state_->id);
}

int TTimer::Interval() const { return state_->interval; }

void TTimer::SetInterval(int milliseconds) {
  if (milliseconds == state_->interval) return;
  state_->interval = milliseconds;
  Apply(state_->id, state_->interval, state_->enabled);
}

bool TTimer::Enabled() const { return state_->enabled; }

void TTimer::SetEnabled(bool enabled) {
  if (enabled == state_->enabled) return;
  state_->enabled = enabled;
  Apply(state_->id, state_->interval, state_->enabled);
}

}  // namespace tessaline
