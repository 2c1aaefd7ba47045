#include "runtime/text_input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "runtime/run.h"
#include "runtime/termination.h"

namespace loridex {

namespace {

constexpr int kEnd = -1;
constexpr std::uint8_t kEndOfData = 0x1A;
constexpr std::size_t kBufferSize = 512;
constexpr std::size_t kRawPiece = 255;
constexpr std::uint8_t kSequentialInput = 1;

// A channel record's bytes, after the owner header: the fixed fields, the buffer,
// then the resolved name. With the header the fixed part takes 544 bytes.
namespace record {
constexpr std::size_t number = 0;
constexpr std::size_t mode = 1;
constexpr std::size_t handle = 2;
constexpr std::size_t may_remain = 6;
constexpr std::size_t buffer_size = 8;
constexpr std::size_t count = 10;
constexpr std::size_t position = 12;
constexpr std::size_t name_length = 14;
constexpr std::size_t buffer = 30;
constexpr std::size_t name = buffer + kBufferSize;
static_assert(name + StringSpace::kHeader == 544);
}  // namespace record

template <typename T>
T load(const std::uint8_t* rec, std::size_t field) {
  T v;
  std::memcpy(&v, rec + field, sizeof v);
  return v;
}

template <typename T>
void store(std::uint8_t* rec, std::size_t field, T v) {
  std::memcpy(rec + field, &v, sizeof v);
}

bool channel_open(const Run& run, int channel) {
  return channel >= 1 && channel <= 255 && run.channels.records[channel] != 0;
}

std::string_view record_name(Run& run, StringSpace::Owner rec) {
  const std::uint8_t* p = run.strings.bytes(rec);
  return {reinterpret_cast<const char*>(p + record::name),
          load<std::uint16_t>(p, record::name_length)};
}

// The name made absolute against the current directory, a to z in capitals;
// ends the run with error 68 when the current directory cannot be read.
std::string resolve_name(Run& run, Place at, std::string_view name) {
  std::string resolved;
  if (run.system.full_name(name, resolved) != SysError::none) {
    fatal_error(run, Error::device_unavailable, at);
  }
  for (char& c : resolved) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return resolved;
}

// A file name may hold no control byte, none of " + , : ; < = > [ ] | and no
// wildcard. Only the part the caller gave is checked: the current directory is
// the host's own and is taken as it stands.
bool well_formed(std::string_view name) {
  constexpr std::string_view kForbidden = "\"+,:;<=>[]|*?";
  return std::none_of(name.begin(), name.end(), [&](char c) {
    return static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != std::string_view::npos;
  });
}

// The bytes that end a run of ordinary bytes: every one of them is a control
// byte or the one mark byte, so a word of eight bytes holding neither can be
// passed over whole.
struct Stops {
  std::array<bool, 256> table;
  std::uint64_t mark_word;

  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080;

  constexpr Stops(std::string_view controls, char mark)
      : table(), mark_word(kOnes * static_cast<std::uint8_t>(mark)) {
    for (const char s : controls) table[static_cast<std::uint8_t>(s)] = true;
    table[static_cast<std::uint8_t>(mark)] = true;
  }

  // False only when none of the eight bytes at p is below 0x20 or the mark.
  bool may_hold_stop(const std::uint8_t* p) const {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighBits;
    const std::uint64_t x = w ^ mark_word;
    const std::uint64_t mark = (x - kOnes) & ~x & kHighBits;
    return (control | mark) != 0;
  }
};

constexpr Stops kPlainStops(std::string_view("\0\n\r\x1A", 4), ',');
constexpr Stops kQuotedStops(std::string_view("\0\x1A", 2), '"');

// One channel's bytes: takes them from the record's buffer, reading the file a
// block of 512 bytes at a time, and can put the last byte taken back. The
// position is kept here and stored back into the record by save().
class ByteSource {
 public:
  ByteSource(Run& run, Place at, StringSpace::Owner rec) : run_(run), at_(at), rec_(rec) {
    const std::uint8_t* p = run.strings.bytes(rec);
    handle_ = load<std::int32_t>(p, record::handle);
    may_remain_ = p[record::may_remain] != 0;
    count_ = load<std::uint16_t>(p, record::count);
    position_ = load<std::uint16_t>(p, record::position);
    refresh();
  }

  int take() {
    if (!may_remain_) return kEnd;
    if (position_ == count_ && !fill()) return kEnd;
    const std::uint8_t b = buffer_[position_++];
    if (b == kEndOfData) {
      --position_;
      may_remain_ = false;
      return kEnd;
    }
    return b;
  }

  void put_back() { --position_; }

