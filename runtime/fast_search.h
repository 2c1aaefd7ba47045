// The fast topic search, built on the type of the run's platform: where the
// program is assembled that is the host's own final class, so that the block
// read is made inside the search loop; elsewhere it is the platform
// interface. It is held to find_topic_stepwise (runtime/topic_search.h).
//
// find_topic passes most fields without making any value, and is held to
// these rules, which keep everything a run shows exactly as the steps make it:
//
// Room. At every moment the room in use is what the steps would have. While
// fields are passed the current field and the topic name are kept outside the
// string space (their bytes in the channel's buffer, the carry or their own
// copy) but their room stays counted: the free room is the room the string
// space leaves to the two values less the room of their present lengths.
// Every temporary the steps would make (the field, the one-byte cuts, the
// name and its capitals) becomes a fit test against that room, and the
// margin below makes all of them pass for a field read here; a field that
// could fail one is read by the steps themselves. When the search ends, and
// before a read failure is reported, both values are stored back: the old
// ones released first, so the new ones take no more room than the steps
// hold, which fits, since the steps hold it.
//
// Reads. Every byte comes through the channel's buffer and its byte source: a
// read of the next block only when the position has reached the count,
// nothing read ahead, 0x1A and the end of the file met as the byte source
// meets them. A read made where the steps make it in at_end (a field begins
// at the block's end) fails with the end test's place; one made inside a
// field (its raw text or the LF after its CR runs past the block) with the
// read's place.
//
// Fields. A field is read here when its first byte after the spaces is not
// a TAB (the value is cut after the leading TABs) and either it is plain,
// holds none of NUL, LF and 0x1A before the CR or comma that ends it (each
// changes its raw text) and its raw text stays under 255 bytes (a longer one
// is joined in the string space), or it is quoted and its closing quote, the
// spaces after it and the byte after them lie in the block, with no NUL or
// 0x1A between the quotes and fewer than 254 bytes. Its value is then the raw
// text less its trailing spaces, or the bytes between the quotes, and its
// first byte tells a comment or another field (passed) from a topic header,
// whose name is compared in capitals without being made. The ends and the
// bytes that need care are found by the field rules' own stop lists (CR, LF,
// comma, NUL, 0x1A; in quotes the double quote, NUL, 0x1A), a word at a time;
// a TAB, a double quote or a star after the first byte is ordinary there.
// Every other field takes the steps: at its start, or, when the block ended
// inside a plain field, with the bytes carried across the reads that
// continue it handed to read_field_after, which goes on exactly as
// read_field would have.
//
// Margin. Let F be the free room when a field begins, p and t the room of the
// current field and the topic name, v the new field's length (v <= 254, since
// its raw text is shorter than 255 bytes and takes no room), r(n) the room of
// n bytes (0 for n = 0, else n rounded up to even plus 2). The steps need, in
// order: r(v) <= F for the field; after it is kept the free room is
// F + p - r(v), and a one-byte cut needs 4 of it; a header of v >= 3 bytes
// needs r(v-2) for its name, then, once the name is kept, a free room of
// F + p + t - r(v) - r(v-2) for the capitals, r(v-2) more. The last is the
// largest: F >= r(v) + 2 r(v-2) - p - t, at most r(254) + 2 r(252) = 764 with
// p = t = 0 (v = 253 gives the same). So with F >= 764 no step of such a
// field can run out of room, whatever its bytes; with less, the steps run.
// Rooms are even, so the free room is even too.
//
// Marked blocks. Where the CPU has vector code (runtime/block_marks.h), each
// block read is marked once, and runs of fields are passed by the marks
// (runtime/marked_fields.h) without a look at their bytes: the fields the
// rules above would read here, each whole in the block, which hold no NUL,
// 0x1A or lone LF and whose values begin with an ordinary byte, a quote or
// a star (a header whose name is not the requested command). Only the last
// field passed and the last header's name are held, as the steps would
// leave them. Such a run may pass many fields at once, so it needs the
// margin at each of them whatever the values before it. With R the room the
// string space leaves to the two values (the free room plus p and t), the
// steps of a field need R - p - t >= r(v) for the field, R - t >= r(v) +
// r(v-2) for a header's name and R >= r(v) + 2 r(v-2) for its capitals. Once
// a field is passed p is at most r(254) = 256 and t at most r(252) = 254, so
// R >= max(764, 256 + max(256, p) + max(254, t)), with p and t those held
// when the run begins, keeps every step of every field of the run in room.
// (The free room's margin alone does not: a header of 254 bytes and a field
// of 254 after it fit in one block, and the field then needs R >= 766.)
// Bytes that end no run and fields cut by the block's end take the ways
// above. The stop lists' word test is standard C++ and reads eight bytes as
// one little-endian word on any host; the marks are made by the vector code
// of an instruction set (SSE2 or AVX2 on x86-64, chosen when the program
// runs; NEON on AArch64), and without vector code the fields are taken one
// by one.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/capitals.h"
#include "runtime/block_marks.h"
#include "runtime/block_read.h"
#include "runtime/channels.h"
#include "runtime/field_reader.h"
#include "runtime/field_rules.h"
#include "runtime/mark_bits.h"
#include "runtime/marked_fields.h"
#include "runtime/run.h"
#include "runtime/search_room.h"
#include "runtime/topic_header.h"
#include "runtime/topic_search.h"

