// The process on a POSIX host: break checking, the ends of the run, and the
// signals that end it from outside. The signal handler does only
// async-signal-safe work: it writes the saved display bytes, puts the terminal
// settings back and re-raises the signal.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix_platform.h"

namespace loridex {

namespace {

// Shared with the signal handler, which can reach nothing else.
struct SignalRestore {
  char display[128];
  volatile sig_atomic_t display_length = 0;
  termios terminal{};
  int terminal_fd = -1;
  volatile sig_atomic_t terminal_saved = 0;
  struct sigaction interrupt {};
  struct sigaction quit {};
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
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace

PosixPlatform::PosixPlatform() {
  // A closed pipe on standard output loses the bytes; it does not end the run.
  ::signal(SIGPIPE, SIG_IGN);
}

PosixPlatform::~PosixPlatform() { delete[] data_area_; }

void PosixPlatform::set_display_restore(std::string_view bytes) {
  g_restore.display_length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof g_restore.display);
  std::memcpy(g_restore.display, bytes.data(), n);
  g_restore.display_length = static_cast<sig_atomic_t>(n);
}

void PosixPlatform::break_checking_off() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &g_restore.interrupt);
  sigaction(SIGQUIT, &ignore, &g_restore.quit);
  g_restore.break_off = 1;

  // The interrupt key and echo are off on the terminal for the run.
  const int fd = isatty(STDIN_FILENO) ? STDIN_FILENO : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
  if (fd >= 0 && tcgetattr(fd, &g_restore.terminal) == 0) {
    g_restore.terminal_fd = fd;
    g_restore.terminal_saved = 1;
    termios quiet = g_restore.terminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ISIG | ECHO));
    tcsetattr(fd, TCSANOW, &quiet);
  }

  struct sigaction end {};
  end.sa_handler = end_by_signal;
  sigemptyset(&end.sa_mask);
  sigaddset(&end.sa_mask, SIGTERM);
  sigaddset(&end.sa_mask, SIGHUP);
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGHUP, &end, nullptr);
}

void PosixPlatform::break_checking_restore() {
  if (g_restore.terminal_saved) {
    g_restore.terminal_saved = 0;
    tcsetattr(g_restore.terminal_fd, TCSADRAIN, &g_restore.terminal);
  }
  if (g_restore.break_off) {
    g_restore.break_off = 0;
    sigaction(SIGINT, &g_restore.interrupt, nullptr);
    sigaction(SIGQUIT, &g_restore.quit, nullptr);
  }
}

void PosixPlatform::end_process(int status) { _exit(status); }

}  // namespace loridex
