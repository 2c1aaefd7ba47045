// Passing a marked block's fields. The marks show the field ends, where each
// value begins and the first byte from which nothing may be passed: a NUL, a
// 0x1A or a lone LF, or three words of bytes with no field end in them, the
// only place a field of 255 bytes can lie. Up to there every field whose
// value begins with an ordinary byte is passed without a look at its bytes;
// the values that begin with a star, a double quote or a TAB are looked at
// one by one. The last field passed and the last header are found again at
// the end, from the marks.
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

// The first marked byte at or after `from`, or kNone.
std::size_t next_bit(const BlockBits& bits, std::size_t from) {
  if (from >= kBlockSize) return kNone;
  std::size_t w = from / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) {
    if (++w == kMarkWords) return kNone;
    word = bits[w];
  }
  return 64 * w + static_cast<std::size_t>(std::countr_zero(word));
}

// The first care head at or after `from`, or kNone.
std::size_t next_care_head(const BlockMarks& m, std::size_t from) {
  if (from >= kBlockSize) return kNone;
  const std::size_t w = from / 64;
  const std::uint64_t word = m.care_heads[w] & (~std::uint64_t{0} << (from % 64));
  if (word != 0) return 64 * w + static_cast<std::size_t>(std::countr_zero(word));
  const unsigned later = m.care_head_words & (0xFEu << w);
  if (later == 0) return kNone;
  const auto v = static_cast<std::size_t>(std::countr_zero(later));
  return 64 * v + static_cast<std::size_t>(std::countr_zero(m.care_heads[v]));
}

// The first barred byte at or after `from`, or kNone.
std::size_t next_barred(const BlockMarks& m, std::size_t from) {
  return from <= m.first_barred ? m.first_barred : next_bit(m.barred, from);
}

// The last marked byte before `below` and at or after `floor`, or kNone.
std::size_t last_bit(const BlockBits& bits, std::size_t below, std::size_t floor) {
  if (below <= floor) return kNone;
  const std::size_t last = below - 1;
  std::size_t w = last / 64;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} >> (63 - last % 64));
  while (word == 0) {
    if (w == 0) return kNone;
    word = bits[--w];
  }
  const std::size_t at = 64 * w + 63 - static_cast<std::size_t>(std::countl_zero(word));
  return at >= floor ? at : kNone;
}

class Walk {
 public:
  Walk(const std::uint8_t* block, std::size_t start, const BlockMarks& marks,
       std::string_view wanted)
      : block_(block), start_(start), m_(marks), wanted_(wanted) {
    std::uint8_t long_gaps = marks.endless_words & marks.endless_words >> 1 &
                             marks.endless_words >> 2 & 0xFF << (start / 64);
    limit_ = std::min(
        {next_barred(marks, start),
         long_gaps == 0 ? kNone : 64 * static_cast<std::size_t>(std::countr_zero(long_gaps)),
         marks.count});
  }

  PassedFields run() {
    std::size_t cursor = start_;  // where the next field begins
    for (std::size_t h = next_care_head(m_, cursor); h < limit_; h = next_care_head(m_, cursor)) {
      const std::size_t end = block_[h] == '*' ? header(h) : block_[h] == '"' ? quoted(h) : kNone;
      if (end == kNone) return result(field_start(h, cursor), cursor);
      cursor = end;
    }
    // Only ordinary fields from the cursor on: up to the last one whole
    // before the limit.
    std::size_t next = cursor;
    for (std::size_t e = last_bit(m_.ends, limit_, cursor); e != kNone;
         e = last_bit(m_.ends, e, cursor)) {
      const std::size_t after = after_end(e);
      if (after != kNone) {
        next = after;
        break;
      }
    }
    return result(next, cursor);
  }

 private:
  // One past a field ended at `e`, with the LF of a CR LF: kNone when that
  // is not known or not passable, from the byte after a CR at the limit.
  std::size_t after_end(std::size_t e) const {
    if (block_[e] != '\r') return e + 1;
    if (e + 1 >= limit_) return kNone;
    return block_[e + 1] == '\n' ? e + 2 : e + 1;
  }

