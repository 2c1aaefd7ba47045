// Passing a marked block's fields. The marks show the field ends, where each
// value begins and the first byte from which nothing may be passed: a NUL, a
// 0x1A or a lone LF, or three words of bytes with no field end in them, the
// only place a field of 255 bytes can lie. Up to there every field whose
// value begins with an ordinary byte is passed without a look at its bytes;
// the values that begin with a star, a double quote or a TAB are looked at
// one by one. The walk keeps the last header and the last of those fields
// as it goes; when an ordinary field comes last, it is found again at the
// end, from the marks. Every bit array of the marks has one more word, past
// the block, with its lowest bit set, so that a search for the next mark
// ends there with kBlockSize.
//
// The walk runs once per block on the search's hottest path, so it keeps its
// state in locals and takes the usual case of each look first: the byte
// before a field end is not a space, the byte after a closing quote ends
// the field, the next mark lies in the word at hand. The bit searches it
// falls back on give the same answers. It is kept out of line: inlined into
// the search loop, its state shares that loop's registers and goes to
// memory on every field, which costs more instructions than the call.
#include "runtime/marked_fields.h"

#include <algorithm>
#include <bit>

#include "platform/capitals.h"
#include "runtime/field_rules.h"
#include "runtime/topic_header.h"

namespace loridex {

namespace {

// No such byte: every offset of a block is below it.
constexpr std::size_t kNone = kBlockSize;

// The lowest and the highest set bit of a word that is not 0: the compiler
// need make no answer for 0, which std::countr_zero must.
inline std::size_t lowest(std::uint64_t word) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(word));
#else
  return static_cast<std::size_t>(std::countr_zero(word));
#endif
}
inline std::size_t highest(std::uint64_t word) {
#if defined(__GNUC__)
  return 63 - static_cast<unsigned>(__builtin_clzll(word));
#else
  return 63 - static_cast<std::size_t>(std::countl_zero(word));
#endif
}

// The first marked byte at or after `from`, which is at most kBlockSize, or
// kNone: the set bit of the word past the block's words stops the search.
inline std::size_t next_bit(const BlockBits& bits, std::size_t from) {
  std::size_t w = from / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) word = bits[++w];
  return 64 * w + lowest(word);
}

// The first marked byte after `p`, a byte of the block, or kNone.
inline std::size_t next_after(const BlockBits& bits, std::size_t p) {
  std::size_t w = p / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{1} << (p % 64));
  while (word == 0) word = bits[++w];
  return 64 * w + lowest(word);
}

// The first barred byte at or after `from`, or kNone.
inline std::size_t next_barred(const BlockMarks& m, std::size_t from) {
  return from <= m.first_barred ? m.first_barred : next_bit(m.barred, from);
}

// The last marked byte before `below` and at or after `floor`, or kNone.
inline std::size_t last_bit(const BlockBits& bits, std::size_t below, std::size_t floor) {
  if (below <= floor) return kNone;
  const std::size_t last = below - 1;
  std::size_t w = last / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} >> (63 - last % 64));
  while (word == 0) {
    if (w == 0) return kNone;
    word = bits[--w];
  }
  const std::size_t at = 64 * w + highest(word);
  return at >= floor ? at : kNone;
}

// One past the last byte that is not a space in [from, below), where one is
// known to lie: most values end right at their field's end.
inline std::size_t value_end(const std::uint8_t* block, const BlockMarks& m, std::size_t from,
                             std::size_t below) {
  if (block[below - 1] != ' ') return below;
  return last_bit(m.nonspace, below, from) + 1;
}

// Where the walk may pass up to: the first barred byte, the first of three
// words with no field end from the start's word on, the block's end.
std::size_t pass_limit(const BlockMarks& m, std::size_t start) {
  const unsigned long_gaps =
      m.endless_words & m.endless_words >> 1 & m.endless_words >> 2 & 0xFFu << (start / 64);
  const std::size_t gap = long_gaps == 0 ? kNone : 64 * lowest(long_gaps);
  return std::min({next_barred(m, start), gap, m.count});
}

// The closing quote of the quoted field at h: the first double quote after
// it, or kNone when none lies before the limit.
inline std::size_t closing_quote(const std::uint8_t* block, const BlockMarks& m, std::size_t h,
                                 std::size_t limit) {
  std::size_t q = next_after(m.lead_care, h);
  while (q < limit && block[q] != '"') q = next_after(m.lead_care, q);
  return q < limit ? q : kNone;
}

bool names_wanted(const std::uint8_t* name, std::string_view wanted) {
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (capital(name[i]) != static_cast<std::uint8_t>(wanted[i])) return false;
  }
  return true;
}

}  // namespace

