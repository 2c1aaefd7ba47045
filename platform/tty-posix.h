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

// Notes that fd's terminal was asked where its cursor is: its answer may come
// late, or twice, and would then be left for whoever reads the terminal next.
void cursor_question_sent(int fd);
// Takes the cursor answers that have come so far from the terminal asked, and
// gives every other byte waiting there back to the terminal's input, so that
// the keys the user typed stay theirs. Async-signal-safe.
void drop_cursor_reports();

}  // namespace loridex::tty
