// The console's own interface within its window, for the display on a
// console that takes no terminal sequences.
#pragma once

#include <windows.h>

#include "platform/console_sequences.h"

namespace loridex {

class Win32ConsoleCalls final : public ConsoleCalls {
 public:
  // `out` is a console screen buffer; `colours` its colours now.
  Win32ConsoleCalls(HANDLE out, std::uint16_t colours) : out_(out), colours_(colours) {}

  void write_text(std::u16string_view text) override;
  void place_cursor(int row, int column) override;
  std::pair<int, int> cursor() override;
  void set_colours(std::uint16_t attributes) override;
  void erase_window() override;
  void scroll_up(int top, int bottom) override;
  void show_cursor(bool visible) override;

 private:
  SMALL_RECT window();

  HANDLE out_;
  std::uint16_t colours_;
};

}  // namespace loridex
