// What every lookup of the help file holds in the string space, from the room
// rules: every lookup reads the same fields and holds the same values, and
// differs from the others only in the room its requested command takes and
// in where it stops. So the room each step needs is added up once, field by
// field, and compared with what a command of each length leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/string_space.h"

namespace loridex::hlp {

inline constexpr std::size_t kCapacity = StringSpace::kCapacity;

// The room a value of n bytes takes in the string space.
constexpr std::size_t room(std::size_t n) { return StringSpace::room_of_value(n); }

// The room a requested command of n bytes takes twice, as the raw and the
// upper-cased command.
constexpr std::size_t command_room(std::size_t n) { return 2 * room(n); }

// The command of an unknown name of one or two bytes.
inline constexpr std::size_t kUnknownCommand = command_room(1);

// The most room that reading a field holds at once, by the room rules: a raw
// text of 255 bytes or more is built in the string space in pieces of 255, each
// join made while the text so far is held, closed with one end byte, and the
// value cut out while the raw text is still held. The check measures this for
// every field of the help file; this is for the command file, which it cannot
// read once per name.
std::size_t reading_room(std::size_t raw, std::size_t value);

// True when a lookup can read a command that names `name`, with the room of
// the command file's channel record held: written in double quotes when
// `quotes`.
bool command_fits(std::size_t command_record, std::size_t name, bool quotes);

// The error a lookup ends in where the reader failed with `error` after its
// reading had held `need`, when the lookup holds `held` besides: a field that
// is too long is first too large for the room that is left.
Error reading_error(Error error, std::size_t need, std::size_t held);

// The topic search's room, field by field, its requested command aside.
class SearchRoom {
 public:
  // The most room the search holds up to a field, and that field's place.
  struct Peak {
    std::size_t room;
    std::uint64_t line, column;
  };

  // The room of the help file's channel record, which every step holds.
  void set_record(std::size_t record) { record_ = record; }

  // One step of the search, for a field ahead of the end marker that was read
  // with `need` room: the most the search holds while it takes the field.
  std::size_t step(std::string_view value, std::size_t need, std::uint64_t line,
                   std::uint64_t column);

  // The room the search holds between fields.
  std::size_t held() const { return record_ + field_ + name_; }

  // The first place where a search holding `command` room for its requested
  // command runs out of string space, if any, among the fields so far.
  std::optional<Peak> failure(std::size_t command) const;

  // Where no name of one or two bytes fails: the shortest longer name that
  // the file does not hold whose search runs out of room, and where; none
  // before any field.
  std::optional<std::pair<std::size_t, Peak>> shortest_failing_name() const;

 private:
  std::size_t record_ = 0;   // the room of the help file's channel record
  std::size_t field_ = 0;    // the room of the search's current field
  std::size_t name_ = 0;     // the room of the search's topic name
  std::vector<Peak> peaks_;  // the rising peaks of the search, in file order
};

// The room a topic's lookup holds while it prints the body.
class BodyRoom {
 public:
  // The lookup has found the header of `header` bytes naming a topic of
  // `name` bytes, with the help file's channel record of `record` held.
  void start(std::size_t record, std::size_t header, std::size_t name);
  // True when a body field of `value` bytes read with `need` room fits, and
  // also the one-byte cut of the body-end test. The field is then held.
  bool take(std::size_t value, std::size_t need);
  // The room held while the next field is read.
  std::size_t held() const { return base_ + previous_; }
  // The room the field taken last left to spare: a record larger by more
  // than this would not have let it fit.
  std::size_t slack() const { return slack_; }

 private:
  std::size_t base_ = 0;      // held besides the body field
  std::size_t previous_ = 0;  // the room of the last body field (the command at first)
  std::size_t slack_ = 0;
};

}  // namespace loridex::hlp
