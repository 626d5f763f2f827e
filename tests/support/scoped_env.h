// An environment variable set for a scope (TMPDIR for the temporary files of
// a test): the previous value, or its absence, comes back at the end.
#pragma once

#include <optional>
#include <string>

#include "support/environment.h"

namespace test_support {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    previous_ = GetEnv(name_.c_str());
    SetEnv(name_.c_str(), value);
  }
  ~ScopedEnv() {
    if (previous_) {
      SetEnv(name_.c_str(), *previous_);
    } else {
      UnsetEnv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace test_support