namespace loridex {

namespace search_detail {

constexpr std::size_t room_of(std::size_t n) { return StringSpace::room_of_value(n); }

// The longest value of a field read here.
constexpr std::size_t kLongestValue = kRawPiece - 1;

// The free room with which no step of a field read here can run out: the
// steps of the longest header, with nothing held before it.
constexpr std::size_t kMargin = search_step_room(kLongestValue, true, 0);
static_assert(kMargin == 764);

enum class Step { go_on, found, not_found };

// The steps after read_field: the field kept, then told a header or not.
Step take_field(Run& run, const SearchVariables& v, const SearchSites& at, Temp field);

// One round of the steps: the end test, then the next field.
Step one_step(Run& run, int channel, const SearchVariables& v, const SearchSites& at);

// A value kept outside the string space while fields are passed.
struct HeldValue {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  bool changed = false;  // differs from the variable's value in the string space
  std::array<std::uint8_t, kLongestValue> own;

  // The variable's own value, of n bytes, stands.
  void reset(std::size_t n) {
    data = nullptr;
    length = n;
    changed = false;
  }
  void set(const std::uint8_t* bytes, std::size_t n) {
    data = bytes;
    length = n;
    changed = true;
  }
  std::size_t room() const { return room_of(length); }
  // Copies the bytes into its own room ahead of a read or a new carry.
  void keep() {
    if (!changed || data == own.data() || length == 0) return;
    std::memmove(own.data(), data, length);
    data = own.data();
  }
};

// The search of one open channel, its block reads made through `system`.
template <class System>
class FastSearch final : public BeforeReadFailure {
 public:
  FastSearch(Run& run, System& system, int channel, const SearchVariables& vars,
             const SearchSites& at)
      : run_(run),
        system_(system),
        channel_(channel),
        vars_(vars),
        at_(at),
        rec_(*run.channels.records[channel]) {
    enter();
  }

  bool search() {
    for (;;) {
      Step step;
      if (free_room() < kMargin) {
        store_back();
        step = one_step(run_, channel_, vars_, at_);
        marks_fresh_ = false;
        enter();
      } else {
        if (may_pass_marked()) pass_marked();
        step = end_test_then_field();
      }
      if (step != Step::go_on) {
        store_back();
        return step == Step::found;
      }
    }
  }

  void before_report() override { store_back(); }

