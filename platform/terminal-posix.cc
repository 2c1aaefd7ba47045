// The terminal on a POSIX host: its size, its cursor, standard output and the
// key read. Terminal sequences sent here:
//   ESC [ 6 n   device status report: the terminal answers ESC [ row ; col R
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_classes.h"
#include "platform/posix_platform.h"

namespace loridex {

namespace {

constexpr int kCursorAnswerMs = 1000;  // a slow link still answers within this
constexpr int kKeyTailMs = 30;         // the rest of a key that sends several bytes
constexpr long kKeyPauseNs = 50'000'000;

// The controlling terminal, opened for each use and closed after it.
class TerminalHandle {
 public:
  TerminalHandle() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TerminalHandle() {
    if (fd_ >= 0) close(fd_);
  }
  TerminalHandle(const TerminalHandle&) = delete;
  TerminalHandle& operator=(const TerminalHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Non-canonical input without echo for as long as it lives.
class RawInput {
 public:
  explicit RawInput(int fd) : fd_(fd), ok_(tcgetattr(fd, &saved_) == 0) {
    if (!ok_) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ok_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawInput() {
    if (ok_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  termios saved_{};
  bool ok_;
};

long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1'000'000;
}

// One byte from fd within `ms`; -1 when none came.
int read_byte_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, ms);
  if (ready <= 0 || (p.revents & POLLIN) == 0) return -1;
  unsigned char b;
  return read(fd, &b, 1) == 1 ? b : -1;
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

}  // namespace

bool PosixPlatform::output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixPlatform::input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

TerminalSize PosixPlatform::terminal_size() {
  const TerminalHandle tty;
  winsize ws{};
  if (tty.fd() < 0 || ioctl(tty.fd(), TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}

CursorPosition PosixPlatform::cursor_position() {
  const TerminalHandle tty;
  if (tty.fd() < 0) return {false, 0, 0};
  const RawInput raw(tty.fd());
  if (!raw.ok() || !write_all(tty.fd(), "\x1b[6n", 4)) return {false, 0, 0};

  // Skip type-ahead up to ESC [, then read digits ; digits R, in any pieces.
  const long deadline = now_ms() + kCursorAnswerMs;
  int state = 0;  // 0: before ESC, 1: after ESC, 2: row, 3: column
  int row = 0;
  int column = 0;
  for (;;) {
    const long left = deadline - now_ms();
    if (left <= 0) return {false, 0, 0};
    const int b = read_byte_within(tty.fd(), static_cast<int>(left));
    if (b < 0) return {false, 0, 0};
    if (b == 0x1b) {
      state = 1;
    } else if (state == 1) {
      state = b == '[' ? 2 : 0;
      row = column = 0;
    } else if (state == 2 && b >= '0' && b <= '9') {
      row = row * 10 + (b - '0');
    } else if (state == 2 && b == ';') {
      state = 3;
    } else if (state == 3 && b >= '0' && b <= '9') {
      column = column * 10 + (b - '0');
    } else if (state == 3 && b == 'R' && row > 0 && column > 0) {
      return {true, row, column};
    } else {
      state = 0;
    }
  }
}

SysError PosixPlatform::write_output(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, size);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // Standard output was left non-blocking by whoever started us: wait for room.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      return n < 0 ? output_error_class(errno) : SysError::none;
    }
  }
  return SysError::none;
}

void PosixPlatform::wait_for_key() {
  const timespec pause{0, kKeyPauseNs};
  nanosleep(&pause, nullptr);
  const int fd = STDIN_FILENO;
  tcflush(fd, TCIFLUSH);
  const RawInput raw(fd);
  if (read_byte_within(fd, -1) < 0) return;
  // A key that sends several bytes (an arrow key sends ESC [ A) is taken whole.
  while (read_byte_within(fd, kKeyTailMs) >= 0) {
  }
}

}  // namespace loridex
