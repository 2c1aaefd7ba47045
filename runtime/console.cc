#include "runtime/console.h"

#include <optional>

#include "runtime/console_print.h"
#include "runtime/run.h"
#include "runtime/screen.h"
#include "runtime/termination.h"

namespace loridex {

namespace {

constexpr int kFullWidth = 80;
constexpr int kNarrowWidth = 40;

}  // namespace

void stream_write_failed(Run& run, Place at, SysError e) {
  if (const std::optional<Error> error = failure_error(Request::write, e)) {
    fatal_error(run, *error, at);
  }
}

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

void print_text(Run& run, Place at, StrArg s) { print_on(run.system, run, at, s, false); }

void print_line(Run& run, Place at, StrArg s) { print_on(run.system, run, at, s, true); }

void restore_console(Run& run) {
  if (run.console.output_is_console) screen_restore(run);
}

}  // namespace loridex
