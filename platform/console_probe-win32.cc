// The probe of a console's terminal sequences. A console that prints the
// sequence rather than carrying it out writes its characters (ESC shown as a
// glyph or dropped, then "[C") from the start of the cursor's row; the probe
// keeps those cells first and writes them back after, so that nothing of what
// the console showed changes.
#include "platform/console_probe-win32.h"

namespace loridex {

namespace {

constexpr SHORT kProbeCells = 4;  // ESC, '[', 'C', and one to spare

}  // namespace

bool sequences_carried_out(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info) || info.dwSize.X < kProbeCells + 1) return false;
  const COORD cursor = info.dwCursorPosition;
  const COORD start{0, cursor.Y};
  CHAR_INFO kept[kProbeCells] = {};
  SMALL_RECT cells{0, cursor.Y, kProbeCells - 1, cursor.Y};
  if (!ReadConsoleOutputW(out, kept, COORD{kProbeCells, 1}, COORD{0, 0}, &cells)) return false;

  SetConsoleCursorPosition(out, start);
  DWORD written = 0;
  WriteConsoleW(out, L"\x1b[C", 3, &written, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  const bool moved = GetConsoleScreenBufferInfo(out, &after) && after.dwCursorPosition.X == 1 &&
                     after.dwCursorPosition.Y == cursor.Y;

  cells = {0, cursor.Y, kProbeCells - 1, cursor.Y};
  WriteConsoleOutputW(out, kept, COORD{kProbeCells, 1}, COORD{0, 0}, &cells);
  SetConsoleCursorPosition(out, cursor);
  return moved;
}

}  // namespace loridex
