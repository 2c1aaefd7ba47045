#include "runtime/screen.h"

#include "runtime/run.h"

namespace loridex {

void screen_setup(Run& run, TerminalSize) { run.console.screen = Screen{}; }

void screen_write(Run& run, std::string_view bytes) {
  Screen& s = run.console.screen;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      static constexpr std::uint8_t kNewLine[] = {'\r', '\n'};
      run.system.write_output(kNewLine);
      s.cursor_column = 1;
    } else {
      const auto b = static_cast<std::uint8_t>(c);
      run.system.write_output({&b, 1});
      if (s.cursor_column <= run.console.width) ++s.cursor_column;
    }
  }
}

void screen_restore(Run&) {}

}  // namespace loridex
