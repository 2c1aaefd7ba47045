// The PC text display of screen mode as a model: its size, the cursor, the
// view that scrolls, and what each byte does there. It knows nothing of
// terminals: every change it makes to the display goes to a DisplayOutput, so
// the rules can be checked without a terminal.
#pragma once

#include <string_view>

namespace loridex {

// The changes the model makes to the display, in the order it makes them.
// Every character and every emptied cell is in the text colour, light grey on black.
// Where the output's rows are wider than the display, a row is moved or emptied
// whole, the columns past the display's width included; glyphs stay within it.
class DisplayOutput {
 public:
  virtual ~DisplayOutput() = default;
  // Every row of the display, the last one included, is emptied (the mode change).
  virtual void empty_display() = 0;
  // The view's rows move up one line and its bottom row is emptied.
  virtual void scroll_view() = 0;
  // Every row of the view is emptied (the form feed); the display's last row keeps its text.
  virtual void empty_view() = 0;
  // The characters of code page 850 bytes from (row, column) on; never past the width.
  virtual void put_glyphs(int row, int column, std::string_view bytes) = 0;
  // The display's cursor is hidden for the rest of the run.
  virtual void hide_cursor() = 0;
  virtual void bell() = 0;
};

// The display as the run sees it; rows and columns count from 1.
struct Display {
  int width = 80;
  int rows = 25;  // the view is rows 1 to rows - 1; the last row never scrolls
  int cursor_row = 1;
  int cursor_column = 1;  // 1 to width + 1; width + 1 means the line is full
  bool screen_used = false;
  bool started_on_last_row = false;
  bool mode_change_needed = false;

  int view_top() const { return 1; }
  int view_bottom() const { return rows - 1; }

  // Takes the size and the start cursor; with cursor_known false the display
  // is not usable as it stands and the first output empties it.
  void set_up(int display_width, int display_rows, bool cursor_known, int row, int column);
  // Shows bytes by the screen rules; the first byte of the run does the first-use steps.
  void write(std::string_view bytes, DisplayOutput& out);

 private:
  void first_use(DisplayOutput& out);
  void put_printable(char byte, DisplayOutput& out);
  void new_line(DisplayOutput& out);
  void control(char byte, DisplayOutput& out);
};

// Bytes that screen mode shows as characters; the other control bytes act.
constexpr bool is_printable(unsigned char b) {
  return b >= 0x20 || b <= 0x06 || b == 0x08 || (b >= 0x0E && b <= 0x1B);
}

}  // namespace loridex
