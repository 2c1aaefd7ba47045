/*
 * Replays output bytes on a grid of cells, moving a cursor and scrolling as control bytes ask. The
 * constructor only notes that the grid must be emptied or scrolled; the first non-empty write does
 * that before its own bytes. Wrapping, line ends and scrolling stay above the last row, which only
 * the first emptying clears.
 */
#include "fuzz/display_reference.h"

#include <algorithm>

namespace loridex::fuzzing {

ReferenceDisplay::ReferenceDisplay(int width, int rows, bool cursor_known, int row, int column)
    : width_(width),
      rows_(rows),
      row_(1),
      column_(1),
      cells_(static_cast<std::size_t>(width * rows), kStartText) {
  if (!cursor_known) {
    empty_first_ = true;
    return;
  }
  // A column past the display (a wider terminal) is a full line.
  row_ = std::clamp(row, 1, rows);
  column_ = std::clamp(column, 1, width + 1);
  if (row_ == rows_) {
    // The cursor is kept off the last row, so the text has to move up one row with it.
    row_ = rows_ - 1;
    scroll_first_ = true;
  }
}

void ReferenceDisplay::empty_rows(int first, int last) {
  std::fill(cells_.begin() + static_cast<long>(index(first, 1)),
            cells_.begin() + static_cast<long>(index(last, width_)) + 1, ' ');
}

void ReferenceDisplay::scroll() {
  std::copy(cells_.begin() + static_cast<long>(index(2, 1)),
            cells_.begin() + static_cast<long>(index(bottom(), width_)) + 1,
            cells_.begin() + static_cast<long>(index(1, 1)));
  empty_rows(bottom(), bottom());
}

void ReferenceDisplay::new_line() {
  column_ = 1;
  if (row_ == bottom()) {
    scroll();
  } else {
    ++row_;
  }
}

void ReferenceDisplay::put(char b) {
  // The wrap waits for the next printed byte: at width 80 the 80th byte leaves column_ at 81, and
  // a line end then moves down one row, not two.
  if (column_ == width_ + 1) new_line();
  cells_[index(row_, column_)] = b;
  ++column_;
}

void ReferenceDisplay::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!used_) {
    if (empty_first_) empty_rows(1, rows_);
    if (scroll_first_) scroll();
    used_ = true;
  }
  for (const char c : bytes) {
    switch (static_cast<unsigned char>(c)) {
      case 0x07:
        ++bells_;
        break;
      case 0x09:
        // Fills up to the next column 9, 17 and so on: from column 3, six spaces.
        do put(' ');
        while (column_ % 8 != 1);
        break;
      case 0x0A:
      case 0x0D:
        new_line();
        break;
      case 0x0B:
        row_ = 1;
        column_ = 1;
        break;
      case 0x0C:
        empty_rows(1, bottom());
        row_ = 1;
        column_ = 1;
        break;
      case 0x1C:
        // At the end of the bottom row the cursor stays put, with no scroll.
        if (column_ < width_) {
          ++column_;
        } else if (row_ != bottom()) {
          ++row_;
          column_ = 1;
        }
        break;
      case 0x1D:
        if (column_ > 1) {
          column_ = std::min(column_ - 1, width_);
        } else if (row_ != 1) {
          --row_;
          column_ = width_;
        }
        break;
      case 0x1E:
        if (row_ != 1) --row_;
        break;
      case 0x1F:
        if (row_ != bottom()) ++row_;
        break;
      default:
        put(c);
    }
  }
}

}  // namespace loridex::fuzzing