std::size_t first_plain_stop(const BlockMarks& marks, std::size_t from) {
  return std::min({next_bit(marks.ends, from), next_barred(marks, from), marks.count});
}

[[gnu::noinline]] PassedFields pass_marked_fields(const std::uint8_t* block, std::size_t start,
                                                  const BlockMarks& marks,
                                                  std::string_view wanted) {
  const BlockMarks& m = marks;
  // The walk keeps the last field passed that began with a care byte, and
  // the last header, in r: the one value returned, built in place.
  PassedFields r{start};
  // Only from where a field begins after an end; never on the LF of a CR LF.
  if (start >= m.count || block[start] == '\n') return r;
  if (start > 0 && (m.ends[(start - 1) / 64] >> ((start - 1) % 64) & 1) == 0) return r;
  const std::size_t limit = pass_limit(m, start);

  // One past a field ended at `e`, a comma or a CR whose next byte lies
  // before the limit, with the LF of a CR LF. An LF there follows a CR, as
  // every other LF is barred.
  const auto after_end = [&](std::size_t e) {
    return e + 1 + static_cast<std::size_t>(block[e + 1] == '\n');
  };

  std::size_t cursor = start;  // where the field after the last one in r begins
  // The care heads at or after the cursor, word w of them at hand.
  std::size_t w = start / 64;
  std::uint64_t heads = m.care_heads[w] & (~std::uint64_t{0} << (start % 64));
  std::size_t h;  // the care head at hand
  for (;;) {
    while (heads == 0) heads = m.care_heads[++w];
    h = 64 * w + lowest(heads);
    if (h >= limit) break;
    std::size_t at, n, after;
    const std::uint8_t lead = block[h];
    if (lead == '*') {
      // A plain field: its value runs to the next field end, and no other
      // field begins before that.
      const std::size_t e = next_after(m.ends, h);
      if (e + 1 >= limit) break;
      after = after_end(e);
      at = h;
      n = value_end(block, m, h, e) - h;
      heads &= heads - 1;
    } else if (lead == '"') {
      // A quoted field: its closing quote, then spaces and a comma or a CR.
      const std::size_t q = closing_quote(block, m, h, limit);
      if (q + 2 >= limit || q - h >= kRawPiece) break;
      std::size_t e = q + 1;
      if (block[e] == ' ') {
        e = next_bit(m.nonspace, e);
        if (e + 1 >= limit) break;
      }
      if (block[e] != ',' && block[e] != '\r') break;
      after = after_end(e);
      at = h + 1;
      n = q - h - 1;
      // The heads between the quotes, after commas there, are none.
      if (after / 64 != w) {
        w = after / 64;
        heads = m.care_heads[w];
      }
      heads &= ~std::uint64_t{0} << (after % 64);
    } else {
      break;
    }
    // A header, plain or quoted, is passed unless it ends the search.
    if (is_topic_header(block + at, n)) {
      const std::size_t length = n - kTopicNameStart;
      if (length == 0) break;
      if (length == wanted.size() && names_wanted(block + at + kTopicNameStart, wanted)) break;
      r.name_at = at + kTopicNameStart;
      r.name_length = length;
      r.named = true;
    }
    r.field_at = at;
    r.field_length = n;
    cursor = after;
  }
  std::size_t next;  // where the first field not passed begins
  if (h < limit) {
    // Stopped at the field whose value begins at h: passed up to its start.
    const std::size_t end = last_bit(m.ends, h, cursor);
    next = end == kNone ? cursor : end + 1;
  } else {
    // Only ordinary fields from the cursor on: up to the last one whole
    // before the limit.
    next = cursor;
    for (std::size_t e = last_bit(m.ends, limit, cursor); e != kNone;
         e = last_bit(m.ends, e, cursor)) {
      if (e + 1 < limit) {
        next = after_end(e);
        break;
      }
    }
  }

  r.next = next;
  r.passed = next > start;
  // The last field passed began with a care byte: r holds it.
  if (!r.passed || (next == cursor && cursor != start)) return r;
  // An ordinary field ended just before `next`, by a comma, a CR or a CR LF.
  const std::size_t end = block[next - 1] == '\n' ? next - 2 : next - 1;
  const std::size_t before = last_bit(m.ends, end, cursor);
  const std::size_t begin = before == kNone ? cursor : before + 1;
  const std::size_t head = block[begin] != ' ' ? begin : next_bit(m.nonspace, begin);
  r.field_at = head;
  r.field_length = head == end ? 0 : value_end(block, m, head, end) - head;
  return r;
}

}  // namespace loridex
