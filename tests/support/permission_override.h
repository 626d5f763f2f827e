// Tests of refused access that must hold for root too. Only Linux gives
// root its overrides as capabilities; elsewhere the classes change nothing.
#pragma once

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace test_support {

#ifdef __linux__

// For the scope, this thread (the one that runs the command) goes without the
// capabilities in `mask` (bits of CAP_* numbers below 32). They stay permitted
// and come back at the end of the scope. For a user without them nothing changes.
class WithoutCapabilities {
 public:
  explicit WithoutCapabilities(unsigned mask) {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~mask;
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutCapabilities() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutCapabilities(const WithoutCapabilities&) = delete;
  WithoutCapabilities& operator=(const WithoutCapabilities&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// Root passes every permission check through CAP_DAC_OVERRIDE (and reads
// through CAP_DAC_READ_SEARCH). Without both, a read-only folder or file
// refuses root as it refuses anyone: the owner's permission bits apply.
class WithoutPermissionOverride : public WithoutCapabilities {
 public:
  WithoutPermissionOverride()
      : WithoutCapabilities((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH)) {}
};

// Root as an ordinary user: no permission override, and no giving files to
// another owner or group (CAP_CHOWN), no changing files it does not own
// (CAP_FOWNER), no keeping set-id bits it could not set (CAP_FSETID).
class AsOrdinaryUser : public WithoutCapabilities {
 public:
  AsOrdinaryUser()
      : WithoutCapabilities((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_CHOWN) |
                            (1u << CAP_FOWNER) | (1u << CAP_FSETID)) {}
};

#else

class WithoutCapabilities {
 public:
  explicit WithoutCapabilities(unsigned) {}
  ~WithoutCapabilities() {}
  WithoutCapabilities(const WithoutCapabilities&) = delete;
  WithoutCapabilities& operator=(const WithoutCapabilities&) = delete;
};
class WithoutPermissionOverride : public WithoutCapabilities {
 public:
  WithoutPermissionOverride() : WithoutCapabilities(0) {}
};
class AsOrdinaryUser : public WithoutCapabilities {
 public:
  AsOrdinaryUser() : WithoutCapabilities(0) {}
};

#endif

}  // namespace test_support
