// A timer on the window thread: no ticks while disabled.
#pragma once

#include <memory>

#include "platform/types.h"

namespace tessaline {

class TTimer : public TObject {
 public:
  TTimer();
  ~TTimer() override;
  int Interval() const;
  void SetInterval(int milliseconds);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessaline
