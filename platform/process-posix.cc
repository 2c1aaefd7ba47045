// The process on a POSIX host: device failures as error codes, break checking,
// the end of the process, and the signals that stop, continue and end it.
//
// Break checking off means: SIGINT and SIGQUIT ignored, and on the terminal of
// standard input (or else of standard output) the signal keys and echo turned
// off, so that the interrupt key neither stops the run nor shows ^C. A run
// stopped and continued (SIGTSTP, then fg) finds the shell's settings back on
// the terminal and puts its own in force again. Every other signal whose
// default action ends the process (SIGTERM, SIGHUP, SIGALRM, SIGXCPU, SIGUSR1
// and the rest) still ends the run, but once the run has a terminal to put
// back, it first drops a late answer to the cursor question, puts the
// terminal settings back and then the display, as far as the terminal takes
// the bytes within half a second: output that the user stopped (Ctrl-S) must
// not hold the end. The process then dies of that signal, so that whoever
// started it sees the run did not complete. The handlers do only
// async-signal-safe work: read, write, ioctl, poll, clock_gettime, fcntl,
// tcgetpgrp, tcgetattr, tcsetattr, sigaction, sigprocmask, raise, _exit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/platform-posix.h"
#include "platform/settings_hold-posix.h"
#include "platform/tty-posix.h"

namespace loridex {

namespace {

// What the end of the run, or a signal that ends it, puts back besides the
// terminal settings. The signal handlers can reach nothing else.
struct SignalRestore {
  char display[128];
  volatile sig_atomic_t display_length = 0;
  volatile sig_atomic_t break_off = 0;
  volatile sig_atomic_t ends_handled = 0;
};
SignalRestore g_restore;

// How long an end by a signal waits for the terminal to take the display's
// restore bytes: output that the user stopped (Ctrl-S), or a terminal that
// nobody reads, must not hold the end.
constexpr long kRestoreWaitMs = 500;

// The display's restore bytes, written without blocking while the terminal
// takes them, for kRestoreWaitMs at most; the rest is dropped.
void send_display_restore() {
  if (g_restore.display_length <= 0) return;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return;
  const bool made_non_blocking =
      (flags & O_NONBLOCK) == 0 && fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0;
  if ((flags & O_NONBLOCK) != 0 || made_non_blocking) {
    const char* p = g_restore.display;
    auto left = static_cast<std::size_t>(g_restore.display_length);
    const long deadline = tty::now_ms() + kRestoreWaitMs;
    while (left > 0) {
      const ssize_t n = write(STDOUT_FILENO, p, left);
      if (n > 0) {
        p += n;
        left -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      const long wait = deadline - tty::now_ms();
      if (n == 0 || errno != EAGAIN || wait <= 0) break;
      pollfd room{STDOUT_FILENO, POLLOUT, 0};
      poll(&room, 1, static_cast<int>(wait));
    }
  }
  // The open file is shared with whoever started the program: its flags go back.
  if (made_non_blocking) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

extern "C" void end_by_signal(int signal_number) {
  tty::drop_cursor_reports();
  tty::put_found_back();
  send_display_restore();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  // The signal is blocked while its handler runs: unblock it, so that the
  // raise ends the process here with the signal's own default action.
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal_number);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

extern "C" void continued(int) {
  const int saved = errno;
  tty::apply_holds_again();
  errno = saved;
}

// A handler that runs with the others held off, and with SIGTTOU held too:
// it may set the terminal while the foreground changes hands.
struct sigaction handler_of(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGTERM, SIGHUP, SIGCONT, SIGTTOU}) sigaddset(&action.sa_mask, s);
  return action;
}

// The signals whose default action ends the process and that a handler may
// catch, besides SIGINT and SIGQUIT, which break checking ignores, and
// SIGPIPE, which device failures ignore. SIGXFSZ is ignored the same way once
// device failures are caught; end_on then leaves it so.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Ends the run on `signal_number` through end_by_signal, unless it is ignored:
// by whoever started the program (nohup), or by the run itself.
void end_on(int signal_number) {
  const struct sigaction end = handler_of(end_by_signal, 0);
  struct sigaction was {};
  if (sigaction(signal_number, &end, &was) == 0 && was.sa_handler == SIG_IGN) {
    sigaction(signal_number, &was, nullptr);
  }
}

// Every signal that ends the process ends it through end_by_signal from now
// on. Until the run has a terminal to put back, the default action does the
// same, so this waits until then.
void handle_ends() {
  if (g_restore.ends_handled) return;
  g_restore.ends_handled = 1;
  for (const int s : kEndingSignals) end_on(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) end_on(s);
#endif
}

}  // namespace

// Any of the standard descriptors that is closed at the start is opened on
// the null device, so that no file of the run is given its number: a file
// taken for the terminal, or the terminal for a file, would be read, written
// or have its settings changed by mistake.
PosixPlatform::PosixPlatform() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  take_output_identity();
}

void PosixPlatform::catch_device_failures() {
  // A failing write to standard output comes back as an error code, never as a
  // signal that ends the process: after a closed pipe (SIGPIPE) or at the file
  // size limit (SIGXFSZ) the byte is lost and the run goes on.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void PosixPlatform::set_display_restore(std::string_view bytes) {
  handle_ends();
  g_restore.display_length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof g_restore.display);
  std::memcpy(g_restore.display, bytes.data(), n);
  g_restore.display_length = static_cast<sig_atomic_t>(n);
}

// The signals go first, so that no signal key or SIGINT finds the terminal
// changed with the run still open to it; in the background of the terminal
// its settings are only noted, to be applied when the run comes to the
// foreground by a SIGCONT.
void PosixPlatform::break_checking_off() {
  if (g_restore.break_off) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGQUIT, &ignore, nullptr);
  const struct sigaction resume = handler_of(continued, SA_RESTART);
  sigaction(SIGCONT, &resume, nullptr);
  g_restore.break_off = 1;

  // The interrupt key and echo are off on the terminal for the run.
  // The terminal whose settings the run changes: standard input's, else
  // standard output's.
  const int fd = stdin_is_tty() ? STDIN_FILENO : stdout_is_tty() ? STDOUT_FILENO : -1;
  if (fd >= 0) {
    handle_ends();
    tty::hold(tty::Hold::break_checking, fd, ISIG | ECHO, false);
  }
}

// Only the terminal's settings go back: the run ends right after, and the
// end of the process puts back its signal actions itself.
void PosixPlatform::break_checking_restore() {
  if (!g_restore.break_off) return;
  tty::release(tty::Hold::raw_read);
  tty::drop_cursor_reports();
  tty::release(tty::Hold::break_checking);
  g_restore.break_off = 0;
}

void PosixPlatform::end_process(int status) { _exit(status); }

}  // namespace loridex
