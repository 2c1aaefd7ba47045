#include "platform/tty-posix.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/settings_hold-posix.h"

namespace loridex::tty {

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

}  // namespace loridex::tty
