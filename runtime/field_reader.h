// Field reading: the next field of an open channel, collected as raw text and
// then cut out of it, and the rules by which each byte of a field is handled.
#pragma once

#include <cstdint>

#include "runtime/place.h"
#include "runtime/strings.h"

namespace loridex {

struct Run;

// What a byte does inside a field, where it is not simply part of the text.
enum class FieldAction : std::uint8_t {
  add,          // part of the raw text
  drop,         // NUL: vanishes
  end_line,     // CR: ends the field and the line
  line_feed,    // LF outside quotes: dropped with the LF and CR that follow it
  end_field,    // comma outside quotes: ends the field
  close_quote,  // the double quote that ends a quoted field
  end_of_data,  // 0x1A: the byte source ends the data there
};

// How a byte inside a plain field is handled.
constexpr FieldAction plain_action(std::uint8_t b) {
  switch (b) {
    case 0x00:
      return FieldAction::drop;
    case '\r':
      return FieldAction::end_line;
    case '\n':
      return FieldAction::line_feed;
    case ',':
      return FieldAction::end_field;
    case 0x1A:
      return FieldAction::end_of_data;
    default:
      return FieldAction::add;
  }
}

// How a byte inside a quoted field is handled.
constexpr FieldAction quoted_action(std::uint8_t b) {
  switch (b) {
    case 0x00:
      return FieldAction::drop;
    case '"':
      return FieldAction::close_quote;
    case 0x1A:
      return FieldAction::end_of_data;
    default:
      return FieldAction::add;
  }
}

// The next field of the channel, as a temporary string.
Temp read_field(Run& run, Place at, int channel);

}  // namespace loridex
