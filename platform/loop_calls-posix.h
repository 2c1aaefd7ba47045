// The two system services that a run's loops call for every block read and
// every byte written, defined inline: where the program is built on
// PosixPlatform itself they are made inside those loops.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/errno_classes-posix.h"
#include "platform/platform-posix.h"

namespace loridex {

[[gnu::always_inline]] inline ReadResult PosixPlatform::read_block(int handle,
                                                                   std::span<std::uint8_t> buffer) {
  const auto limit = std::find_if(read_limits_.begin(), read_limits_.end(),
                                  [&](const ReadLimit& l) { return l.handle == handle; });
  if (limit != read_limits_.end() && std::cmp_less(limit->left, buffer.size())) {
    buffer = buffer.first(static_cast<std::size_t>(std::max<off_t>(limit->left, 0)));
  }
  for (;;) {
    const ssize_t n = buffer.empty() ? 0 : read(handle, buffer.data(), buffer.size());
    if (n >= 0) {
      if (limit != read_limits_.end()) limit->left -= n;
      return {SysError::none, static_cast<std::size_t>(n)};
    }
    if (errno != EINTR) return {file_error_class(errno), 0};
  }
}

[[gnu::always_inline]] inline SysError PosixPlatform::write_output(
    std::span<const std::uint8_t> bytes) {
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

}  // namespace loridex