  // Moves the run of buffered bytes up to the first byte that `stops` marks
  // straight into the raw text: the same bytes take() would hand over one by
  // one, without the work per byte. The end-of-data byte must be a stop.
  template <typename Raw>
  void take_run(Raw& raw, const Stops& stops) {
    if (!may_remain_) return;
    const std::uint8_t* p = buffer_ + position_;
    const std::size_t buffered = count_ - position_;
    std::size_t run = 0;
    for (;;) {
      while (run + 8 <= buffered && !stops.may_hold_stop(p + run)) run += 8;
      const std::size_t limit = std::min(buffered, run + 8);
      while (run < limit && !stops.table[p[run]]) ++run;
      if (run < limit || run == buffered) break;
    }
    while (run > 0) {
      const std::size_t chunk = std::min(run, raw.room_in_piece());
      const std::size_t from = position_;
      position_ = static_cast<std::uint16_t>(position_ + chunk);
      raw.append(buffer_ + from, chunk);  // may move the buffer: see refresh()
      run -= chunk;
    }
  }

  // The record may have moved when the string space took room.
  void refresh() { buffer_ = run_.strings.bytes(rec_) + record::buffer; }

  void save() {
    std::uint8_t* p = run_.strings.bytes(rec_);
    p[record::may_remain] = may_remain_ ? 1 : 0;
    store<std::uint16_t>(p, record::count, count_);
    store<std::uint16_t>(p, record::position, position_);
  }

 private:
  bool fill() {
    const ReadResult r = run_.system.read_block(handle_, {buffer_, kBufferSize});
    if (r.error != SysError::none) fatal_error(run_, read_failure_error(r.error), at_);
    if (r.count == 0) {
      may_remain_ = false;
      return false;
    }
    count_ = static_cast<std::uint16_t>(r.count);
    position_ = 0;
    return true;
  }

  Run& run_;
  Place at_;
  StringSpace::Owner rec_;
  std::uint8_t* buffer_ = nullptr;
  std::int32_t handle_ = -1;
  bool may_remain_ = false;
  std::uint16_t count_ = 0;
  std::uint16_t position_ = 0;
};

// The raw text of one field: a fixed buffer of 255 bytes that takes no room; a
// longer text is built in the string space, a full piece at a time, each join
// made while the text so far is still held.
class RawText {
 public:
  RawText(Run& run, Place at, ByteSource& source) : run_(run), at_(at), source_(source) {}

  void add(std::uint8_t b) { append(&b, 1); }

  std::size_t room_in_piece() const { return kRawPiece - piece_length_; }

  // Adds n bytes, no more than the room in the piece. A raw text that reaches
  // the string length limit ends the run.
  void append(const std::uint8_t* bytes, std::size_t n) {
    if (length_ + n >= kMaxTextLength) fatal_error(run_, Error::illegal_function_call, at_);
    std::memcpy(piece_ + piece_length_, bytes, n);
    piece_length_ += n;
    length_ += n;
    if (piece_length_ == kRawPiece) join(0);
  }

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
    source_.refresh();
  }

