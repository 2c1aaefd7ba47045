/*
 * Follows the bytes sent to a terminal and keeps what it would show. feed handles glyphs, line
 * feeds, bells and cursor saving itself and passes each ESC [ sequence to control_sequence; both
 * return nullptr or a text naming the first broken rule, where feed stops. Screen, cursor and
 * colour carry over from one feed to the next, but a sequence or glyph must be whole within one
 * call.
 */
#include "fuzz/terminal_tracker.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace loridex::fuzzing {

namespace {

// The numbers of a parameter string "a;b"; missing ones are 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  for (;;) {
    const std::size_t semi = params.find(';');
    const std::string_view part = params.substr(0, semi);
    int n = 0;
    // A part without digits leaves n at 0, so "5;" gives 5 and 0, and an empty string gives a
    // single 0.
    std::from_chars(part.data(), part.data() + part.size(), n);
    out.push_back(n);
    if (semi == std::string_view::npos) return out;
    params.remove_prefix(semi + 1);
  }
}

}  // namespace

std::uint32_t TerminalTracker::pack(std::string_view glyph) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < glyph.size() && i < 4; ++i) {
    // The first byte goes lowest, so C3 A9 packs to 0xA9C3 and a one-byte glyph equals its own
    // code; that is why cells can be filled with ' ' directly.
    packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(glyph[i])) << (8 * i);
  }
  return packed;
}

TerminalTracker::TerminalTracker(int columns, int rows, std::string_view start)
    : columns_(columns),
      rows_(rows),
      bottom_(rows),
      cells_(static_cast<std::size_t>(columns * rows), pack(start)) {}

void TerminalTracker::line_feed() {
  // A column one past the last means a wrap is pending; the line feed drops it and otherwise keeps
  // the column.
  if (column_ > columns_) column_ = columns_;
  // Only the region's bottom row scrolls. Below the region the cursor moves down and stops at the
  // last row, leaving the cells alone.
  if (row_ != bottom_) {
    if (row_ < rows_) ++row_;
    return;
  }
  // Going from the top down, each row is read before it is overwritten.
  for (int r = top_; r < bottom_; ++r) {
    for (int c = 1; c <= columns_; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
  }
  for (int c = 1; c <= columns_; ++c) cells_[index(bottom_, c)] = ' ';
}

const char* TerminalTracker::control_sequence(std::string_view params, char final) {
  const std::vector<int> n = numbers(params);
  switch (final) {
    case 'H': {
      const int r = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      const int c = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      if (r > rows_ || c > columns_) return "the cursor placed off the terminal";
      row_ = r;
      column_ = c;
      return nullptr;
    }
    case 'J':
      if (params != "2") return "an erase other than the whole terminal";
      std::fill(cells_.begin(), cells_.end(), ' ');
      return nullptr;
    case 'r':
      if (params.empty()) {
        top_ = 1;
        bottom_ = rows_;
      } else if (n.size() == 2 && n[0] == 1 && n[1] == rows_ - 1 && n[1] >= 2) {
        top_ = 1;
        bottom_ = n[1];
      } else {
        return "a scrolling region other than the view";
      }
      // Setting the region also moves the cursor home, so a sender must save its place before or
      // set it again after.
      row_ = column_ = 1;
      return nullptr;
    case 'm':
      // A plain "0" is accepted but clears the flag, so feed refuses glyphs until the text colour
      // is set again.
      colour_ = params == "0;37;40";
      if (!colour_ && params != "0") return "a colour other than the text colour";
      return nullptr;
    case 'l':
    case 'h':
      if (params != "?25") return "an unknown mode set";
      hidden_ = final == 'l';
      return nullptr;
    default:
      return "an unknown control sequence";
  }
}

const char* TerminalTracker::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) return "a sequence cut short";
      const char kind = bytes[i + 1];
      if (kind == '7' || kind == '8') {
        if (kind == '7') {
          // A pending wrap is saved and brought back with the column.
          saved_row_ = row_;
          saved_column_ = column_;
        } else {
          row_ = saved_row_;
          column_ = saved_column_;
        }
        i += 2;
        continue;
      }
      if (kind != '[') return "an unknown escape";
      // Parameter bytes run from '0' to '?', which takes in digits, ';' and '?'; the first byte
      // outside that range is the final one.
      std::size_t end = i + 2;
      while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
      if (end >= bytes.size()) return "a sequence cut short";
      if (const char* broken = control_sequence(bytes.substr(i + 2, end - i - 2), bytes[end])) {
        return broken;
      }
      i = end + 1;
      continue;
    }
    if (b == '\n') {
      line_feed();
      ++i;
      continue;
    }
    if (b == 0x07) {
      ++bells_;
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return "a control byte sent to the terminal";
    // The lead byte alone gives the length: 0xE2 is at least 0xE0 but below 0xF0, so 3.
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (b >= 0x80 && b < 0xC0) return "a broken UTF-8 sequence";
    if (i + length > bytes.size()) return "a glyph cut short";
    // A glyph in the last column leaves column_ at columns_ + 1; a line feed or cursor placement
    // must come before the next one, which also keeps the index within the row.
    if (column_ > columns_) return "a glyph written while the terminal waits to wrap";
    if (!colour_) return "a glyph written before the text colour";
    cells_[index(row_, column_)] = pack(bytes.substr(i, length));
    ++column_;
    i += length;
  }
  return nullptr;
}

}  // namespace loridex::fuzzing
