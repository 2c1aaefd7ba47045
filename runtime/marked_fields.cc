// Passing a marked block's fields. The marks show the field ends, where each
// value begins and the first byte from which nothing may be passed: a NUL, a
// 0x1A or a lone LF, or three words of bytes with no field end in them, the
// only place a field of 255 bytes can lie. Up to there every field whose
// value begins with an ordinary byte is passed without a look at its bytes;
// the values that begin with a star, a double quote or a TAB are looked at
// one by one. The last field passed and the last header are found again at
// the end, from the marks.
//
// The walk runs once per block on the search's hottest path, so it keeps its
// state in locals and takes the usual case of each look first: the byte
// before a field end is not a space, the byte after a closing quote ends
// the field, the next mark lies in the word at hand. The bit searches it
// falls back on give the same answers.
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

// The first marked byte at or after `from`, or kNone.
inline std::size_t next_bit(const BlockBits& bits, std::size_t from) {
  if (from >= kBlockSize) return kNone;
  std::size_t w = from / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) {
    if (++w == kMarkWords) return kNone;
    word = bits[w];
  }
  return 64 * w + lowest(word);
}

// The first care head at or after `from`, or kNone.
inline std::size_t next_care_head(const BlockMarks& m, std::size_t from) {
  if (from >= kBlockSize) return kNone;
  const std::size_t w = from / 64;
  const std::uint64_t word = m.care_heads[w] & (~std::uint64_t{0} << (from % 64));
  if (word != 0) return 64 * w + lowest(word);
  const unsigned later = m.care_head_words & (0xFEu << w);
  if (later == 0) return kNone;
  const std::size_t v = lowest(later);
  return 64 * v + lowest(m.care_heads[v]);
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

PassedFields pass_marked_fields(const std::uint8_t* block, std::size_t start,
                                const BlockMarks& marks, std::string_view wanted) {
  const BlockMarks& m = marks;
  // Only from where a field begins after an end; never on the LF of a CR LF.
  if (start >= m.count || block[start] == '\n') return PassedFields{start};
  if (start > 0 && (m.ends[(start - 1) / 64] >> ((start - 1) % 64) & 1) == 0) {
    return PassedFields{start};
  }
  const std::size_t limit = pass_limit(m, start);

  // One past a field ended at `e`, with the LF of a CR LF: kNone when that is
  // not known or not passable, from the byte after a CR at the limit.
  const auto after_end = [&](std::size_t e) -> std::size_t {
    if (block[e] != '\r') return e + 1;
    if (e + 1 >= limit) return kNone;
    return block[e + 1] == '\n' ? e + 2 : e + 1;
  };

  PassedFields r{start};
  // The last field passed that began with a care byte: its value and end.
  std::size_t special_at = 0, special_length = 0, special_after = kNone;
  std::size_t cursor = start;                 // where the next field begins
  std::size_t h = next_care_head(m, cursor);  // the care head at hand
  for (; h < limit; h = next_care_head(m, cursor)) {
    std::size_t at, n, after;
    const std::uint8_t lead = block[h];
    if (lead == '*') {
      // A plain field: its value runs to the next field end.
      const std::size_t e = next_bit(m.ends, h + 1);
      if (e >= limit) break;
      after = after_end(e);
      if (after == kNone) break;
      at = h;
      n = value_end(block, m, h, e) - h;
    } else if (lead == '"') {
      // A quoted field: its closing quote, then spaces and a comma or a CR.
      std::size_t q = next_bit(m.lead_care, h + 1);
      while (q < limit && block[q] != '"') q = next_bit(m.lead_care, q + 1);
      if (q >= limit || q - h >= kRawPiece) break;
      std::size_t b = q + 1;
      if (b >= limit) break;
      if (block[b] == ' ') {
        b = next_bit(m.nonspace, b);
        if (b >= limit) break;
      }
      if (block[b] != ',' && block[b] != '\r') break;
      after = after_end(b);
      if (after == kNone) break;
      at = h + 1;
      n = q - h - 1;
    } else {
      break;
    }
    // A header, plain or quoted, is passed unless it ends the search.
    if (is_topic_header(block + at, n)) {
      const std::size_t name_length = n - kTopicNameStart;
      if (name_length == 0) break;
      if (name_length == wanted.size() && names_wanted(block + at + kTopicNameStart, wanted)) {
        break;
      }
      r.named = true;
      r.name_at = at + kTopicNameStart;
      r.name_length = name_length;
    }
    special_at = at;
    special_length = n;
    special_after = after;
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
      const std::size_t after = after_end(e);
      if (after != kNone) {
        next = after;
        break;
      }
    }
  }

  r.next = next;
  r.passed = next > start;
  if (!r.passed) return r;
  if (next == special_after) {
    r.field_at = special_at;
    r.field_length = special_length;
    return r;
  }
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
