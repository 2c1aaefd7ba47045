// The screen rules worked out byte by byte on a grid of cells, kept apart from
// the run-time's display model so that the screen fuzz target can compare the
// two. Cells hold code page 850 bytes; the start-up text is '?' in every cell.
#pragma once

#include <string_view>
#include <vector>

namespace loridex::fuzzing {

inline constexpr char kStartText = '?';

class ReferenceDisplay {
 public:
  // cursor_known false: the display is not usable and the first output empties it.
  ReferenceDisplay(int width, int rows, bool cursor_known, int row, int column);

  void write(std::string_view bytes);

  char cell(int row, int column) const { return cells_[index(row, column)]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int bells() const { return bells_; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * width_ + column - 1);
  }
  int bottom() const { return rows_ - 1; }
  void put(char b);
  void new_line();
  void scroll();
  void empty_rows(int first, int last);

  int width_, rows_;
  int row_, column_;
  bool empty_first_ = false;
  bool scroll_first_ = false;
  bool used_ = false;
  int bells_ = 0;
  std::vector<char> cells_;
};

}  // namespace loridex::fuzzing
