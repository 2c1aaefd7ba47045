// The display on a console that takes no terminal sequences: the screen
// encoder's sequences read and carried out as calls of the console's own
// interface. Only the sequences the encoder sends are understood; any other
// is passed over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace loridex {

// The console calls that draw the display. Rows and columns count from 1
// within the console's window; colours are console attributes (foreground in
// the low four bits, background in the next four).
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  // Writes text at the cursor as the console's own output does: CR, LF and BEL
  // act, the cursor moves on, and a LF on the window's last row scrolls it all.
  virtual void write_text(std::u16string_view text) = 0;
  virtual void place_cursor(int row, int column) = 0;
  // The cursor's row and column.
  virtual std::pair<int, int> cursor() = 0;
  virtual void set_colours(std::uint16_t attributes) = 0;
  // Every cell of the window a space in the colours set.
  virtual void erase_window() = 0;
  // Rows top to bottom move up one line; the bottom row is emptied in the colours set.
  virtual void scroll_up(int top, int bottom) = 0;
  virtual void show_cursor(bool visible) = 0;
};

class ConsoleSequences {
 public:
  // `default_colours` are the console's colours as the run found them.
  ConsoleSequences(ConsoleCalls& calls, std::uint16_t default_colours)
      : calls_(calls), default_colours_(default_colours), colours_(default_colours) {}

  // Carries out bytes of text (UTF-8) and sequences, which may be split anywhere.
  void write(std::span<const std::uint8_t> bytes);

 private:
  void text_byte(std::uint8_t b);
  void flush_text();
  void line_feed();
  void sequence(char final_byte);
  void colours(std::string_view parameters);

  ConsoleCalls& calls_;
  std::uint16_t default_colours_;
  std::uint16_t colours_;
  enum class State { text, escape, parameters } state_ = State::text;
  std::string parameters_;
  std::u16string text_;
  std::uint32_t code_point_ = 0;  // a UTF-8 character so far
  int continuations_ = 0;         // its bytes still to come
  int region_top_ = 0;            // the scrolling region; 0 when it is the whole window
  int region_bottom_ = 0;
  std::pair<int, int> saved_cursor_{1, 1};
};

}  // namespace loridex
