// Break checking and the key prompt on a Windows host.
//
// Break checking off means: the console's processed input off on standard
// input, so that Ctrl-C comes as a key like any other, and a control handler
// that ignores Ctrl-C and Ctrl-Break. Line input and its echo are off too, so
// that no key typed during the run shows on the display (a console on a
// terminal, as under wine, echoes keys as they come while they are on). Every end of the run puts
// the input mode back; so does the close of the console, or the end of the session, which also
// restores the display before the process ends. The handler is there from the start, so that an
// interrupt before break checking is off, which ends the run, also leaves the console as it was
// found.
#include "platform/console_state-win32.h"
#include "platform/platform-win32.h"

namespace loridex {

namespace win32_console {

void put_input_back() {
  if (InterlockedExchange(&g_restore.input_changed, 0) == 0) return;
  SetConsoleMode(g_restore.input, g_restore.input_mode);
}

namespace {

BOOL WINAPI on_control_event(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interrupt && g_restore.break_off) return TRUE;
  put_output_back(true);
  put_input_back();
  return FALSE;  // the system's own handler ends the process
}

}  // namespace

void handle_control_events() { SetConsoleCtrlHandler(on_control_event, TRUE); }

}  // namespace win32_console

using win32_console::g_restore;

namespace {

constexpr DWORD kKeyPauseMs = 50;

// Keys that do not end the wait alone: Shift, Ctrl, Alt, the locks, Windows.
bool modifier_only(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Win32Platform::break_checking_off() {
  if (g_restore.break_off) return;
  InterlockedExchange(&g_restore.break_off, 1);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (g_restore.input_changed == 0 && GetConsoleMode(in, &mode)) {
    g_restore.input = in;
    g_restore.input_mode = mode;
    constexpr DWORD kOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    if (SetConsoleMode(in, mode & ~kOff)) {
      InterlockedExchange(&g_restore.input_changed, 1);
    }
  }
}

void Win32Platform::break_checking_restore() {
  win32_console::put_input_back();
  InterlockedExchange(&g_restore.break_off, 0);
}

// One key press read from the console, after the type-ahead is discarded;
// standard input that is not the console is never read.
void Win32Platform::wait_for_key() {
  release_closed_files();
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return;
  Sleep(kKeyPauseMs);
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD event{};
    DWORD n = 0;
    // A console that fails to give input has no key to give: the run ends without one.
    if (!ReadConsoleInputW(in, &event, 1, &n) || n == 0) return;
    if (event.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    if (key.bKeyDown && !modifier_only(key.wVirtualKeyCode)) return;
  }
}

}  // namespace loridex
