// The key read of the prompt after an error report: a short pause, the
// type-ahead discarded, then one key press read in non-canonical mode without
// echo. Ctrl-C is a key like any other here, since the signal keys are off. A
// late answer to the display's cursor question (ESC [ row ; column R) is no
// key, and a run in the background of its terminal has no key to wait for.
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform-posix.h"
#include "platform/settings_hold-posix.h"
#include "platform/signals_blocked-posix.h"
#include "platform/tty-posix.h"

namespace loridex {

namespace {

constexpr long kKeyPauseNs = 50'000'000;
// A key's later bytes follow its first at once; on a slow link allow this long
// for each while the key is not yet complete.
constexpr int kKeyByteMs = 200;
// After a complete key, bytes that still follow within this belong to it too.
constexpr int kKeyTailMs = 30;
// The most bytes taken as one key: a stream of input cannot hold the run.
constexpr int kMaxKeyBytes = 64;

constexpr int kEsc = 0x1B;

// How many more bytes complete a key that began with `first`, so far as the
// first byte tells: a UTF-8 lead byte names its own length.
int utf8_continuations(int first) {
  if (first >= 0xC0 && first <= 0xDF) return 1;
  if (first >= 0xE0 && first <= 0xEF) return 2;
  if (first >= 0xF0 && first <= 0xF7) return 3;
  return 0;
}

// Whether the parameter bytes of ESC [ ... R are digits ; digits.
class PositionShape {
 public:
  void add(int b) {
    if (b >= '0' && b <= '9') {
      ++digits_[semicolons_ == 0 ? 0 : 1];
    } else if (b == ';') {
      ++semicolons_;
    } else {
      other_ = true;
    }
  }
  bool holds() const { return !other_ && semicolons_ == 1 && digits_[0] > 0 && digits_[1] > 0; }

 private:
  int digits_[2] = {0, 0};
  int semicolons_ = 0;
  bool other_ = false;
};

// Takes the rest of a key that sends several bytes, so that none of it is left
// for whoever reads the terminal next: an escape sequence (ESC [ parameters
// final byte, ESC O letter, ESC and one byte), a UTF-8 character, and whatever
// else follows at once. True when the bytes were a cursor position report
// rather than a key; then nothing after it is taken.
bool take_rest_of_key(int fd, int first) {
  int taken = 1;
  auto next = [&](int ms) {
    if (taken >= kMaxKeyBytes) return -1;
    const int b = tty::read_byte_within(fd, ms);
    if (b >= 0) ++taken;
    return b;
  };
  if (first == kEsc) {
    const int second = next(kKeyByteMs);
    if (second == '[') {
      PositionShape shape;
      int b;
      while ((b = next(kKeyByteMs)) >= 0x20 && b <= 0x3F) shape.add(b);  // parameters
      if (b == 'R' && shape.holds()) return true;
    } else if (second == 'O') {
      next(kKeyByteMs);
    }
  } else {
    for (int n = utf8_continuations(first); n > 0 && next(kKeyByteMs) >= 0; --n) {
    }
  }
  while (next(kKeyTailMs) >= 0) {
  }
  return false;
}

}  // namespace

void PosixPlatform::wait_for_key() {
  const int fd = STDIN_FILENO;
  if (!stdin_is_tty()) return;  // standard input that is not the terminal is never read
  // In the background the read would stop the run (SIGTTIN): no key can come.
  if (!tty::in_foreground(fd)) return;
  const timespec pause{0, kKeyPauseNs};
  nanosleep(&pause, nullptr);
  tty::discard_input(fd);
  const tty::RawInput raw(fd);
  // A terminal that cannot be set up, or that hangs up (end of file, EIO),
  // has no key to give: the run ends without one. So does a run sent to the
  // background during the wait, once input comes.
  if (!raw.ok()) return;
  // SIGTTIN held off: a read from the background of the terminal then fails
  // instead of stopping the run.
  const SignalsBlocked never_stopped{SIGTTIN};
  for (;;) {
    const int first = tty::read_byte_within(fd, -1);
    if (first < 0 || !take_rest_of_key(fd, first)) return;
  }
}

}  // namespace loridex
