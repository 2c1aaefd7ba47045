// Signals kept from arriving for a stretch of code on a POSIX host.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <span>

namespace loridex {

// Blocks the given signals for as long as it lives, then puts the mask back.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::initializer_list<int> signals)
      : SignalsBlocked(std::span<const int>(signals.begin(), signals.size())) {}
  explicit SignalsBlocked(std::span<const int> signals) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : signals) sigaddset(&blocked, s);
    sigprocmask(SIG_BLOCK, &blocked, &saved_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace loridex
