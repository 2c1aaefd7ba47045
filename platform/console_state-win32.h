// What the run changes on the console, kept so that every end of the run,
// and the console's close and shutdown events, can put it back. The control
// handler runs on a thread of its own and reaches nothing else.
#pragma once

#include <windows.h>

#include <cstddef>

namespace loridex::win32_console {

struct ConsoleRestore {
  char display[128];  // the bytes that put the display back
  volatile LONG display_length = 0;
  HANDLE output = nullptr;       // standard output, when it is the console
  DWORD output_mode = 0;         // its mode as found
  UINT output_code_page = 0;     // the console's output code page as found
  WORD attributes = 0;           // its colours as found
  CONSOLE_CURSOR_INFO cursor{};  // its cursor as found
  bool vt = false;               // the console takes terminal sequences
  volatile LONG output_changed = 0;
  HANDLE input = nullptr;  // standard input, when it is the console
  DWORD input_mode = 0;
  volatile LONG input_changed = 0;
  volatile LONG break_off = 0;  // Ctrl-C and Ctrl-Break are ignored
};

extern ConsoleRestore g_restore;

// Puts the output's mode, code page, colours and cursor back, once; with
// `with_display` first the display's restore bytes, for an end from outside.
void put_output_back(bool with_display);
// Puts the input mode back, once.
void put_input_back();
// Installs the control handler, once.
void handle_control_events();

}  // namespace loridex::win32_console