  // Where the field whose value begins at `head` begins.
  std::size_t field_start(std::size_t head, std::size_t cursor) const {
    const std::size_t end = last_bit(m_.ends, head, cursor);
    return end == kNone ? cursor : end + 1;
  }

  // A plain field whose value begins with a star: one past it, or kNone
  // where it must stop.
  std::size_t header(std::size_t h) {
    const std::size_t e = next_bit(m_.ends, h);
    if (e >= limit_) return kNone;
    const std::size_t after = after_end(e);
    if (after == kNone) return kNone;
    return value(h, last_bit(m_.nonspace, e, h) + 1 - h, after);
  }

  // A quoted field: one past it, or kNone where it must stop.
  std::size_t quoted(std::size_t h) {
    std::size_t q = next_bit(m_.lead_care, h + 1);
    while (q < limit_ && block_[q] != '"') q = next_bit(m_.lead_care, q + 1);
    if (q >= limit_ || q - h >= kRawPiece) return kNone;
    const std::size_t b = next_bit(m_.nonspace, q + 1);
    if (b >= limit_ || (block_[b] != ',' && block_[b] != '\r')) return kNone;
    const std::size_t after = after_end(b);
    if (after == kNone) return kNone;
    return value(h + 1, q - h - 1, after);
  }

  // A field's value of n bytes at `at`, the field ending just before
  // `after`: a header when it begins with a star and has two bytes or more.
  // Returns `after`, or kNone at a header that must stop the passing.
  std::size_t value(std::size_t at, std::size_t n, std::size_t after) {
    if (is_topic_header(block_ + at, n)) {
      const std::size_t name_at = at + kTopicNameStart, name_length = n - kTopicNameStart;
      if (name_length == 0 || names_wanted(block_ + name_at, name_length)) return kNone;
      named_ = true;
      name_at_ = name_at;
      name_length_ = name_length;
    }
    special_at_ = at;
    special_length_ = n;
    special_after_ = after;
    return after;
  }

  bool names_wanted(const std::uint8_t* name, std::size_t n) const {
    if (n != wanted_.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (capital(name[i]) != static_cast<std::uint8_t>(wanted_[i])) return false;
    }
    return true;
  }

  // What was passed, up to `next`; fields after `cursor` are ordinary.
  PassedFields result(std::size_t next, std::size_t cursor) const {
    PassedFields r;
    r.next = next;
    r.passed = next > start_;
    r.named = named_;
    r.name_at = name_at_;
    r.name_length = name_length_;
    if (!r.passed) return r;
    if (next == special_after_) {
      r.field_at = special_at_;
      r.field_length = special_length_;
      return r;
    }
    // An ordinary field ended just before `next`, by a comma, a CR or a CR LF.
    const std::size_t end = block_[next - 1] == '\n' ? next - 2 : next - 1;
    const std::size_t head = next_bit(m_.nonspace, field_start(end, cursor));
    r.field_at = head;
    r.field_length = head == end ? 0 : last_bit(m_.nonspace, end, head) + 1 - head;
    return r;
  }

  const std::uint8_t* block_;
  std::size_t start_;
  const BlockMarks& m_;
  std::string_view wanted_;
  std::size_t limit_;
  bool named_ = false;
  std::size_t name_at_ = 0, name_length_ = 0;
  std::size_t special_at_ = 0, special_length_ = 0, special_after_ = kNone;
};

}  // namespace

std::size_t first_plain_stop(const BlockMarks& marks, std::size_t from) {
  return std::min({next_bit(marks.ends, from), next_barred(marks, from), marks.count});
}

PassedFields pass_marked_fields(const std::uint8_t* block, std::size_t start,
                                const BlockMarks& marks, std::string_view wanted) {
  // Only from where a field begins after an end; never on the LF of a CR LF.
  if (start >= marks.count || block[start] == '\n') return PassedFields{start};
  if (start > 0 && (marks.ends[(start - 1) / 64] >> ((start - 1) % 64) & 1) == 0) {
    return PassedFields{start};
  }
  return Walk(block, start, marks, wanted).run();
}

}  // namespace loridex
