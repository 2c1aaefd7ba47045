// A field of the help file as the check meets it: its value, where it lies,
// how it ends and the room its reading held; and a reading that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/errors.h"

namespace loridex::hlp {

// A field as the pass meets it.
struct Field {
  std::string_view value;              // in the string space, valid until the pass releases it
  std::uint64_t line = 0, column = 0;  // of its first byte other than a space or TAB
  std::uint64_t start = 0;             // the offset where its reading began
  std::uint64_t start_column = 0;      // the column there
  std::size_t need = 0;  // the most room its reading holds at once, the value included
  enum class End { line, comma, other, data } end = End::line;
  std::uint64_t end_line = 0, end_column = 0;  // of the comma, or of its last byte
  bool quoted = false;                         // it begins with a double quote
  bool tab_quote = false;                      // a TAB, then the double quote
  std::uint8_t last = 0;                       // the last byte it took

  // Empty again.
  void reset() {
    value = {};
    line = column = start = start_column = need = end_line = end_column = 0;
    end = End::line;
    quoted = tab_quote = false;
    last = 0;
  }
};

// A failed reading: the error and the room held before it.
struct ReadFailure {
  Error error;
  std::size_t need;
};

// Where a field lies for the lookups: outside every topic, in a topic's body,
// or after the end marker, where no lookup reaches.
enum class Region { outside, body, after_end };

}  // namespace loridex::hlp
