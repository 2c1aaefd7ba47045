// Screen mode on a terminal. The terminal's own automatic wrap never decides
// a line break: the cursor is placed explicitly before a glyph whenever the
// terminal's cursor is not known to stand there already, so no glyph is ever
// written while the terminal waits to wrap after its last column. Emptied
// cells are written as spaces in the text colour, since not every terminal
// fills an erase with the current background. Glyphs past the terminal's
// last column (a 40-column display on a narrower terminal) are not shown.
// On a terminal wider than the display the rows are the terminal's: a scroll
// moves all their columns, and a row that the display empties (a scroll's new
// bottom row, the view at a form feed, every row at a mode change) is emptied
// across all of them, so no older text stays to the right of the display.
//
// Terminal sequences sent:
//   ESC [ 0 ; 37 ; 40 m   SGR: the text colour, light grey on black, ahead of
//                         the first character or emptied cell of each block
//   ESC [ row ; col H     CUP: places the cursor
//   SP ... SP             an emptied row: one space for each of the terminal's columns
//   ESC [ H ESC [ 2 J     cursor home, then the whole terminal erased (mode change)
//   ESC [ 1 ; bottom r    DECSTBM: scrolling region = the view; moves the cursor home
//   LF                    on the region's bottom row: the region scrolls up one line
//   ESC [ r               DECSTBM: the full region again; moves the cursor home
//   ESC [ ? 25 l          DECTCEM: hides the cursor (first use)
//   BEL                   the bell
// and to put the terminal back (kDisplayRestore):
//   ESC 7                 DECSC: saves the cursor position
//   ESC [ r               the full region, in case a scroll was cut short
//   ESC 8                 DECRC: the cursor back where it stood
//   ESC [ 0 m             SGR: the terminal's default colours
//   ESC [ ? 25 h          DECTCEM: shows the cursor
#include "runtime/screen_terminal.h"

#include <algorithm>

#include "runtime/cp850_glyphs.h"

namespace loridex {

void ScreenTerminal::set_up(int width, int rows, int terminal_columns) {
  rows_ = rows;
  terminal_columns_ = terminal_columns;
  shown_columns_ = std::min(width, terminal_columns);
}

void ScreenTerminal::text_colour() {
  if (colour_set_) return;
  block_ += "\x1b[0;37;40m";
  colour_set_ = true;
}

void ScreenTerminal::place(int row, int column) {
  column = std::min(column, terminal_columns_);
  if (row == at_row_ && column == at_column_) return;
  block_ += "\x1b[";
  block_ += std::to_string(row);
  block_ += ';';
  block_ += std::to_string(column);
  block_ += 'H';
  at_row_ = row;
  at_column_ = column;
}

void ScreenTerminal::empty_row(int row) {
  text_colour();
  place(row, 1);
  block_.append(static_cast<std::size_t>(terminal_columns_), ' ');
  at_row_ = 0;  // waiting to wrap
}

void ScreenTerminal::empty_display() {
  text_colour();
  block_ += "\x1b[H\x1b[2J";
  at_row_ = 0;
  for (int row = 1; row <= rows_; ++row) empty_row(row);
}

void ScreenTerminal::scroll_view() {
  const int bottom = rows_ - 1;
  // A one-row region is not handled alike by all terminals: a one-row view is emptied.
  if (bottom >= 2) {
    text_colour();
    block_ += "\x1b[1;" + std::to_string(bottom) + "r";
    at_row_ = 0;
    place(bottom, 1);
    block_ += "\n\x1b[r";
    at_row_ = 0;
  }
  empty_row(bottom);
}

void ScreenTerminal::empty_view() {
  for (int row = 1; row < rows_; ++row) empty_row(row);
}

void ScreenTerminal::put_glyphs(int row, int column, std::string_view bytes) {
  text_colour();
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (column > shown_columns_) break;
    place(row, column);
    block_ += cp850_glyph(b);
    ++column;
    at_column_ = column;
    // After the last column the terminal waits to wrap; after a glyph of
    // uncertain width its cursor may stand anywhere.
    if (column > terminal_columns_ || glyph_width_uncertain(b)) at_row_ = 0;
  }
}

void ScreenTerminal::hide_cursor() { block_ += "\x1b[?25l"; }

void ScreenTerminal::bell() { block_ += '\a'; }

void ScreenTerminal::send(Platform& system, int cursor_row, int cursor_column) {
  // A print that only moved the cursor (an empty line) still moves the terminal's.
  if (block_.empty() && cursor_row == sent_row_ && cursor_column == sent_column_) return;
  place(cursor_row, cursor_column);
  sent_row_ = cursor_row;
  sent_column_ = cursor_column;
  // Screen mode has no failure: the outcome is not examined.
  system.write_output({reinterpret_cast<const std::uint8_t*>(block_.data()), block_.size()});
  block_.clear();
  colour_set_ = false;
  // Anything written between blocks (the error report) moves the cursor.
  at_row_ = 0;
}

}  // namespace loridex
