// Screen mode: the terminal shown as the PC display.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace loridex {

struct Run;

// The display as the run sees it.
struct Screen {
  int cursor_row = 1;
  int cursor_column = 1;  // 1 to width + 1; width + 1 means the line is full
};

// Reads the display's rows and cursor; shows nothing.
void screen_setup(Run& run, TerminalSize size);
// Puts bytes on the display by the screen rules; a CR is a new line.
void screen_write(Run& run, std::string_view bytes);
// Shows the cursor again and puts the terminal's colours and region back.
void screen_restore(Run& run);

}  // namespace loridex
