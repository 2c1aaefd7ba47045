// The key read of the prompt after an error report.
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix_platform.h"
#include "platform/tty-posix.h"

namespace loridex {

namespace {

constexpr long kKeyPauseNs = 50'000'000;
constexpr int kKeyTailMs = 30;  // the rest of a key that sends several bytes

}  // namespace

void PosixPlatform::wait_for_key() {
  const timespec pause{0, kKeyPauseNs};
  nanosleep(&pause, nullptr);
  const int fd = STDIN_FILENO;
  tcflush(fd, TCIFLUSH);
  const tty::RawInput raw(fd);
  if (tty::read_byte_within(fd, -1) < 0) return;
  // A key that sends several bytes (an arrow key sends ESC [ A) is taken whole.
  while (tty::read_byte_within(fd, kKeyTailMs) >= 0) {
  }
}

}  // namespace loridex
