// The console on a Windows host: which handles are the console, its window's
// size and cursor, and standard output.
//
// Standard output is the console when GetConsoleMode succeeds on it. The
// console reports its window and cursor exactly, so no query is sent: the
// display is the window, and the cursor is known whenever it lies inside it.
// The display is drawn with the screen encoder's terminal sequences, in UTF-8,
// once the console takes them (virtual-terminal processing, Windows 10 and
// later) and is seen to carry them out, or has no visible window, since then
// a terminal draws it: a console may accept the mode and print the sequences
// as text in its window. A console that refuses them, or does not carry
// them out, has the same sequences carried out through its own interface
// (console_sequences.h), with the wrap at the end of a line off, since the
// encoder places every glyph itself. The cursor is hidden and shown through
// the console's interface on both paths, since a console that carries out
// the rest may ignore the sequence for it. Either way the console's modes,
// code page, colours and cursor go back at every end.
#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/console_calls-win32.h"
#include "platform/console_probe-win32.h"
#include "platform/console_sequences.h"
#include "platform/console_state-win32.h"
#include "platform/error_classes-win32.h"
#include "platform/platform-win32.h"

namespace loridex {

namespace win32_console {

ConsoleRestore g_restore;

void put_output_back(bool with_display) {
  if (InterlockedExchange(&g_restore.output_changed, 0) == 0) return;
  const HANDLE out = g_restore.output;
  if (g_restore.vt) {
    if (with_display && g_restore.display_length > 0) {
      DWORD written = 0;
      WriteFile(out, g_restore.display, static_cast<DWORD>(g_restore.display_length), &written,
                nullptr);
    }
  } else {
    SetConsoleTextAttribute(out, g_restore.attributes);
  }
  CONSOLE_CURSOR_INFO cursor = g_restore.cursor;
  cursor.bVisible = TRUE;
  SetConsoleCursorInfo(out, &cursor);
  SetConsoleMode(out, g_restore.output_mode);
  SetConsoleOutputCP(g_restore.output_code_page);
}

}  // namespace win32_console

using win32_console::g_restore;

namespace {

HANDLE standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool is_console(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// True when the console has no visible window of its own: a terminal draws
// it (a pseudo-console, or a terminal behind a compatibility layer), and
// carries the sequences out although the console's own model of the screen
// holds them as text. The window's library is loaded only for this question.
bool drawn_by_a_terminal() {
  const HWND window = GetConsoleWindow();
  if (window == nullptr) return true;
  const HMODULE user = LoadLibraryW(L"user32.dll");
  if (user == nullptr) return false;
  using IsVisible = BOOL(WINAPI*)(HWND);
  const auto visible = reinterpret_cast<IsVisible>(
      reinterpret_cast<void (*)()>(GetProcAddress(user, "IsWindowVisible")));
  const bool hidden = visible != nullptr && visible(window) == FALSE;
  FreeLibrary(user);
  return hidden;
}

// The cursor shown or hidden as the last of the encoder's sequences for it in
// `bytes` asks, through the console's interface.
void follow_cursor_sequences(HANDLE out, std::string_view bytes) {
  const std::size_t hide = bytes.rfind("\x1b[?25l");
  const std::size_t show = bytes.rfind("\x1b[?25h");
  if (hide == std::string_view::npos && show == std::string_view::npos) return;
  const bool visible =
      hide == std::string_view::npos || (show != std::string_view::npos && show > hide);
  CONSOLE_CURSOR_INFO cursor{};
  if (!GetConsoleCursorInfo(out, &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(out, &cursor);
}

// The console's window and cursor: of standard output when it is the
// console, else of the process's console, if it has one.
bool console_info(CONSOLE_SCREEN_BUFFER_INFO& info) {
  if (is_console(standard_output())) {
    return GetConsoleScreenBufferInfo(standard_output(), &info) != 0;
  }
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetConsoleScreenBufferInfo(console, &info) != 0;
  CloseHandle(console);
  return ok;
}

}  // namespace

bool Win32Platform::output_is_terminal() { return is_console(standard_output()); }

bool Win32Platform::input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

TerminalSize Win32Platform::terminal_size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console_info(info)) return {0, 0};
  return {info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1};
}

CursorPosition Win32Platform::cursor_position() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(standard_output(), &info)) return {false, 0, 0};
  const SMALL_RECT& w = info.srWindow;
  const COORD c = info.dwCursorPosition;
  if (c.X < w.Left || c.X > w.Right || c.Y < w.Top || c.Y > w.Bottom) return {false, 0, 0};
  return {true, c.Y - w.Top + 1, c.X - w.Left + 1};
}

// The first bytes for the display make the console ready for it.
void Win32Platform::set_display_restore(std::string_view bytes) {
  g_restore.display_length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof g_restore.display);
  std::copy_n(bytes.data(), n, g_restore.display);
  g_restore.display_length = static_cast<LONG>(n);
  if (g_restore.output != nullptr) return;

  const HANDLE out = standard_output();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleMode(out, &g_restore.output_mode) || !GetConsoleScreenBufferInfo(out, &info)) {
    return;
  }
  g_restore.output = out;
  g_restore.output_code_page = GetConsoleOutputCP();
  g_restore.attributes = info.wAttributes;
  GetConsoleCursorInfo(out, &g_restore.cursor);
  const DWORD mode = g_restore.output_mode | ENABLE_PROCESSED_OUTPUT;
  g_restore.vt = SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
                 (sequences_carried_out(out) || drawn_by_a_terminal());
  if (!g_restore.vt) {
    SetConsoleMode(out, mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT |
                                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    console_calls_ = std::make_unique<Win32ConsoleCalls>(out, info.wAttributes);
    sequences_ = std::make_unique<ConsoleSequences>(*console_calls_, info.wAttributes);
  }
  SetConsoleOutputCP(CP_UTF8);
  InterlockedExchange(&g_restore.output_changed, 1);
}

SysError Win32Platform::write_output(std::span<const std::uint8_t> bytes) {
  release_closed_files();
  if (sequences_ != nullptr) {
    sequences_->write(bytes);  // the display has no failure
    return SysError::none;
  }
  const HANDLE out = standard_output();
  const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return output_error_class(GetLastError(), output_device(out));
    }
    if (written == 0) return SysError::none;  // not taken: the bytes are lost
    bytes = bytes.subspan(written);
  }
  if (g_restore.vt && out == g_restore.output) follow_cursor_sequences(out, text);
  return SysError::none;
}

}  // namespace loridex
