#include "platform/settings_hold-posix.h"

#include <signal.h>
#include <unistd.h>

#include "platform/signals_blocked-posix.h"

namespace loridex::tty {

namespace {

struct Record {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t applied = 0;
  int fd = -1;
  termios found{};
  termios in_force{};
};

// The records of the two holds, read by the signal handlers. They change only
// while SignalsHeld keeps those handlers away.
Record g_holds[2];

Record& record(Hold which) { return g_holds[static_cast<int>(which)]; }

// Keeps the signals whose handlers read the records from arriving for as long
// as it lives, and SIGTTOU too: a settings change made in the foreground must
// not stop the run when the terminal has just given the foreground to another
// group.
struct SignalsHeld : SignalsBlocked {
  SignalsHeld() : SignalsBlocked{SIGCONT, SIGTERM, SIGHUP, SIGTTOU} {}
};

}  // namespace

bool in_foreground(int fd) {
  // A terminal that is not the controlling one has no foreground to be out of.
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

bool hold(Hold which, int fd, tcflag_t cleared, bool byte_at_a_time) {
  const SignalsHeld held;
  Record& r = record(which);
  if (r.active == 0) {
    if (tcgetattr(fd, &r.found) != 0) return false;
    r.fd = fd;
    r.applied = 0;
  }
  termios wanted = r.found;
  wanted.c_lflag &= ~cleared;
  if (byte_at_a_time) {
    wanted.c_cc[VMIN] = 1;
    wanted.c_cc[VTIME] = 0;
  }
  r.in_force = wanted;
  r.active = 1;
  if (!in_foreground(r.fd) || tcsetattr(r.fd, TCSANOW, &r.in_force) != 0) return false;
  r.applied = 1;
  return true;
}

void release(Hold which) {
  // Only this code, never a handler, changes whether a hold is active.
  if (record(which).active == 0) return;
  const SignalsHeld held;
  Record& r = record(which);
  if (r.applied != 0 && in_foreground(r.fd)) tcsetattr(r.fd, TCSANOW, &r.found);
  r.active = 0;
  r.applied = 0;
}

void apply_holds_again() {
  for (Record& r : g_holds) {
    if (r.active != 0 && in_foreground(r.fd) && tcsetattr(r.fd, TCSANOW, &r.in_force) == 0) {
      r.applied = 1;
    }
  }
}

void put_found_back() {
  for (int i = 1; i >= 0; --i) {
    const Record& r = g_holds[i];
    if (r.active != 0 && r.applied != 0 && in_foreground(r.fd)) {
      tcsetattr(r.fd, TCSANOW, &r.found);
    }
  }
}

void discard_input(int fd) {
  const SignalsHeld held;
  if (in_foreground(fd)) tcflush(fd, TCIFLUSH);
}

}  // namespace loridex::tty
