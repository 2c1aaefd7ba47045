/*
 * Draws on a console through its own calls, turning rows and columns counted from 1 in the visible
 * window into buffer cells. Placing, erasing and scrolling each read the window afresh, since it
 * can move within the buffer.
 */
#include "platform/console_calls-win32.h"

#include <algorithm>

namespace loridex {

namespace {

// With the window's Left 0 and Top 100, row 3, column 5 gives X 4, Y 102; a position outside the
// window is clamped to its nearest edge.
COORD at(const SMALL_RECT& w, int row, int column) {
  return COORD{static_cast<SHORT>(std::clamp(w.Left + column - 1, int{w.Left}, int{w.Right})),
               static_cast<SHORT>(std::clamp(w.Top + row - 1, int{w.Top}, int{w.Bottom}))};
}

}  // namespace

SMALL_RECT Win32ConsoleCalls::window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out_, &info);
  return info.srWindow;
}

void Win32ConsoleCalls::write_text(std::u16string_view text) {
  DWORD written = 0;
  WriteConsoleW(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Win32ConsoleCalls::place_cursor(int row, int column) {
  SetConsoleCursorPosition(out_, at(window(), row, column));
}

std::pair<int, int> Win32ConsoleCalls::cursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out_, &info);
  // Not clamped: a cursor above or left of the window gives a number below 1.
  return {info.dwCursorPosition.Y - info.srWindow.Top + 1,
          info.dwCursorPosition.X - info.srWindow.Left + 1};
}

void Win32ConsoleCalls::set_colours(std::uint16_t attributes) {
  colours_ = attributes;
  SetConsoleTextAttribute(out_, attributes);
}

void Win32ConsoleCalls::erase_window() {
  const SMALL_RECT w = window();
  const DWORD width = static_cast<DWORD>(w.Right - w.Left + 1);
  // Filled row by row, since one long fill would run on into buffer cells beside a window narrower
  // than the buffer.
  for (SHORT row = w.Top; row <= w.Bottom; ++row) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', width, COORD{w.Left, row}, &done);
    FillConsoleOutputAttribute(out_, colours_, width, COORD{w.Left, row}, &done);
  }
}

// The rows below the top one move up onto it, within a clip of the rows:
// the bottom row, left behind, is filled. (A destination above the window's
// first row is not taken by every console.)
void Win32ConsoleCalls::scroll_up(int top, int bottom) {
  const SMALL_RECT w = window();
  const SMALL_RECT rows{w.Left, static_cast<SHORT>(w.Top + top - 1), w.Right,
                        static_cast<SHORT>(w.Top + bottom - 1)};
  const SMALL_RECT below_top{rows.Left, static_cast<SHORT>(rows.Top + 1), rows.Right, rows.Bottom};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = colours_;
  ScrollConsoleScreenBufferW(out_, &below_top, &rows, COORD{rows.Left, rows.Top}, &fill);
}

void Win32ConsoleCalls::show_cursor(bool visible) {
  // Read first, so that the cursor keeps its size and only its visibility changes.
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(out_, &cursor);
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(out_, &cursor);
}

}  // namespace loridex