  Run& run_;
  Place at_;
  ByteSource& source_;
  std::uint8_t piece_[kRawPiece];
  std::size_t piece_length_ = 0;
  std::size_t length_ = 0;
  StringSpace::Owner held_ = 0;
};

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Stage 1: the bytes of one field, up to the comma or line end that closes it.
void collect_raw_text(Run& run, Place at, ByteSource& in, RawText& raw) {
  int b;
  do {
    b = in.take();
    if (b == kEnd) fatal_error(run, Error::input_past_end_of_file, at);
  } while (b == ' ');

  if (b == '"') {
    raw.add('"');
    for (;;) {
      in.take_run(raw, kQuotedStops);
      b = in.take();
      if (b == kEnd) return;
      if (b == '"') break;
      if (b != 0) raw.add(static_cast<std::uint8_t>(b));
    }
    do b = in.take();
    while (b == ' ');
    if (b == kEnd || b == ',') return;
    if (b != '\r') {
      in.put_back();
      return;
    }
  } else {
    for (;;) {
      if (b == '\n') {
        // A run of LF, and one CR right after it, ends nothing: the byte after
        // them is handled by the same rules.
        do b = in.take();
        while (b == '\n');
        if (b == '\r') b = in.take();
        continue;
      }
      if (b == kEnd || b == ',') return;
      if (b == '\r') break;
      if (b != 0) raw.add(static_cast<std::uint8_t>(b));
      in.take_run(raw, kPlainStops);
      b = in.take();
    }
  }
  // After a CR: an LF right behind it belongs to the line end.
  b = in.take();
  if (b != kEnd && b != '\n') in.put_back();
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

}  // namespace

void open_input(Run& run, Place at, std::string_view name, int channel) {
  if (name.empty()) fatal_error(run, Error::bad_file_name_or_number, at);
  const std::string resolved = resolve_name(run, at, name);
  if (!well_formed(name)) fatal_error(run, Error::bad_file_name, at);
  if (channel < 1 || channel > 255) fatal_error(run, Error::bad_file_name_or_number, at);
  if (channel_open(run, channel)) fatal_error(run, Error::file_already_open, at);

  const OpenResult opened = run.system.open_for_reading(name);
  switch (opened.error) {
    case SysError::none:
      break;
    case SysError::path_not_found:
      fatal_error(run, Error::path_not_found, at);
    case SysError::sharing_violation:
    case SysError::lock_violation:
      fatal_error(run, Error::permission_denied, at);
    case SysError::access_denied:
      fatal_error(run, Error::path_file_access_error, at);
    default:
      if (is_device_failure(opened.error)) fatal_error(run, device_failure_error(opened.error), at);
      fatal_error(run, Error::file_not_found, at);
  }

  const std::size_t length = record::name + resolved.size();
  const StringSpace::Owner rec = run.strings.new_owner();
  const auto taken = rec == 0 ? StringSpace::Taken::no_room
                              : run.strings.take(rec, static_cast<std::uint16_t>(length),
                                                 StringSpace::room_for_text(length));
  if (taken != StringSpace::Taken::ok) {
    run.system.close_file(opened.handle);
    if (rec != 0) run.strings.drop_owner(rec);
    fatal_error(
        run,
        taken == StringSpace::Taken::damaged ? Error::string_space_corrupt : Error::out_of_memory,
        at);
  }
  std::uint8_t* p = run.strings.bytes(rec);
  std::memset(p, 0, record::buffer);
  p[record::number] = static_cast<std::uint8_t>(channel);
  p[record::mode] = kSequentialInput;
  store<std::int32_t>(p, record::handle, opened.handle);
  p[record::may_remain] = 1;
  store<std::uint16_t>(p, record::buffer_size, kBufferSize);
  store<std::uint16_t>(p, record::name_length, static_cast<std::uint16_t>(resolved.size()));
  std::memcpy(p + record::name, resolved.data(), resolved.size());
  run.channels.records[channel] = rec;
}

Temp read_field(Run& run, Place at, int channel) {
  if (!channel_open(run, channel)) fatal_error(run, Error::bad_file_name_or_number, at);
  ByteSource in(run, at, run.channels.records[channel]);
  RawText raw(run, at, in);
  collect_raw_text(run, at, in, raw);
  in.save();
  raw.finish();

  const std::string_view value = cut_value(raw.view());
  const std::size_t start = static_cast<std::size_t>(value.data() - raw.view().data());
  Temp field = new_temporary(run, at, value.size());
  if (!value.empty()) std::memcpy(text_bytes(run, field), raw.view().data() + start, value.size());
  raw.release();
  return field;
}

bool at_end(Run& run, Place at, int channel) {
  if (!channel_open(run, channel)) fatal_error(run, Error::bad_file_name_or_number, at);
  // A byte waiting in the buffer answers at once.
  const std::uint8_t* rec = run.strings.bytes(run.channels.records[channel]);
  const auto position = load<std::uint16_t>(rec, record::position);
  if (rec[record::may_remain] != 0 && position < load<std::uint16_t>(rec, record::count) &&
      rec[record::buffer + position] != kEndOfData) {
    return false;
  }
  ByteSource in(run, at, run.channels.records[channel]);
  const bool end = in.take() == kEnd;
  if (!end) in.put_back();
  in.save();
  return end;
}

void close_all(Run& run, Place at) {
  for (StringSpace::Owner& rec : run.channels.records) {
    if (rec == 0) continue;
    const int handle = load<std::int32_t>(run.strings.bytes(rec), record::handle);
    const StringSpace::Owner closing = rec;
    rec = 0;
    release_text(run, at, closing);
    run.strings.drop_owner(closing);
    const SysError e = run.system.close_file(handle);
    if (e != SysError::none) fatal_error(run, read_failure_error(e), at);
  }
}

void close_channels_quietly(Run& run) {
  for (StringSpace::Owner& rec : run.channels.records) {
    if (rec == 0) continue;
    run.system.close_file(load<std::int32_t>(run.strings.bytes(rec), record::handle));
    rec = 0;
  }
}

void delete_file(Run& run, Place at, std::string_view name) {
  const std::string resolved = resolve_name(run, at, name);
  if (!well_formed(name)) fatal_error(run, Error::bad_file_name, at);

  const SysError found = run.system.find_plain_file(name);
  if (is_device_failure(found)) fatal_error(run, device_failure_error(found), at);
  if (found != SysError::none) fatal_error(run, Error::file_not_found, at);

  for (StringSpace::Owner rec : run.channels.records) {
    if (rec != 0 && record_name(run, rec) == resolved)
      fatal_error(run, Error::file_already_open, at);
  }

  const SysError deleted = run.system.delete_file(name);
  if (deleted == SysError::none) return;
  // Another program's hold on the file refuses the delete as a read-only file does.
  if (deleted == SysError::access_denied || deleted == SysError::sharing_violation ||
      deleted == SysError::lock_violation) {
    fatal_error(run, Error::path_file_access_error, at);
  }
  if (is_device_failure(deleted)) fatal_error(run, device_failure_error(deleted), at);
  fatal_error(run, Error::file_not_found, at);
}

}  // namespace loridex
