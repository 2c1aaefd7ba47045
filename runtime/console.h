// Console output: the two print operations, the fit rule, and the choice made
// once at start-up between the terminal's screen and a stream of bytes.
#pragma once

#include <cstdint>

#include "runtime/display_model.h"
#include "runtime/place.h"
#include "runtime/screen_terminal.h"
#include "runtime/strings.h"

namespace loridex {

struct Run;

// The console state of the run, filled by setup_console.
struct ConsoleState {
  bool output_is_console = false;  // screen mode when set, stream mode when clear
  bool input_is_console = false;   // read by the key prompt of an error end
  std::uint8_t width = 80;         // 80, or 40 on a terminal narrower than 80 columns
  std::uint8_t stream_column = 1;  // stream mode: counts from 1, modulo 256
  Display display;                 // screen mode: the display, its view and cursor
  ScreenTerminal terminal;         // screen mode: the terminal that shows the display
};

// Chooses screen or stream mode once and reads the display's size.
void setup_console(Run& run);
// Writes the bytes of s, on a new line first when they do not fit in the rest of this one.
void print_text(Run& run, Place at, StrArg s);
// As print_text, then a line end.
void print_line(Run& run, Place at, StrArg s);
// Puts the terminal back as it was before the run, in screen mode.
void restore_console(Run& run);

}  // namespace loridex
