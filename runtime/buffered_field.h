// Taking a short field whole from a channel's buffer, as read_field takes it,
// without making its value: for a pass over every field of a file that only
// looks at the values. The field is found by the block's marks
// (runtime/block_marks.h) and its value is left in the buffer. The plain
// field's end is the first byte the marks show among the plain field's stops
// (runtime/mark_bits.h), its value the raw text less its trailing spaces,
// exactly what read_field cuts from the buffer; a quoted field's closing
// quote is the first double quote among the marked stars, quotes and TABs.
// Whatever the marks cannot vouch for is left to read_field. Defined here, so
// that the pass that takes every field inlines it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/block_marks.h"
#include "runtime/channels.h"
#include "runtime/field_rules.h"
#include "runtime/mark_bits.h"
#include "runtime/run.h"

namespace loridex {

// A field taken from the buffer; offsets count from where it began.
struct BufferedField {
  std::string_view value;  // in the channel's buffer, valid until the channel reads again
  std::size_t text_at;     // its first byte after the spaces that begin it
  std::size_t end_at;      // the comma, or the CR of the CR LF, that ends it
  std::size_t taken;       // the bytes taken, the comma or CR LF included
  bool quoted;             // it begins with a double quote
  bool comma;              // a comma ends it
};

namespace buffered_field_detail {

// One past the field's end at `stop`: a comma, or a CR with an LF after it
// in the buffer; none for any other byte or the buffer's end.
inline std::optional<std::size_t> after_end(const std::uint8_t* b, std::size_t stop,
                                            std::size_t count) {
  if (stop >= count) return std::nullopt;
  if (b[stop] == ',') return stop + 1;
  if (b[stop] != '\r' || stop + 1 == count || b[stop + 1] != '\n') return std::nullopt;
  return stop + 2;
}

// Where a field lies in the buffer: its value of n bytes at `value`, the
// comma or CR that ends it at `stop`, the next field at `next`.
struct Extent {
  std::size_t value, n, stop, next;
};

inline std::optional<Extent> plain_extent(const std::uint8_t* b, std::size_t first,
                                          std::size_t count, const BlockMarks& m) {
  const std::uint8_t c = b[first];
  if (c == '\t' || c == '\n' || c == 0 || c == kEndOfData) return std::nullopt;
  const std::size_t stop = first_plain_stop(m, first);
  if (stop - first >= kRawPiece) return std::nullopt;
  const auto next = after_end(b, stop, count);
  if (!next) return std::nullopt;
  std::size_t n = stop - first;
  while (n > 0 && b[first + n - 1] == ' ') --n;
  return Extent{first, n, stop, *next};
}

// The raw text, the opening quote and the bytes up to the closing one, is
// shorter than a piece; the marks bar NUL, 0x1A and a lone LF.
inline std::optional<Extent> quoted_extent(const std::uint8_t* b, std::size_t first,
                                           std::size_t count, const BlockMarks& m) {
  const std::size_t most = std::min(count, first + kRawPiece);
  const std::size_t close = closing_quote(b, m, first, most);
  if (close == kNoMark || next_barred(m, first + 1) < close) return std::nullopt;
  std::size_t stop = close + 1;
  while (stop < count && b[stop] == ' ') ++stop;
  const auto next = after_end(b, stop, count);
  if (!next) return std::nullopt;
  return Extent{first + 1, close - first - 1, stop, *next};
}

}  // namespace buffered_field_detail

// Takes the next field of the channel as read_field would, when it lies
// whole in the buffer and its reading would hold only its value's room,
// which the string space has free: the data not ended, spaces, then a plain
// field (the kind the reader cuts from the buffer itself, under 255 bytes,
// with no TAB, LF, NUL or 0x1A first) or a quoted one closed in the buffer
// with no NUL, 0x1A or lone LF inside and fewer than 254 bytes, ended by a
// comma or by a CR LF in the buffer, after spaces for a quoted one. `marks`
// are those of the channel's buffer. None, with nothing taken, for any other.
inline std::optional<BufferedField> take_buffered_field(Run& run, int channel,
                                                        const BlockMarks& marks) {
  using namespace buffered_field_detail;
  ChannelRecord& rec = *run.channels.records[static_cast<std::size_t>(channel)];
  const std::size_t count = rec.count;
  const std::size_t at = rec.position;
  if (!rec.may_remain || at >= count) return std::nullopt;
  const std::uint8_t* b = rec.buffer.data();
  std::size_t first = at;
  while (first < count && b[first] == ' ') ++first;
  if (first == count) return std::nullopt;
  const bool quoted = b[first] == '"';
  const std::optional<Extent> e =
      quoted ? quoted_extent(b, first, count, marks) : plain_extent(b, first, count, marks);
  if (!e) return std::nullopt;
  if (run.strings.room_in_use() + StringSpace::room_of_value(e->n) > StringSpace::kCapacity) {
    return std::nullopt;
  }
  rec.position = static_cast<std::uint16_t>(e->next);
  return BufferedField{{reinterpret_cast<const char*>(b + e->value), e->n},
                       first - at,
                       e->stop - at,
                       e->next - at,
                       quoted,
                       b[e->stop] == ','};
}

}  // namespace loridex
