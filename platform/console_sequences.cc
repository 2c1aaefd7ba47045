// Sequences carried out (all that the screen encoder sends):
//   ESC [ row ; col H     the cursor placed
//   ESC [ 2 J             the window erased in the colours set
//   ESC [ top ; bottom r  the scrolling region; ESC [ r the whole window.
//                         Either puts the cursor home.
//   LF                    on the region's bottom row: the region scrolls up
//   ESC [ ... m           colours: 0 the console's own, 30 to 37 and 40 to 47
//   ESC [ ? 25 l / h      the cursor hidden / shown
//   ESC 7, ESC 8          the cursor position saved / put back
// Everything else, CR, LF and BEL included, is text for the console.
#include "platform/console_sequences.h"

#include <charconv>
#include <vector>

namespace loridex {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The numbers of a parameter list; an empty one counts as 0.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> list;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(parameters.find(';', start), parameters.size());
    int n = 0;
    std::from_chars(parameters.data() + start, parameters.data() + end, n);
    list.push_back(n);
    if (end == parameters.size()) return list;
    start = end + 1;
  }
}

// The console's colour bits for colour n of the terminal's eight (red is 1,
// green 2, blue 4 there; blue is 1, green 2, red 4 on the console).
std::uint16_t console_colour(int n) {
  return static_cast<std::uint16_t>(((n & 1) << 2) | (n & 2) | ((n & 4) >> 2));
}

}  // namespace

void ConsoleSequences::write(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    switch (state_) {
      case State::text:
        if (b == kEsc) {
          flush_text();
          state_ = State::escape;
        } else if (b == '\n' && region_top_ > 0) {
          flush_text();
          line_feed();
        } else {
          text_byte(b);
        }
        break;
      case State::escape:
        state_ = State::text;
        if (b == '[') {
          parameters_.clear();
          state_ = State::parameters;
        } else if (b == '7') {
          saved_cursor_ = calls_.cursor();
        } else if (b == '8') {
          calls_.place_cursor(saved_cursor_.first, saved_cursor_.second);
        }
        break;
      case State::parameters:
        if (b >= 0x40 && b <= 0x7E) {
          state_ = State::text;
          sequence(static_cast<char>(b));
        } else {
          parameters_ += static_cast<char>(b);
        }
        break;
    }
  }
  flush_text();
}

void ConsoleSequences::text_byte(std::uint8_t b) {
  if (continuations_ > 0 && (b & 0xC0) == 0x80) {
    code_point_ = (code_point_ << 6) | (b & 0x3F);
    if (--continuations_ > 0) return;
  } else if (b >= 0xC0 && b <= 0xF7) {
    continuations_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    code_point_ = b & (0x3F >> continuations_);
    return;
  } else {
    continuations_ = 0;
    code_point_ = b < 0x80 ? b : 0xFFFD;  // a stray continuation byte
  }
  if (code_point_ >= 0x10000) {
    code_point_ -= 0x10000;
    text_ += static_cast<char16_t>(0xD800 + (code_point_ >> 10));
    text_ += static_cast<char16_t>(0xDC00 + (code_point_ & 0x3FF));
  } else {
    text_ += static_cast<char16_t>(code_point_);
  }
}

void ConsoleSequences::flush_text() {
  if (text_.empty()) return;
  calls_.write_text(text_);
  text_.clear();
}

// Inside a scrolling region a line feed on its bottom row scrolls the region
// alone; elsewhere the cursor goes down a row, as the console's own would.
void ConsoleSequences::line_feed() {
  const auto [row, column] = calls_.cursor();
  if (row == region_bottom_) {
    calls_.scroll_up(region_top_, region_bottom_);
  } else {
    calls_.place_cursor(row + 1, column);
  }
}

void ConsoleSequences::sequence(char final_byte) {
  const std::string_view p = parameters_;
  switch (final_byte) {
    case 'H': {
      const std::vector<int> n = numbers(p);
      const int row = n[0] > 0 ? n[0] : 1;
      const int column = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      calls_.place_cursor(row, column);
      break;
    }
    case 'J':
      if (p == "2") calls_.erase_window();
      break;
    case 'r': {
      const std::vector<int> n = numbers(p);
      region_top_ = n.size() > 1 ? n[0] : 0;
      region_bottom_ = n.size() > 1 ? n[1] : 0;
      calls_.place_cursor(1, 1);
      break;
    }
    case 'm':
      colours(p);
      break;
    case 'l':
    case 'h':
      if (p == "?25") calls_.show_cursor(final_byte == 'h');
      break;
    default:
      break;
  }
}

void ConsoleSequences::colours(std::string_view parameters) {
  for (const int n : numbers(parameters)) {
    if (n == 0) {
      colours_ = default_colours_;
    } else if (n >= 30 && n <= 37) {
      colours_ = static_cast<std::uint16_t>((colours_ & ~0x0F) | console_colour(n - 30));
    } else if (n >= 40 && n <= 47) {
      colours_ = static_cast<std::uint16_t>((colours_ & ~0xF0) | console_colour(n - 40) << 4);
    }
  }
  calls_.set_colours(colours_);
}

}  // namespace loridex
