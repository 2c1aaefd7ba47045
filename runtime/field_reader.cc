// Field reading in two stages: the first takes bytes from the channel and
// collects the raw text by the field rules (runtime/field_rules.h); the
// second cuts the value out of it. Runs of bytes the rules only add are moved
// from the channel's buffer whole, found a word at a time by stop lists made
// from the same rules. A plain field that lies whole in the buffer, the most
// common kind, has its value cut from the buffer itself: the same bytes
// taken, the same value made, without the copy into the raw text.
#include "runtime/field_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/channels.h"
#include "runtime/field_rules.h"
#include "runtime/run.h"
#include "runtime/termination.h"

namespace loridex {

namespace {

// The raw text of one field: a fixed buffer of 255 bytes that takes no room; a
// longer text is built in the string space, a full piece at a time, each join
// made while the text so far is still held.
class RawText {
 public:
  RawText(Run& run, Place at) : run_(run), at_(at) {}

  void add(std::uint8_t b) { append(&b, 1); }

  // Moves the run of buffered bytes up to the first byte that `stops` marks
  // straight into the raw text: the same bytes take() would hand over one by
  // one, without the work per byte.
  void add_run(ByteSource& in, const Stops& stops) {
    std::size_t run = stops.run_length(in.buffered());
    while (run > 0) {
      const std::size_t chunk = std::min(run, kRawPiece - piece_length_);
      append(in.buffered().data(), chunk);
      in.skip(chunk);
      run -= chunk;
    }
  }

  // Adds bytes of a field taken from the channel before, fewer than a piece.
  void add_taken(std::span<const std::uint8_t> bytes) { append(bytes.data(), bytes.size()); }

  // Closes a long text with its end byte.
  void finish() {
    if (held_ != 0) join(1);
  }

  std::string_view view() const {
    if (held_ == 0) return {reinterpret_cast<const char*>(piece_), piece_length_};
    return {reinterpret_cast<const char*>(run_.strings.bytes(held_)), length_};
  }

  void release() {
    if (held_ == 0) return;
    release_text(run_, at_, held_);
    run_.strings.drop_owner(held_);
    held_ = 0;
  }

 private:
  // Adds n bytes, no more than the room in the piece. A raw text that reaches
  // the string length limit ends the run.
  void append(const std::uint8_t* bytes, std::size_t n) {
    if (length_ + n >= kMaxTextLength) fatal_error(run_, Error::illegal_function_call, at_);
    std::memcpy(piece_ + piece_length_, bytes, n);
    piece_length_ += n;
    length_ += n;
    if (piece_length_ == kRawPiece) join(0);
  }

  // Makes a new string of the text so far, the pending piece and `end` end bytes.
  void join(std::size_t end) {
    const std::size_t before = held_ == 0 ? 0 : run_.strings.length(held_);
    const std::size_t joined = before + piece_length_ + end;
    const StringSpace::Owner next = run_.strings.new_owner();
    if (next == 0) fatal_error(run_, Error::out_of_memory, at_);
    take_room(run_, at_, next, joined, StringSpace::room_for_text(joined),
              Error::out_of_string_space);
    std::uint8_t* p = run_.strings.bytes(next);
    if (held_ != 0) std::memcpy(p, run_.strings.bytes(held_), before);
    std::memcpy(p + before, piece_, piece_length_);
    if (end != 0) p[joined - 1] = 0;
    release();
    held_ = next;
    piece_length_ = 0;
  }

