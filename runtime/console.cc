#include "runtime/console.h"

#include <optional>

#include "runtime/run.h"
#include "runtime/screen.h"
#include "runtime/termination.h"

namespace loridex {

namespace {

constexpr int kFullWidth = 80;
constexpr int kNarrowWidth = 40;

// C, the current column counted from 0: 0 to width in screen mode, 0 to 255
// in stream mode, whose lines are never broken.
int current_column(const Run& run) {
  const ConsoleState& c = run.console;
  if (c.output_is_console) return c.display.cursor_column - 1;
  return static_cast<std::uint8_t>(c.stream_column - 1);
}

// Stream mode: one write of one byte per byte. Only a device failure of the
// redirected device ends the run; a byte the system does not take is lost.
void put_stream_byte(Run& run, Place at, std::uint8_t b) {
  const SysError e = run.system.write_output({&b, 1});
  if (e == SysError::none) return;
  if (const std::optional<Error> error = failure_error(Request::write, e)) {
    fatal_error(run, *error, at);
  }
}

void write_stream(Run& run, Place at, std::string_view bytes) {
  std::uint8_t& column = run.console.stream_column;
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (b) {
      case 0x00:
        break;
      case 0x09:
        put_stream_byte(run, at, b);
        column = static_cast<std::uint8_t>(((column - 1) / 8 + 1) * 8 + 1);
        break;
      case 0x0A:
      case 0x0D:
        put_stream_byte(run, at, 0x0D);
        put_stream_byte(run, at, 0x0A);
        column = 1;
        break;
      case 0x0B:
      case 0x0C:
        put_stream_byte(run, at, b);
        column = 1;
        break;
      default:
        put_stream_byte(run, at, b);
        ++column;
    }
  }
}

void write_bytes(Run& run, Place at, std::string_view bytes) {
  if (run.console.output_is_console) {
    screen_write(run, bytes);
  } else {
    write_stream(run, at, bytes);
  }
}

// Starts a new line ahead of a string that does not fit in the rest of the
// line. The room is signed, so a stream column past the width makes even an
// empty string start a new line; at C = 0 nothing happens.
void fit(Run& run, Place at, std::size_t length) {
  const int column = current_column(run);
  if (column > 0 && static_cast<int>(length) > run.console.width - column) {
    write_bytes(run, at, "\r");
  }
}

}  // namespace

// The display is read whatever the destination: a terminal narrower than 80
// columns gives width 40 in stream mode too; no terminal, or a size that
// cannot be read, gives 80. The cursor is asked for only in screen mode.
void setup_console(Run& run) {
  ConsoleState& c = run.console;
  c.output_is_console = run.system.output_is_terminal();
  c.input_is_console = run.system.input_is_terminal();
  const TerminalSize size = run.system.terminal_size();
  const bool size_read = size.columns > 0 && size.rows > 0;
  c.width = size_read && size.columns < kFullWidth ? kNarrowWidth : kFullWidth;
  c.stream_column = 1;
  if (c.output_is_console) screen_setup(run, size);
}

namespace {

// Both print operations: the fit rule, the bytes, and the line end if asked;
// on the screen the whole of it goes out as one block.
void print(Run& run, Place at, StrArg& s, bool line_end) {
  const std::string_view bytes = s.view(run);
  fit(run, at, bytes.size());
  write_bytes(run, at, bytes);
  if (line_end) write_bytes(run, at, "\r");
  if (run.console.output_is_console) screen_send(run);
  s.done(run, at);
}

}  // namespace

void print_text(Run& run, Place at, StrArg s) { print(run, at, s, false); }

void print_line(Run& run, Place at, StrArg s) { print(run, at, s, true); }

void restore_console(Run& run) {
  if (run.console.output_is_console) screen_restore(run);
}

}  // namespace loridex
