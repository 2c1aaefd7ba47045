// The field rules: what each byte does inside a plain or a quoted field, and
// the stop lists made from them, by which runs of bytes that are only added to
// a field are found a word at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/little_endian.h"

namespace loridex {

// A raw text of this many bytes no longer fits the fixed piece and is joined
// in the string space.
inline constexpr std::size_t kRawPiece = 255;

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

// The bytes that end a run of ordinary bytes, made from one set of field
// rules: every byte whose action is not `add`. Each must be a control byte or
// the one mark byte, so that a word of eight bytes holding neither can be
// passed over whole; a rule that breaks this does not compile.
class Stops {
 public:
  std::array<bool, 256> table;
  std::uint64_t mark_word;

  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080;

  constexpr Stops(FieldAction (*action)(std::uint8_t), char mark)
      : table(), mark_word(kOnes * static_cast<std::uint8_t>(mark)) {
    for (int b = 0; b < 256; ++b) {
      if (action(static_cast<std::uint8_t>(b)) == FieldAction::add) continue;
      if (b >= 0x20 && b != static_cast<std::uint8_t>(mark)) throw "a stop the word test misses";
      table[b] = true;
    }
    if (!table[0x1A]) throw "the end-of-data byte must stop a run";
  }

  // The length of the run of non-stop bytes at the start of `bytes`. Each word
  // of eight bytes is tested whole for bytes below 0x20 and the mark; only
  // those are looked up.
  std::size_t run_length(std::span<const std::uint8_t> bytes) const {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t run = 0;
    for (; run + 8 <= n; run += 8) {
      for (std::uint64_t m = candidates(load_little64(p + run)); m != 0; m &= m - 1) {
        const std::size_t at = run + static_cast<std::size_t>(std::countr_zero(m)) / 8;
        if (table[p[at]]) return at;
      }
    }
    while (run < n && !table[p[run]]) ++run;
    return run;
  }

 private:
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

  // The high bit of every byte of w that is below 0x20 or is the mark. Each
  // byte's sum stays below 0x100, so no carry reaches the next byte.
  std::uint64_t candidates(std::uint64_t w) const {
    const std::uint64_t control = ~(((w & kLow7) + kOnes * 0x60) | w) & kHighBits;
    const std::uint64_t x = w ^ mark_word;
    const std::uint64_t mark = ~(((x & kLow7) + kLow7) | x) & kHighBits;
    return control | mark;
  }
};

// The stops inside a plain field and inside a quoted one.
inline constexpr Stops kPlainStops(plain_action, ',');
inline constexpr Stops kQuotedStops(quoted_action, '"');

}  // namespace loridex
