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

inline constexpr std::uint16_t kMaxTextLength = 32767;
inline constexpr int kMaxTemporaries = 20;

// A named string variable of the run; empty until it is assigned.
class StrVar {
 public:
  explicit StrVar(Run& run);
  StrVar(const StrVar&) = delete;
  StrVar& operator=(const StrVar&) = delete;
  StringSpace::Owner owner() const { return owner_; }

 private:
  StringSpace::Owner owner_;
};

// A temporary string: the result of an operation, owned until it is passed on.
class Temp {
 public:
  Temp() = default;
  explicit Temp(StringSpace::Owner owner) : owner_(owner) {}
  Temp(Temp&& other) noexcept : owner_(other.owner_) { other.owner_ = 0; }
  Temp& operator=(Temp&&) = delete;
  StringSpace::Owner take_owner() {
    const StringSpace::Owner o = owner_;
    owner_ = 0;
    return o;
  }
  StringSpace::Owner owner() const { return owner_; }

 private:
  StringSpace::Owner owner_ = 0;  // 0: the empty string
};

// Any string argument: a variable's value, a fixed text or a temporary.
class StrArg {
 public:
  StrArg(const StrVar& var) : kind_(Kind::variable), owner_(var.owner()) {}
  StrArg(std::string_view fixed) : kind_(Kind::fixed), fixed_(fixed) {}
  StrArg(const char* fixed) : StrArg(std::string_view(fixed)) {}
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

void assign_text(Run& run, Place at, StrVar& var, StrArg s);
bool same_text(Run& run, Place at, StrArg a, StrArg b);
std::int16_t text_length(Run& run, Place at, StrArg s);
Temp left_part(Run& run, Place at, StrArg s, std::int16_t n);
Temp right_part(Run& run, Place at, StrArg s, std::int16_t n);
Temp to_upper(Run& run, Place at, StrArg s);

// A new temporary of `length` bytes, to be filled through text_bytes; the empty
// string for length 0. Ends the run with error 16 or 14 when it cannot be made.
Temp new_temporary(Run& run, Place at, std::size_t length);
std::uint8_t* text_bytes(Run& run, const Temp& temp);
// Frees the room of an owner, ending the run when its record is damaged.
void release_text(Run& run, Place at, StringSpace::Owner owner);
// Takes room for an owner, ending the run with `full` when it does not fit.
void take_room(Run& run, Place at, StringSpace::Owner owner, std::size_t length, std::size_t room,
               Error full);

}  // namespace loridex
