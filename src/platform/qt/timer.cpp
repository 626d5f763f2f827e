// TTimer on QTimer: ticks on the window thread, none while disabled.
#include "platform/timer.h"

#include <QObject>
#include <QTimer>

#include "platform/application.h"

namespace tessaline {

struct TTimer::State {
  QTimer timer;
  int interval = 1000;
  bool enabled = true;
};

namespace {
void Apply(QTimer& timer, int interval, bool enabled) {
  if (enabled && interval > 0) {
    timer.start(interval);
  } else {
    timer.stop();
  }
}
}  // namespace

// As the component it stands for: enabled, 1000 ms, from the start.
TTimer::TTimer() : state_(std::make_unique<State>()) {
  QObject::connect(&state_->timer, &QTimer::timeout, &state_->timer, [this] {
    if (state_->enabled && OnTimer) RunHandler([this] { OnTimer(this); });
  });
  Apply(state_->timer, state_->interval, state_->enabled);
}

TTimer::~TTimer() { state_->timer.stop(); }

int TTimer::Interval() const { return state_->interval; }

void TTimer::SetInterval(int milliseconds) {
  if (milliseconds == state_->interval) return;
  state_->interval = milliseconds;
  Apply(state_->timer, state_->interval, state_->enabled);
}

bool TTimer::Enabled() const { return state_->enabled; }

void TTimer::SetEnabled(bool enabled) {
  if (enabled == state_->enabled) return;
  state_->enabled = enabled;
  Apply(state_->timer, state_->interval, state_->enabled);
}

}  // namespace tessaline