 private:
  // The values are those of the string space; counts their room from there.
  void enter() {
    const std::size_t field = value_length(vars_.current_field);
    const std::size_t name = value_length(vars_.topic_name);
    for_values_ =
        StringSpace::kCapacity - run_.strings.room_in_use() + room_of(field) + room_of(name);
    field_.reset(field);
    name_.reset(name);
  }

  std::size_t value_length(const StrVar& var) const {
    return var.owner() != 0 && run_.strings.holds(var.owner()) ? run_.strings.length(var.owner())
                                                               : 0;
  }

  // The free room the steps would leave.
  std::size_t free_room() const { return for_values_ - field_.room() - name_.room(); }

  // Puts the held values into their variables: both old ones released first.
  void store_back() {
    if (!field_.changed && !name_.changed) return;
    if (field_.changed) assign_text(run_, at_.keep_field, vars_.current_field, "");
    if (name_.changed) assign_text(run_, at_.keep_topic_name, vars_.topic_name, "");
    if (field_.changed) store(field_, vars_.current_field, at_.read, at_.keep_field);
    if (name_.changed) store(name_, vars_.topic_name, at_.cut_topic_name, at_.keep_topic_name);
    enter();
  }

  void store(const HeldValue& value, StrVar& var, Place made, Place kept) {
    if (value.length == 0) return;
    Temp t = new_temporary(run_, made, value.length);
    std::memcpy(text_bytes(run_, t), value.data, value.length);
    assign_text(run_, kept, var, std::move(t));
  }

  // True when the block's marks may pass fields: the CPU has vector code,
  // the block has bytes left, and the room keeps the margin at every field
  // of the run, whatever the values passed before it (see above).
  bool may_pass_marked() const {
    if (run_.marking == MarkVariant::none || !rec_.may_remain || rec_.position >= rec_.count) {
      return false;
    }
    const std::size_t field = std::max(field_.room(), room_of(kLongestValue));
    const std::size_t name = std::max(name_.room(), room_of(kLongestValue - 2));
    return for_values_ >= std::max(kMargin, room_of(kLongestValue) + field + name);
  }

  // Passes the fields from the read position that the block's marks show
  // need no look of their own, and holds the last of them and the last
  // header's name.
  void pass_marked() {
    const std::uint8_t* buffer = rec_.buffer.data();
    mark();
    const PassedFields passed = pass_marked_fields(buffer, rec_.position, marks_,
                                                   StrArg(vars_.requested_command).view(run_));
    if (!passed.passed) return;
    rec_.position = static_cast<std::uint16_t>(passed.next);
    field_.set(buffer + passed.field_at, passed.field_length);
    if (passed.named) name_.set(buffer + passed.name_at, passed.name_length);
  }

  // Marks the block in the buffer, once.
  void mark() {
    if (marks_fresh_) return;
    mark_block(run_.marking, rec_.buffer.data(), rec_.count, marks_);
    marks_fresh_ = true;
  }

  // The length of the run of a plain field's bytes from `from` in the block:
  // by the marks where there are marks, else by the stop list.
  std::size_t plain_run(std::size_t from) {
    if (run_.marking == MarkVariant::none) {
      return kPlainStops.run_length({rec_.buffer.data() + from, rec_.count - from});
    }
    mark();
    return first_plain_stop(marks_, from) - from;
  }

  // Reads the next block at a step's place: false at the end of the file.
  bool next_block(Place at) {
    marks_fresh_ = false;
    field_.keep();
    name_.keep();
    return fill_block(system_, run_, at, rec_, this);
  }

  // The end test as at_end makes it, then the field, when one begins.
  Step end_test_then_field() {
    if (!rec_.may_remain) return Step::not_found;
    if (rec_.position == rec_.count && !next_block(at_.test_end)) return Step::not_found;
    if (rec_.buffer[rec_.position] == kEndOfData) {
      rec_.may_remain = false;
      return Step::not_found;
    }
    return next_field();
  }

