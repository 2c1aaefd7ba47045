#include "runtime/screen.h"

#include <algorithm>

#include "runtime/run.h"
#include "runtime/screen_terminal.h"

namespace loridex {

namespace {

// When the size cannot be read, the display is taken to be the PC's 80 by 25.
constexpr TerminalSize kAssumedSize{80, 25};
// A terminal may show any row count; the display's rows are counted in 8 bits.
constexpr int kFewestRows = 2;
constexpr int kMostRows = 255;

}  // namespace

void screen_setup(Run& run, TerminalSize size) {
  ConsoleState& c = run.console;
  const bool size_read = size.columns > 0 && size.rows > 0;
  if (!size_read) size = kAssumedSize;
  const int rows = std::clamp(size.rows, kFewestRows, kMostRows);
  // Without a size there is no point in asking for the cursor: the display is emptied anyway.
  const CursorPosition cursor =
      size_read ? run.system.cursor_position() : CursorPosition{false, 0, 0};
  c.display.set_up(c.width, rows, cursor.known, cursor.row, cursor.column);
  c.terminal.set_up(c.width, rows, size.columns);
}

void screen_write(Run& run, std::string_view bytes) {
  ConsoleState& c = run.console;
  // From the first output on, an end by a signal puts the terminal back too.
  if (!bytes.empty() && !c.display.screen_used) run.system.set_display_restore(kDisplayRestore);
  c.display.write(bytes, c.terminal);
}

void screen_send(Run& run) {
  ConsoleState& c = run.console;
  if (!c.display.screen_used) return;  // nothing has reached the display yet
  c.terminal.send(run.system, c.display.cursor_row, c.display.cursor_column);
}

// The terminal's cursor already stands where the program's cursor is, or
// where an error report written after the last block left it; it is not
// moved back above such a report.
void screen_restore(Run& run) {
  ConsoleState& c = run.console;
  if (!c.display.screen_used) return;
  run.system.write_output(
      {reinterpret_cast<const std::uint8_t*>(kDisplayRestore.data()), kDisplayRestore.size()});
}

}  // namespace loridex
