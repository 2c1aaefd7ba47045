// The print operations built on the type of the run's platform: where the
// program is assembled that is the host's own final class, so that each byte's
// write is made inside the print loop; elsewhere it is the platform interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/place.h"
#include "runtime/run.h"
#include "runtime/screen.h"
#include "runtime/string_space.h"

namespace loridex {

// Stream mode: a write the system refused. Only a device failure of the
// redirected device ends the run; a byte the system does not take is lost.
void stream_write_failed(Run& run, Place at, SysError e);

namespace console_detail {

// C, the current column counted from 0: 0 to width in screen mode, 0 to 255
// in stream mode, whose lines are never broken.
inline int current_column(const Run& run) {
  const ConsoleState& c = run.console;
  if (c.output_is_console) return c.display.cursor_column - 1;
  return static_cast<std::uint8_t>(c.stream_column - 1);
}

// Stream mode: one write of one byte per byte, made where the loop writes.
template <class System>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void
put_stream_byte(System& system, Run& run, Place at, std::uint8_t b) {
  const SysError e = system.write_output({&b, 1});
  if (e != SysError::none) stream_write_failed(run, at, e);
}

template <class System>
void write_stream(System& system, Run& run, Place at, std::string_view bytes) {
  std::uint8_t& column = run.console.stream_column;
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (b) {
      case 0x00:
        break;
      case 0x09:
        put_stream_byte(system, run, at, b);
        column = static_cast<std::uint8_t>(((column - 1) / 8 + 1) * 8 + 1);
        break;
      case 0x0A:
      case 0x0D:
        put_stream_byte(system, run, at, 0x0D);
        put_stream_byte(system, run, at, 0x0A);
        column = 1;
        break;
      case 0x0B:
      case 0x0C:
        put_stream_byte(system, run, at, b);
        column = 1;
        break;
      default:
        put_stream_byte(system, run, at, b);
        ++column;
    }
  }
}

template <class System>
void write_bytes(System& system, Run& run, Place at, std::string_view bytes) {
  if (run.console.output_is_console) {
    screen_write(run, bytes);
  } else {
    write_stream(system, run, at, bytes);
  }
}

// Starts a new line ahead of a string that does not fit in the rest of the
// line. The room is signed, so a stream column past the width makes even an
// empty string start a new line; at C = 0 nothing happens.
template <class System>
void fit(System& system, Run& run, Place at, std::size_t length) {
  const int column = current_column(run);
  if (column > 0 && static_cast<int>(length) > run.console.width - column) {
    write_bytes(system, run, at, "\r");
  }
}

}  // namespace console_detail

// Both print operations, writing through `system`, the run's platform:
// Platform itself or the final class it is. The fit rule, the bytes, and the
// line end if asked; on the screen the whole of it goes out as one block.
template <class System>
void print_on(System& system, Run& run, Place at, StrArg s, bool line_end) {
  const std::string_view bytes = s.view(run);
  console_detail::fit(system, run, at, bytes.size());
  console_detail::write_bytes(system, run, at, bytes);
  if (line_end) console_detail::write_bytes(system, run, at, "\r");
  if (run.console.output_is_console) screen_send(run);
  s.done(run, at);
}

}  // namespace loridex
