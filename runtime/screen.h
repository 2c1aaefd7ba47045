// Screen mode: the PC display, shown on the terminal that standard output is.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace loridex {

struct Run;

// Reads the start cursor and fills the display's state; shows nothing.
// `size` is the terminal's size, 0 where it could not be read.
void screen_setup(Run& run, TerminalSize size);
// Puts bytes on the display by the screen rules; a CR is a new line.
void screen_write(Run& run, std::string_view bytes);
// Hands what the print operation put on the display to the terminal, in one write.
void screen_send(Run& run);
// Shows the cursor again and puts the terminal's colours and region back.
void screen_restore(Run& run);

}  // namespace loridex
