// Small tools for the terminal on a POSIX host, shared by the display and
// the keyboard code.
#pragma once

#include <termios.h>

#include <cstddef>

namespace loridex::tty {

// Non-canonical input without echo or signal keys for as long as it lives;
// not ok, and nothing changed, in the background of the terminal.
class RawInput {
 public:
  explicit RawInput(int fd);
  ~RawInput();
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Milliseconds of a monotonic clock.
long now_ms();
// One byte from fd within `ms` (-1: no limit); -1 when none came, at the end
// of input, and when the terminal has hung up.
int read_byte_within(int fd, int ms);
// Writes every byte, going on after interruptions; false when the terminal fails.
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace loridex::tty
