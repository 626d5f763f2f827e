// Runs an action when a scope is left, by return or by an error passing:
//   const tessaline::ScopeExit restore([&] { flag = false; });
#pragma once

#include <utility>

namespace tessaline {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F action) : action_(std::move(action)) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F action_;
};

}  // namespace tessaline