  // The field from the read position, the end test passed.
  Step next_field() {
    const std::uint8_t* buffer = rec_.buffer.data();
    std::size_t count = rec_.count;
    std::size_t start = rec_.position;
    for (;;) {
      while (start < count && buffer[start] == ' ') ++start;
      if (start < count) break;
      // Spaces up to the block's end: read_field reads on, passing them; at
      // the end of the file the steps report it.
      rec_.position = rec_.count;
      if (!next_block(at_.read)) return by_steps({});
      buffer = rec_.buffer.data();
      count = rec_.count;
      start = 0;
    }
    if (buffer[start] == '"') return quoted(start);
    if (buffer[start] == '\t') return by_steps({});
    const std::size_t raw = plain_run(start);
    if (raw >= kRawPiece) return by_steps({});
    if (start + raw == count) return carried(buffer + start, raw);
    const FieldAction end = plain_action(buffer[start + raw]);
    if (end != FieldAction::end_line && end != FieldAction::end_field) return by_steps({});
    rec_.position = static_cast<std::uint16_t>(start + raw + 1);
    return finish(buffer + start, plain_value(buffer + start, raw), end == FieldAction::end_line);
  }

  // A quoted field: its bytes up to the closing quote, carried across the
  // reads that continue it, then the spaces after the quote and the byte
  // after them, which must lie in the same block as the quote. Its value is
  // the bytes between the quotes.
  Step quoted(std::size_t start) {
    const std::uint8_t* buffer = rec_.buffer.data();
    std::size_t count = rec_.count;
    const std::uint8_t* value = buffer + start + 1;
    std::size_t n = kQuotedStops.run_length({value, count - start - 1});
    if (1 + n >= kRawPiece) return by_steps({});
    std::size_t quote = start + 1 + n;    // where the scan stopped
    std::span<const std::uint8_t> taken;  // the raw text carried, if any
    if (quote == count) {
      field_.keep();
      name_.keep();
      carry_[0] = '"';
      std::memmove(carry_.data() + 1, value, n);
      std::size_t length = 1 + n;
      rec_.position = rec_.count;
      for (;;) {
        if (!next_block(at_.read)) return take_value(carry_.data() + 1, length - 1);
        buffer = rec_.buffer.data();
        count = rec_.count;
        const std::size_t more = kQuotedStops.run_length({buffer, count});
        if (length + more >= kRawPiece) return by_steps({carry_.data(), length});
        std::memcpy(carry_.data() + length, buffer, more);
        length += more;
        if (more < count) {
          quote = more;
          break;
        }
        rec_.position = rec_.count;
      }
      taken = {carry_.data(), length};
      value = carry_.data() + 1;
      n = length - 1;
      // From here the steps would go on at the byte the scan stopped at.
      rec_.position = static_cast<std::uint16_t>(quote);
    }
    if (buffer[quote] != '"') return by_steps(taken);
    std::size_t after = quote + 1;
    while (after < count && buffer[after] == ' ') ++after;
    if (after == count) return by_steps(taken);
    const std::uint8_t b = buffer[after];
    if (b == ',' || b == '\r') {
      rec_.position = static_cast<std::uint16_t>(after + 1);
      return finish(value, n, b == '\r');
    }
    // Any other byte stays for the next field; 0x1A ends the data there.
    rec_.position = static_cast<std::uint16_t>(after);
    if (b == kEndOfData) rec_.may_remain = false;
    return take_value(value, n);
  }

  // A plain field's value: its raw text less the trailing spaces.
  static std::size_t plain_value(const std::uint8_t* raw, std::size_t n) {
    while (n > 0 && raw[n - 1] == ' ') --n;
    return n;
  }

