// Searches of a block's mark bits (runtime/block_marks.h): the next or the
// last marked byte from an offset, a word at a time, and the stops of plain
// and quoted fields found by them. Every bit array of the marks ends with a
// word past the block whose lowest bit is set, so a search forward stops at
// kBlockSize, kNoMark, with no test for running off the words. Inline, for
// the loops over fields that use them on every field.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "runtime/block_marks.h"

namespace loridex {

// No such byte: every offset of a block is below it.
inline constexpr std::size_t kNoMark = kBlockSize;

// The lowest and the highest set bit of a word that is not 0: the compiler
// need make no answer for 0, which std::countr_zero must.
inline std::size_t lowest_bit(std::uint64_t word) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(word));
#else
  return static_cast<std::size_t>(std::countr_zero(word));
#endif
}
inline std::size_t highest_bit(std::uint64_t word) {
#if defined(__GNUC__)
  return 63 - static_cast<unsigned>(__builtin_clzll(word));
#else
  return 63 - static_cast<std::size_t>(std::countl_zero(word));
#endif
}

// The first marked byte at or after `from`, which is at most kBlockSize, or
// kNoMark.
inline std::size_t next_mark(const BlockBits& bits, std::size_t from) {
  std::size_t w = from / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) word = bits[++w];
  return 64 * w + lowest_bit(word);
}

// The first marked byte after `p`, a byte of the block, or kNoMark.
inline std::size_t next_mark_after(const BlockBits& bits, std::size_t p) {
  std::size_t w = p / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{1} << (p % 64));
  while (word == 0) word = bits[++w];
  return 64 * w + lowest_bit(word);
}

// The last marked byte before `below` and at or after `floor`, or kNoMark.
inline std::size_t last_mark(const BlockBits& bits, std::size_t below, std::size_t floor) {
  if (below <= floor) return kNoMark;
  const std::size_t last = below - 1;
  std::size_t w = last / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} >> (63 - last % 64));
  while (word == 0) {
    if (w == 0) return kNoMark;
    word = bits[--w];
  }
  const std::size_t at = 64 * w + highest_bit(word);
  return at >= floor ? at : kNoMark;
}

// The first barred byte at or after `from`, or kNoMark.
inline std::size_t next_barred(const BlockMarks& m, std::size_t from) {
  return from <= m.first_barred ? m.first_barred : next_mark(m.barred, from);
}

// The closing quote of the quoted field whose opening quote is `open`: the
// first double quote after it among the marked stars, quotes and TABs, or
// kNoMark when none lies before `limit`.
inline std::size_t closing_quote(const std::uint8_t* block, const BlockMarks& m, std::size_t open,
                                 std::size_t limit) {
  std::size_t q = next_mark_after(m.lead_care, open);
  while (q < limit && block[q] != '"') q = next_mark_after(m.lead_care, q);
  return q < limit ? q : kNoMark;
}

// The first byte at or after `from` that ends a run of a plain field's
// bytes (CR, LF, comma, NUL, 0x1A), or the block's count.
inline std::size_t first_plain_stop(const BlockMarks& m, std::size_t from) {
  return std::min({next_mark(m.ends, from), next_barred(m, from), m.count});
}

}  // namespace loridex
