// The terminal on a POSIX host: its size, its cursor and standard output. A
// run in the background of its terminal asks it nothing.
// Terminal sequences sent here:
//   ESC [ 6 n   device status report: the terminal answers ESC [ row ; col R
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errno_classes-posix.h"
#include "platform/platform-posix.h"
#include "platform/settings_hold-posix.h"
#include "platform/tty-posix.h"

namespace loridex {

namespace {

constexpr int kCursorAnswerMs = 1000;  // a slow link still answers within this
// The largest row or column taken from an answer: more than any terminal has.
constexpr int kLargestAnswer = 9999;

}  // namespace

bool PosixPlatform::stdin_is_tty() {
  if (stdin_tty_ < 0) stdin_tty_ = isatty(STDIN_FILENO) == 1 ? 1 : 0;
  return stdin_tty_ == 1;
}

bool PosixPlatform::stdout_is_tty() {
  if (stdout_tty_ < 0) stdout_tty_ = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
  return stdout_tty_ == 1;
}

bool PosixPlatform::output_is_terminal() { return stdout_is_tty(); }

bool PosixPlatform::input_is_terminal() { return stdin_is_tty(); }

// The terminal that shows the display: the controlling terminal, opened for
// reading and writing, or standard output itself when standard output is a
// terminal other than that one. It stays open for the run, so that the
// settings the run changes on it can be put back on the same descriptor.
int PosixPlatform::display_terminal() {
  if (display_opened_) return display_fd_;
  display_opened_ = true;
  const bool other_terminal_on_output = stdout_is_tty() && tcgetsid(STDOUT_FILENO) != getsid(0);
  if (other_terminal_on_output) return display_fd_ = STDOUT_FILENO;
  do display_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  while (display_fd_ < 0 && errno == EINTR);
  return display_fd_;
}

TerminalSize PosixPlatform::terminal_size() {
  const int fd = display_terminal();
  winsize ws{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}

CursorPosition PosixPlatform::cursor_position() {
  const int fd = display_terminal();
  if (fd < 0) return {false, 0, 0};
  if (!tty::in_foreground(fd)) {
    // The answer would have to be read from the terminal, which stops a run
    // in the background, and emptying the display would wipe what the user
    // works on: the output goes on below the last row instead.
    winsize ws{};
    const bool rows_read = ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0;
    return {true, rows_read ? ws.ws_row : kLargestAnswer, 1};
  }
  // Break checking goes off ahead of the question: a signal meanwhile must not
  // end the run with the terminal in non-canonical mode.
  break_checking_off();
  const tty::RawInput raw(fd);
  if (!raw.ok()) return {false, 0, 0};
  tty::cursor_question_sent(fd);
  if (!tty::write_all(fd, "\x1b[6n", 4)) return {false, 0, 0};

  // Skip type-ahead up to ESC [, then read digits ; digits R, in any pieces.
  // A number is held at kLargestAnswer: an answer of any length cannot overflow.
  const long deadline = tty::now_ms() + kCursorAnswerMs;
  int state = 0;  // 0: before ESC, 1: after ESC, 2: row, 3: column
  int row = 0;
  int column = 0;
  const auto add_digit = [](int& n, int b) { n = std::min(n * 10 + (b - '0'), kLargestAnswer); };
  for (;;) {
    const long left = deadline - tty::now_ms();
    if (left <= 0) return {false, 0, 0};
    const int b = tty::read_byte_within(fd, static_cast<int>(left));
    if (b < 0) return {false, 0, 0};
    if (b == 0x1b) {
      state = 1;
    } else if (state == 1) {
      state = b == '[' ? 2 : 0;
      row = column = 0;
    } else if (state == 2 && b >= '0' && b <= '9') {
      add_digit(row, b);
    } else if (state == 2 && b == ';') {
      state = 3;
    } else if (state == 3 && b >= '0' && b <= '9') {
      add_digit(column, b);
    } else if (state == 3 && b == 'R' && row > 0 && column > 0) {
      return {true, row, column};
    } else {
      state = 0;
    }
  }
}

}  // namespace loridex