  // A field that runs to the block's end: its bytes carried across the reads
  // that continue it.
  Step carried(const std::uint8_t* bytes, std::size_t n) {
    field_.keep();
    name_.keep();
    std::memmove(carry_.data(), bytes, n);
    std::size_t length = n;
    rec_.position = rec_.count;
    for (;;) {
      if (!next_block(at_.read)) {
        return take_value(carry_.data(), plain_value(carry_.data(), length));
      }
      const std::uint8_t* buffer = rec_.buffer.data();
      const std::size_t count = rec_.count;
      const std::size_t more = plain_run(0);
      if (length + more >= kRawPiece) return by_steps({carry_.data(), length});
      if (more < count) {
        const FieldAction end = plain_action(buffer[more]);
        if (end != FieldAction::end_line && end != FieldAction::end_field) {
          return by_steps({carry_.data(), length});
        }
        std::memcpy(carry_.data() + length, buffer, more);
        rec_.position = static_cast<std::uint16_t>(more + 1);
        length += more;
        return finish(carry_.data(), plain_value(carry_.data(), length),
                      end == FieldAction::end_line);
      }
      std::memcpy(carry_.data() + length, buffer, more);
      length += more;
      rec_.position = rec_.count;
    }
  }

  // The raw text is complete and its value cut; after a CR an LF right
  // behind it belongs to the line end, which may take a read.
  Step finish(const std::uint8_t* value, std::size_t n, bool after_cr) {
    if (after_cr) {
      if (rec_.position == rec_.count) {
        if (value != carry_.data()) {
          field_.keep();
          name_.keep();
          std::memmove(carry_.data(), value, n);
          value = carry_.data();
        }
        if (!next_block(at_.read)) return take_value(value, n);
      }
      const std::uint8_t b = rec_.buffer[rec_.position];
      if (b == '\n') {
        ++rec_.position;
      } else if (b == kEndOfData) {
        rec_.may_remain = false;
      }
    }
    return take_value(value, n);
  }

  // The steps after read_field, for a value that needs no room the margin
  // does not cover.
  Step take_value(const std::uint8_t* raw, std::size_t n) {
    field_.set(raw, n);
    if (!is_topic_header(raw, n)) return Step::go_on;
    const std::uint8_t* name = raw + kTopicNameStart;
    const std::size_t length = n - kTopicNameStart;
    name_.set(name, length);
    if (length == 0) return Step::not_found;
    const std::string_view wanted = StrArg(vars_.requested_command).view(run_);
    if (wanted.size() != length) return Step::go_on;
    for (std::size_t i = 0; i < length; ++i) {
      if (capital(name[i]) != static_cast<std::uint8_t>(wanted[i])) return Step::go_on;
    }
    return Step::found;
  }

  // The field read by the steps, from the read position; `taken` are the
  // bytes of it already carried.
  Step by_steps(std::span<const std::uint8_t> taken) {
    store_back();
    const Step step =
        take_field(run_, vars_, at_, read_field_after(run_, at_.read, channel_, taken));
    marks_fresh_ = false;
    enter();
    return step;
  }

  Run& run_;
  System& system_;
  int channel_;
  const SearchVariables& vars_;
  const SearchSites& at_;
  ChannelRecord& rec_;
  std::size_t for_values_ = 0;  // the room the string space leaves to the two values
  HeldValue field_;
  HeldValue name_;
  std::array<std::uint8_t, kRawPiece> carry_{};
  BlockMarks marks_{};
  bool marks_fresh_ = false;  // marks_ are those of the block in the buffer
};

}  // namespace search_detail

// find_topic, its block reads made through `system`, which is the run's
// platform: Platform itself, or the final class it is.
template <class System>
bool find_topic_on(Run& run, System& system, int channel, const SearchVariables& vars,
                   const SearchSites& at) {
  // Off the usual road (no such channel, temporaries alive, damaged records)
  // the steps report what they meet, when they meet it.
  const bool open = channel >= 1 && channel <= 255 && run.channels.records[channel] != nullptr;
  if (!open || run.temporaries != 0 || !run.strings.intact()) {
    return find_topic_stepwise(run, channel, vars, at);
  }
  search_detail::FastSearch<System> search(run, system, channel, vars, at);
  return search.search();
}

}  // namespace loridex
