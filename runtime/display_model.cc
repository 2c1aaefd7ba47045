#include "runtime/display_model.h"

#include <algorithm>

namespace loridex {

void Display::set_up(int display_width, int display_rows, bool cursor_known, int row, int column) {
  width = display_width;
  rows = display_rows;
  mode_change_needed = !cursor_known;
  screen_used = false;
  started_on_last_row = false;
  if (mode_change_needed) {
    cursor_row = 1;
    cursor_column = 1;
    return;
  }
  // A terminal wider than the display may report a column past it: the line is full.
  cursor_row = std::clamp(row, 1, rows);
  cursor_column = std::clamp(column, 1, width + 1);
  if (cursor_row == rows) {
    cursor_row = rows - 1;
    started_on_last_row = true;
  }
}

void Display::write(std::string_view bytes, DisplayOutput& out) {
  if (bytes.empty()) return;
  if (!screen_used) first_use(out);

  // A string that fits in the rest of the line and holds no control byte goes
  // out as one block.
  const bool fits = cursor_column - 1 + static_cast<long>(bytes.size()) <= width;
  if (fits && std::none_of(bytes.begin(), bytes.end(),
                           [](char b) { return static_cast<unsigned char>(b) < 0x20; })) {
    out.put_glyphs(cursor_row, cursor_column, bytes);
    cursor_column += static_cast<int>(bytes.size());
    return;
  }
  for (const char b : bytes) {
    if (is_printable(static_cast<unsigned char>(b))) {
      put_printable(b, out);
    } else {
      control(b, out);
    }
  }
}

void Display::first_use(DisplayOutput& out) {
  out.hide_cursor();
  if (mode_change_needed) out.empty_display();
  if (started_on_last_row) out.scroll_view();
  screen_used = true;
}

void Display::put_printable(char byte, DisplayOutput& out) {
  if (cursor_column > width) new_line(out);
  out.put_glyphs(cursor_row, cursor_column, std::string_view(&byte, 1));
  ++cursor_column;
}

void Display::new_line(DisplayOutput& out) {
  cursor_column = 1;
  if (cursor_row >= view_bottom()) {
    out.scroll_view();
  } else {
    ++cursor_row;
  }
}

void Display::control(char byte, DisplayOutput& out) {
  switch (static_cast<unsigned char>(byte)) {
    case 0x07:
      out.bell();
      break;
    case 0x09:  // spaces up to the next column 8k + 1, at least one
      do put_printable(' ', out);
      while ((cursor_column - 1) % 8 != 0);
      break;
    case 0x0A:
    case 0x0D:
      new_line(out);
      break;
    case 0x0B:
      cursor_row = view_top();
      cursor_column = 1;
      break;
    case 0x0C:
      out.empty_view();
      cursor_row = view_top();
      cursor_column = 1;
      break;
    case 0x1C:  // right; past the last column to the next row, but not below the view
      if (cursor_column < width) {
        ++cursor_column;
      } else if (cursor_row < view_bottom()) {
        ++cursor_row;
        cursor_column = 1;
      }
      break;
    case 0x1D:  // left; from column 1 to the end of the row above, but not above the view
      if (cursor_column > 1) {
        cursor_column = std::min(cursor_column - 1, width);
      } else if (cursor_row > view_top()) {
        --cursor_row;
        cursor_column = width;
      }
      break;
    case 0x1E:
      if (cursor_row > view_top()) --cursor_row;
      break;
    case 0x1F:
      if (cursor_row < view_bottom()) ++cursor_row;
      break;
  }
}

}  // namespace loridex
