// Small tools for the terminal on a POSIX host: raw input, a clock, reads
// and writes that go on after interruptions, and the late cursor answers.
#include "platform/tty-posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/settings_hold-posix.h"

namespace loridex::tty {

namespace {

// The terminal asked for its cursor this run, until its late answers are dropped.
volatile sig_atomic_t g_asked = -1;

constexpr unsigned char kEsc = 0x1B;

// How many of the `n` bytes at `p` a cursor answer (ESC [ row ; column R) at
// their start takes: all of them when they end inside one, 0 when they do not
// begin one.
std::size_t cursor_report_length(const unsigned char* p, std::size_t n) {
  if (n == 0 || p[0] != kEsc) return 0;
  if (n == 1) return 1;
  if (p[1] != '[') return 0;
  int digits[2] = {0, 0};
  int part = 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (p[i] >= '0' && p[i] <= '9') {
      ++digits[part];
    } else if (p[i] == ';' && part == 0 && digits[0] > 0) {
      part = 1;
    } else if (p[i] == 'R' && part == 1 && digits[1] > 0) {
      return i + 1;
    } else {
      return 0;
    }
  }
  return n;
}

}  // namespace

RawInput::RawInput(int fd) : ok_(hold(Hold::raw_read, fd, ICANON | ECHO | ISIG, true)) {}

RawInput::~RawInput() { release(Hold::raw_read); }

long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1'000'000;
}

int read_byte_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do ready = poll(&p, 1, ms);
  while (ready < 0 && errno == EINTR);
  // A hang-up without data, an error, or the end of input: no byte.
  if (ready <= 0 || (p.revents & POLLIN) == 0) return -1;
  unsigned char b;
  ssize_t n;
  do n = read(fd, &b, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? b : -1;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void cursor_question_sent(int fd) { g_asked = fd; }

void drop_cursor_reports() {
  const int fd = g_asked;
  if (fd < 0 || !in_foreground(fd)) return;
  // The bytes waiting are read without waiting, whole lines or not.
  termios found;
  if (tcgetattr(fd, &found) != 0) return;
  termios at_once = found;
  at_once.c_lflag &= ~(ICANON | ECHO);
  at_once.c_cc[VMIN] = 0;
  at_once.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &at_once) != 0) return;
  unsigned char waiting[512];
  int count = 0;
  ssize_t n = 0;
  if (ioctl(fd, FIONREAD, &count) == 0 && count > 0) {
    do n = read(fd, waiting, std::min(sizeof waiting, static_cast<std::size_t>(count)));
    while (n < 0 && errno == EINTR);
  }
  tcsetattr(fd, TCSANOW, &found);
  // What is not a cursor answer goes back, as if typed again, with the
  // terminal's settings of the moment.
  for (std::size_t i = 0; n > 0 && i < static_cast<std::size_t>(n);) {
    const std::size_t report = cursor_report_length(waiting + i, static_cast<std::size_t>(n) - i);
    if (report > 0) {
      i += report;
    } else {
      ioctl(fd, TIOCSTI, &waiting[i]);
      ++i;
    }
  }
  g_asked = -1;
}

}  // namespace loridex::tty
