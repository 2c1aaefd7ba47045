// The step shared by every way of making block marks: from the kinds of the
// 64 bytes of one word of a block, that word's marks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "runtime/block_marks.h"

namespace loridex {

// The kinds of bytes in one word of 64 bytes, a bit per byte.
struct ByteKinds {
  std::uint64_t ends;       // CR, LF, comma
  std::uint64_t crlf;       // an LF right after a CR of the block
  std::uint64_t space;      // space
  std::uint64_t lead_care;  // star, double quote, TAB
  std::uint64_t barred;     // NUL, 0x1A, an LF not after a CR of the block
};

// What one word's marks pass to the next.
struct Carries {
  std::uint64_t end_before = 1;  // a field end before the word: the block's first byte begins one
  std::uint64_t sum = 0;         // of the sum that finds where values begin
  std::uint8_t endless = 0;      // the words so far that hold no field end
};

// Makes word w of a block's marks from the kinds of its bytes. Bytes past
// the block's count are marked as they are: whatever they hold, they change
// no mark of a byte before them, and the passing never looks past the count.
inline void mark_word(const ByteKinds& k, std::size_t w, Carries& c, BlockMarks& m) {
  // A field begins after each end, but after a CR LF only behind the LF.
  const std::uint64_t starts = (k.ends << 1 | c.end_before) & ~k.crlf;
  // Its value begins at the first byte that is not a space: a start on a
  // space carries through the run of spaces to the byte after it.
  const std::uint64_t partial = k.space + (starts & k.space);
  const std::uint64_t total = partial + c.sum;
  c.sum =
      static_cast<std::uint64_t>(partial < k.space) | static_cast<std::uint64_t>(total < partial);
  const std::uint64_t nonspace = ~k.space;
  const std::uint64_t care_heads = (starts | total) & nonspace & k.lead_care;
  m.ends[w] = k.ends;
  m.nonspace[w] = nonspace;
  m.care_heads[w] = care_heads;
  m.lead_care[w] = k.lead_care;
  m.barred[w] = k.barred;
  c.endless |= static_cast<std::uint8_t>(static_cast<unsigned>(k.ends == 0) << w);
  c.end_before = k.ends >> 63;
}

// After the last word: the marks that sum up the block's words.
inline void finish_marks(const Carries& c, BlockMarks& m) {
  m.endless_words = c.endless;
  m.first_barred = kBlockSize;
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    if (m.barred[w] != 0) {
      m.first_barred = 64 * w + static_cast<std::size_t>(std::countr_zero(m.barred[w]));
      break;
    }
  }
}

}  // namespace loridex
