// Screen mode on a terminal: the display model's changes as terminal
// sequences, collected so that one print operation goes out in one write.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/display_model.h"

namespace loridex {

// Puts the terminal back at the end of the run, also from the signal handler:
// full scrolling region with the cursor left where it stands, default colours,
// cursor shown.
inline constexpr std::string_view kDisplayRestore = "\0337\033[r\0338\033[0m\033[?25h";

class ScreenTerminal final : public DisplayOutput {
 public:
  // The display's size and the terminal's own column count.
  void set_up(int width, int rows, int terminal_columns);

  void empty_display() override;
  void scroll_view() override;
  void empty_view() override;
  void put_glyphs(int row, int column, std::string_view bytes) override;
  void hide_cursor() override;
  void bell() override;

  // Ends the block: places the terminal's cursor at the program's cursor and
  // hands every collected byte to the system in one write.
  void send(Platform& system, int cursor_row, int cursor_column);

 private:
  void text_colour();
  void place(int row, int column);
  void empty_row(int row);

  std::string block_;
  int rows_ = 25;
  int terminal_columns_ = 80;
  int shown_columns_ = 80;  // the display's columns that the terminal has
  bool colour_set_ = false;
  // Where the terminal's cursor stands inside the block; 0 when not known.
  int at_row_ = 0;
  int at_column_ = 0;
  // The program's cursor at the end of the last block; 0 before the first.
  int sent_row_ = 0;
  int sent_column_ = 0;
};

}  // namespace loridex
