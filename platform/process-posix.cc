// The process on a POSIX host: device failures as error codes, break checking,
// the end of the process, and the signals that end it from outside.
//
// Break checking off means: SIGINT and SIGQUIT ignored, and on the terminal of
// standard input (or else of standard output) the signal keys and echo turned
// off, so that the interrupt key neither stops the run nor shows ^C. SIGTERM
// and SIGHUP still end the run, but first put the display and the terminal
// settings back; the process then dies of that signal, so that whoever started
// it sees the run did not complete. The handler does only async-signal-safe
// work: write, tcsetattr, sigaction, sigprocmask, raise, _exit.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/platform-posix.h"

namespace loridex {

namespace {

// What the end of the run, or a signal that ends it, puts back. The signal
// handler can reach nothing else.
struct SignalRestore {
  char display[128];
  volatile sig_atomic_t display_length = 0;
  termios terminal{};
  int terminal_fd = -1;
  volatile sig_atomic_t terminal_saved = 0;
  struct sigaction interrupt {};
  struct sigaction quit {};
  struct sigaction terminate {};
  struct sigaction hangup {};
  volatile sig_atomic_t break_off = 0;
};
SignalRestore g_restore;

void put_terminal_back() {
  if (g_restore.display_length > 0) {
    [[maybe_unused]] const ssize_t n =
        write(STDOUT_FILENO, g_restore.display, static_cast<std::size_t>(g_restore.display_length));
  }
  if (g_restore.terminal_saved) tcsetattr(g_restore.terminal_fd, TCSANOW, &g_restore.terminal);
}

extern "C" void end_by_signal(int signal_number) {
  put_terminal_back();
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

// Ends the run on `signal_number` through end_by_signal, unless whoever
// started the program had it ignored (nohup): then it stays ignored.
void end_on(int signal_number, struct sigaction& saved) {
  sigaction(signal_number, nullptr, &saved);
  if (saved.sa_handler == SIG_IGN) return;
  struct sigaction end {};
  end.sa_handler = end_by_signal;
  sigemptyset(&end.sa_mask);
  sigaddset(&end.sa_mask, SIGTERM);
  sigaddset(&end.sa_mask, SIGHUP);
  sigaction(signal_number, &end, nullptr);
}

// The terminal whose settings the run changes: standard input's, else
// standard output's; -1 when neither is a terminal.
int run_terminal() {
  if (isatty(STDIN_FILENO)) return STDIN_FILENO;
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  return -1;
}

}  // namespace

// From the start SIGTERM and SIGHUP put the terminal back as the program found
// it: the display's cursor query changes its settings for a moment during
// start-up already, ahead of break checking.
PosixPlatform::PosixPlatform() {
  take_output_identity();
  const int fd = run_terminal();
  if (fd >= 0 && tcgetattr(fd, &g_restore.terminal) == 0) {
    g_restore.terminal_fd = fd;
    g_restore.terminal_saved = 1;
  }
  end_on(SIGTERM, g_restore.terminate);
  end_on(SIGHUP, g_restore.hangup);
}

PosixPlatform::~PosixPlatform() { delete[] data_area_; }

void PosixPlatform::catch_device_failures() {
  // A failing write to standard output comes back as an error code, never as a
  // signal that ends the process: after a closed pipe (SIGPIPE) or at the file
  // size limit (SIGXFSZ) the byte is lost and the run goes on.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void PosixPlatform::set_display_restore(std::string_view bytes) {
  g_restore.display_length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof g_restore.display);
  std::memcpy(g_restore.display, bytes.data(), n);
  g_restore.display_length = static_cast<sig_atomic_t>(n);
}

void PosixPlatform::break_checking_off() {
  if (g_restore.break_off) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &g_restore.interrupt);
  sigaction(SIGQUIT, &ignore, &g_restore.quit);
  g_restore.break_off = 1;

  // The interrupt key and echo are off on the terminal for the run.
  if (g_restore.terminal_saved) {
    termios quiet = g_restore.terminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ISIG | ECHO));
    tcsetattr(g_restore.terminal_fd, TCSANOW, &quiet);
  }
}

void PosixPlatform::break_checking_restore() {
  if (!g_restore.break_off) return;
  // The settings go back first and the record is cleared after, so that a
  // signal in between still finds them to put back.
  if (g_restore.terminal_saved) {
    tcsetattr(g_restore.terminal_fd, TCSANOW, &g_restore.terminal);
    g_restore.terminal_saved = 0;
  }
  sigaction(SIGINT, &g_restore.interrupt, nullptr);
  sigaction(SIGQUIT, &g_restore.quit, nullptr);
  sigaction(SIGTERM, &g_restore.terminate, nullptr);
  sigaction(SIGHUP, &g_restore.hangup, nullptr);
  g_restore.break_off = 0;
}

void PosixPlatform::end_process(int status) { _exit(status); }

}  // namespace loridex
