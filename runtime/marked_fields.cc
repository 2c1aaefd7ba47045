// Passing a marked block's fields. The marks show the field ends, where each
// value begins and the first byte from which nothing may be passed: a NUL, a
// 0x1A or a lone LF, or three words of bytes with no field end in them, the
// only place a field of 255 bytes can lie. Up to there every field whose
// value begins with an ordinary byte is passed without a look at its bytes;
// the values that begin with a star, a double quote or a TAB are looked at
// one by one. The walk keeps the last header and the last of those fields
// as it goes; when an ordinary field comes last, it is found again at the
// end, from the marks, searched by runtime/mark_bits.h.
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

#include "platform/capitals.h"
#include "runtime/field_rules.h"
#include "runtime/mark_bits.h"
#include "runtime/topic_header.h"

namespace loridex {

namespace {

// One past the last byte that is not a space in [from, below), where one is
// known to lie: most values end right at their field's end.
inline std::size_t value_end(const std::uint8_t* block, const BlockMarks& m, std::size_t from,
                             std::size_t below) {
  if (block[below - 1] != ' ') return below;
  return last_mark(m.nonspace, below, from) + 1;
}

// Where the walk may pass up to: the first barred byte, the first of three
// words with no field end from the start's word on, the block's end.
std::size_t pass_limit(const BlockMarks& m, std::size_t start) {
  const unsigned long_gaps =
      m.endless_words & m.endless_words >> 1 & m.endless_words >> 2 & 0xFFu << (start / 64);
  const std::size_t gap = long_gaps == 0 ? kNoMark : 64 * lowest_bit(long_gaps);
  return std::min({next_barred(m, start), gap, m.count});
}

bool names_wanted(const std::uint8_t* name, std::string_view wanted) {
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (capital(name[i]) != static_cast<std::uint8_t>(wanted[i])) return false;
  }
  return true;
}

}  // namespace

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
    h = 64 * w + lowest_bit(heads);
    if (h >= limit) break;
    std::size_t at, n, after;
    const std::uint8_t lead = block[h];
    if (lead == '*') {
      // A plain field: its value runs to the next field end, and no other
      // field begins before that.
      const std::size_t e = next_mark_after(m.ends, h);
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
        e = next_mark(m.nonspace, e);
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
    const std::size_t end = last_mark(m.ends, h, cursor);
    next = end == kNoMark ? cursor : end + 1;
  } else {
    // Only ordinary fields from the cursor on: up to the last one whole
    // before the limit.
    next = cursor;
    for (std::size_t e = last_mark(m.ends, limit, cursor); e != kNoMark;
         e = last_mark(m.ends, e, cursor)) {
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
  const std::size_t before = last_mark(m.ends, end, cursor);
  const std::size_t begin = before == kNoMark ? cursor : before + 1;
  const std::size_t head = block[begin] != ' ' ? begin : next_mark(m.nonspace, begin);
  r.field_at = head;
  r.field_length = head == end ? 0 : value_end(block, m, head, end) - head;
  return r;
}

}  // namespace loridex