  Run& run_;
  Place at_;
  std::uint8_t piece_[kRawPiece];
  std::size_t piece_length_ = 0;
  std::size_t length_ = 0;
  StringSpace::Owner held_ = 0;
};

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The rest of a quoted field whose raw text so far, its opening quote
// first, is held: true when a CR ended it.
bool collect_quoted_rest(ByteSource& in, RawText& raw) {
  int b;
  for (;;) {
    raw.add_run(in, kQuotedStops);
    b = in.take();
    if (b == kEnd) return false;
    const FieldAction action = quoted_action(static_cast<std::uint8_t>(b));
    if (action == FieldAction::close_quote) break;
    if (action == FieldAction::add) raw.add(static_cast<std::uint8_t>(b));
  }
  // After the closing quote: spaces, then a comma or a line end, or a byte
  // left for the next read.
  do b = in.take();
  while (b == ' ');
  if (b == kEnd || b == ',') return false;
  if (b == '\r') return true;
  in.put_back();
  return false;
}

// A quoted field, after its opening quote: true when a CR ended it.
bool collect_quoted(ByteSource& in, RawText& raw) {
  raw.add('"');
  return collect_quoted_rest(in, raw);
}

// A plain field from its first byte b: true when a CR ended it.
bool collect_plain(ByteSource& in, RawText& raw, int b) {
  for (;;) {
    if (b == kEnd) return false;
    switch (plain_action(static_cast<std::uint8_t>(b))) {
      case FieldAction::line_feed:
        // A run of LF, and one CR right after it, ends nothing: the byte
        // after them is handled by the same rules.
        do b = in.take();
        while (b == '\n');
        if (b == '\r') b = in.take();
        continue;
      case FieldAction::end_field:
        return false;
      case FieldAction::end_line:
        return true;
      case FieldAction::add:
        raw.add(static_cast<std::uint8_t>(b));
        break;
      default:  // drop; the end-of-data byte never arrives as a byte
        break;
    }
    raw.add_run(in, kPlainStops);
    b = in.take();
  }
}

// After a CR: an LF right behind it belongs to the line end.
void end_line(ByteSource& in) {
  const int b = in.take();
  if (b != kEnd && b != '\n') in.put_back();
}

// Stage 1: the bytes of one field, up to the comma or line end that closes it.
void collect_raw_text(Run& run, Place at, ByteSource& in, RawText& raw) {
  int b;
  do {
    b = in.take();
    if (b == kEnd) fatal_error(run, Error::input_past_end_of_file, at);
  } while (b == ' ');
  const bool ended_in_cr = b == '"' ? collect_quoted(in, raw) : collect_plain(in, raw, b);
  if (ended_in_cr) end_line(in);
}

// Stage 2: where the field's value lies in the raw text.
std::string_view cut_value(std::string_view raw) {
  std::size_t start = 0;
  while (start < raw.size() && is_blank(raw[start])) ++start;
  if (start < raw.size() && raw[start] == '"') {
    const std::string_view quoted = raw.substr(start + 1);
    return quoted.substr(0, quoted.find('"'));
  }
  std::string_view rest = raw.substr(start);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return rest;
}

// Stage 2 and the value: cut out while the raw text is still held.
Temp cut_field(Run& run, Place at, RawText& raw) {
  raw.finish();
  const std::string_view value = cut_value(raw.view());
  const std::size_t start = static_cast<std::size_t>(value.data() - raw.view().data());
  Temp field = new_temporary(run, at, value.size());
  if (!value.empty()) std::memcpy(text_bytes(run, field), raw.view().data() + start, value.size());
  raw.release();
  return field;
}

// A plain field whose raw text lies whole in the channel's buffer, shorter
// than a piece and ended there by a comma, or by a CR whose next byte is in
// the buffer too: the value is cut from the buffer itself, as cut_field cuts
// it from the piece, and the bytes are taken as the byte source takes them.
// Any other field is left untouched (none), for the two stages.
std::optional<Temp> read_buffered_plain(Run& run, Place at, ChannelRecord& rec) {
  if (!rec.may_remain) return std::nullopt;
  const std::uint8_t* buffer = rec.buffer.data();
  const std::size_t count = rec.count;
  std::size_t start = rec.position;
  while (start < count && buffer[start] == ' ') ++start;
  if (start == count) return std::nullopt;
  // A quote begins a quoted field; a TAB or an LF first is passed over by
  // the cut, and a NUL or 0x1A changes the raw text.
  const std::uint8_t first = buffer[start];
  if (first == '"' || first == '\t' || first == '\n' || first == 0 || first == kEndOfData) {
    return std::nullopt;
  }
  const std::size_t raw = kPlainStops.run_length({buffer + start, count - start});
  const std::size_t end = start + raw;
  if (raw >= kRawPiece || end == count) return std::nullopt;
  const std::uint8_t stop = buffer[end];
  if (stop != ',' && stop != '\r') return std::nullopt;
  std::size_t next = end + 1;
  if (stop == '\r') {
    if (next == count) return std::nullopt;
    if (buffer[next] == '\n') {
      ++next;
    } else if (buffer[next] == kEndOfData) {
      rec.may_remain = false;
    }
  }
  rec.position = static_cast<std::uint16_t>(next);
  std::size_t n = raw;
  while (n > 0 && buffer[start + n - 1] == ' ') --n;
  Temp field = new_temporary(run, at, n);
  if (n != 0) std::memcpy(text_bytes(run, field), buffer + start, n);
  return field;
}

}  // namespace

Temp read_field(Run& run, Place at, int channel) {
  ChannelRecord& rec = open_channel(run, at, channel);
  if (std::optional<Temp> field = read_buffered_plain(run, at, rec)) return std::move(*field);
  ByteSource in(run, at, rec);
  RawText raw(run, at);
  collect_raw_text(run, at, in, raw);
  return cut_field(run, at, raw);
}

Temp read_field_after(Run& run, Place at, int channel, std::span<const std::uint8_t> taken) {
  if (taken.empty()) return read_field(run, at, channel);
  ByteSource in(run, at, open_channel(run, at, channel));
  RawText raw(run, at);
  raw.add_taken(taken);
  const bool ended_in_cr =
      taken[0] == '"' ? collect_quoted_rest(in, raw) : collect_plain(in, raw, in.take());
  if (ended_in_cr) end_line(in);
  return cut_field(run, at, raw);
}

}  // namespace loridex
