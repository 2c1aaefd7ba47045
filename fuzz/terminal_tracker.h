// A plain terminal, enough to follow what screen mode sends: cursor placing,
// the scrolling region, erasing, line feeds and UTF-8 glyphs one cell each.
// It reports the first byte that breaks a rule of the terminal page: a
// cursor placed off the terminal, a glyph written while the terminal waits to
// wrap or before the text colour, a region other than the view.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace loridex::fuzzing {

class TerminalTracker {
 public:
  // A glyph's UTF-8 bytes packed into one number, the first byte lowest.
  static std::uint32_t pack(std::string_view glyph);

  // Every cell shows `start` at first.
  TerminalTracker(int columns, int rows, std::string_view start);

  // Follows the bytes; nullptr, or the rule that they break.
  const char* feed(std::string_view bytes);

  std::uint32_t cell(int row, int column) const { return cells_[index(row, column)]; }
  int row() const { return row_; }
  int column() const { return column_; }  // columns + 1: waiting to wrap
  int bells() const { return bells_; }
  bool cursor_hidden() const { return hidden_; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * columns_ + column - 1);
  }
  const char* control_sequence(std::string_view params, char final);
  void line_feed();

  int columns_, rows_;
  int row_ = 1, column_ = 1;
  int top_ = 1, bottom_;
  int saved_row_ = 1, saved_column_ = 1;
  bool colour_ = false;
  bool hidden_ = false;
  int bells_ = 0;
  std::vector<std::uint32_t> cells_;
};

}  // namespace loridex::fuzzing
