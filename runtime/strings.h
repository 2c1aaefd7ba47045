// The string type and its six operations. Values live in the string space;
// a temporary string is used once and released by the operation that takes it.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/place.h"
#include "runtime/string_space.h"

namespace loridex {

struct Run;
class StrArg;

// The longest string, in bytes.
inline constexpr std::uint16_t kMaxTextLength = 32767;
// The most non-empty temporaries alive at once.
inline constexpr int kMaxTemporaries = 20;

// A named string variable of the run; empty until it is assigned. It takes
// its owner record with its first non-empty value.
class StrVar {
 public:
  // An empty variable of the run.
  explicit StrVar(Run&) {}
  StrVar(const StrVar&) = delete;
  StrVar& operator=(const StrVar&) = delete;
  // The owner of its value; 0 before the first non-empty value.
  StringSpace::Owner owner() const { return owner_; }

 private:
  friend void assign_text(Run&, Place, StrVar&, StrArg);
  StringSpace::Owner owner_ = 0;
};

// A temporary string: the result of an operation, owned until it is passed on.
class Temp {
 public:
  // The empty string.
  Temp() = default;
  // The temporary whose value the owner holds.
  explicit Temp(StringSpace::Owner owner) : owner_(owner) {}
  // Passes the value on; the other is left empty.
  Temp(Temp&& other) noexcept : owner_(other.owner_) { other.owner_ = 0; }
  Temp& operator=(Temp&&) = delete;
  // Gives up the value's owner to the operation that takes it.
  StringSpace::Owner take_owner() {
    const StringSpace::Owner o = owner_;
    owner_ = 0;
    return o;
  }
  // The value's owner; 0 for the empty string.
  StringSpace::Owner owner() const { return owner_; }

 private:
  StringSpace::Owner owner_ = 0;  // 0: the empty string
};

// Any string argument: a variable's value, a fixed text or a temporary.
class StrArg {
 public:
  // A variable's value, which stays the variable's.
  StrArg(const StrVar& var) : kind_(Kind::variable), owner_(var.owner()) {}
  // A fixed text of the program: it takes no room and is never released.
  StrArg(std::string_view fixed) : kind_(Kind::fixed), fixed_(fixed) {}
  // A fixed text given as a C string.
  StrArg(const char* fixed) : StrArg(std::string_view(fixed)) {}
  // A temporary, released by the operation that takes it.
  StrArg(Temp&& temp) : kind_(Kind::temporary), owner_(temp.take_owner()) {}

  // The bytes; valid until the string space next takes room.
  std::string_view view(const Run& run) const;
  // Releases a temporary; nothing for the other kinds.
  void done(Run& run, Place at);

 private:
  friend void assign_text(Run&, Place, StrVar&, StrArg);
  enum class Kind : std::uint8_t { variable, fixed, temporary };
  Kind kind_;
  StringSpace::Owner owner_ = 0;
  std::string_view fixed_;
};

// Stores s in the variable: the new value's room is taken before the old is released.
void assign_text(Run& run, Place at, StrVar& var, StrArg s);
// True when a and b have the same length and the same bytes.
bool same_text(Run& run, Place at, StrArg a, StrArg b);
// The number of bytes of s.
std::int16_t text_length(Run& run, Place at, StrArg s);
// The first n bytes of s (all of it when n is its length or more); error 5 for n below 0.
Temp left_part(Run& run, Place at, StrArg s, std::int16_t n);
// The last n bytes of s (all of it when n is its length or more); error 5 for n below 0.
Temp right_part(Run& run, Place at, StrArg s, std::int16_t n);
// A copy of s with the letters a to z made capitals and every other byte kept.
Temp to_upper(Run& run, Place at, StrArg s);

// A new temporary of `length` bytes, to be filled through text_bytes; the empty
// string for length 0. Ends the run with error 16 or 14 when it cannot be made.
Temp new_temporary(Run& run, Place at, std::size_t length);
// The bytes of a temporary; valid until the string space next takes room.
std::uint8_t* text_bytes(Run& run, const Temp& temp);
// Frees the room of an owner, ending the run when its record is damaged.
void release_text(Run& run, Place at, StringSpace::Owner owner);
// Takes room for an owner, ending the run with `full` when it does not fit.
void take_room(Run& run, Place at, StringSpace::Owner owner, std::size_t length, std::size_t room,
               Error full);

}  // namespace loridex
