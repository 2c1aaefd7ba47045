/*
 * Carries out assignment, comparison, cutting and upper-casing of text on the string space.
 * Functions that build text take room for the result while their argument is still held, and
 * release a temporary argument only afterwards, so both count against the capacity at once. The
 * count of live temporaries in the run rises when a non-empty one is made and falls when it is
 * released or becomes a variable's value. A refused request or a damaged block ends in a fatal
 * error at the caller's place.
 */
#include "runtime/strings.h"

#include <algorithm>
#include <cstring>

#include "platform/capitals.h"
#include "runtime/run.h"
#include "runtime/termination.h"

namespace loridex {

// The view points into the string space, so it must be fetched again after room is taken:
// compaction may have moved the bytes.
std::string_view StrArg::view(const Run& run) const {
  if (kind_ == Kind::fixed) return fixed_;
  if (owner_ == 0 || !run.strings.holds(owner_)) return {};
  return {reinterpret_cast<const char*>(run.strings.bytes(owner_)), run.strings.length(owner_)};
}

void StrArg::done(Run& run, Place at) {
  if (kind_ != Kind::temporary || owner_ == 0) return;
  const StringSpace::Owner o = owner_;
  // Cleared first, so a second call on the same argument does nothing.
  owner_ = 0;
  release_text(run, at, o);
  run.strings.drop_owner(o);
  --run.temporaries;
}

void release_text(Run& run, Place at, StringSpace::Owner owner) {
  if (!run.strings.release(owner)) fatal_error(run, Error::string_space_corrupt, at);
}

namespace {

// Kept out of the way of the callers' fast paths.
[[noreturn, gnu::noinline, gnu::cold]] void room_refused(Run& run, Place at,
                                                         StringSpace::Taken taken, Error full) {
  // Damage found while compacting is reported as such, whatever error the caller chose for a full
  // space.
  fatal_error(run, taken == StringSpace::Taken::damaged ? Error::string_space_corrupt : full, at);
}

// Copies a few bytes without the cost of a library call; most texts here are short.
void copy_bytes(std::uint8_t* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>(from[i]);
}

}  // namespace

void take_room(Run& run, Place at, StringSpace::Owner owner, std::size_t length, std::size_t room,
               Error full) {
  const StringSpace::Taken taken =
      run.strings.take(owner, static_cast<std::uint16_t>(length), room);
  if (taken != StringSpace::Taken::ok) room_refused(run, at, taken, full);
}

Temp new_temporary(Run& run, Place at, std::size_t length) {
  // Empty text takes no owner, no room and no place in the count, so it succeeds even at the
  // limit.
  if (length == 0) return Temp{};
  if (run.temporaries == kMaxTemporaries) fatal_error(run, Error::string_formula_too_complex, at);
  const StringSpace::Owner owner = run.strings.new_owner();
  if (owner == 0) fatal_error(run, Error::string_formula_too_complex, at);
  take_room(run, at, owner, length, StringSpace::room_for_text(length), Error::out_of_string_space);
  ++run.temporaries;
  return Temp{owner};
}

std::uint8_t* text_bytes(Run& run, const Temp& temp) { return run.strings.bytes(temp.owner()); }

namespace {

// A new temporary holding `length` bytes of s from `start`; s stays held meanwhile.
Temp copy_part(Run& run, Place at, const StrArg& s, std::size_t start, std::size_t length) {
  Temp result = new_temporary(run, at, length);
  // The source is viewed only now, because taking room for the result may have moved it.
  if (length != 0) copy_bytes(text_bytes(run, result), s.view(run).data() + start, length);
  return result;
}

}  // namespace

void assign_text(Run& run, Place at, StrVar& var, StrArg s) {
  if (var.owner_ == 0) {
    // The first value needs an owner record; an empty one does not.
    if (s.view(run).empty()) {
      s.done(run, at);
      return;
    }
    // The variable keeps this record from now on, even when its value later becomes empty.
    var.owner_ = run.strings.new_owner();
    if (var.owner_ == 0) fatal_error(run, Error::out_of_memory, at);
  }
  const StringSpace::Owner target = var.owner_;
  if (s.kind_ == StrArg::Kind::temporary) {
    // The temporary's bytes become the value as they stand.
    const StringSpace::Owner from = s.owner_;
    // The target must hold nothing before the handover. No new room is taken, so this path cannot
    // run out of string space.
    if (run.strings.holds(target)) release_text(run, at, target);
    if (from != 0) {
      if (!run.strings.hand_over(from, target)) fatal_error(run, Error::string_space_corrupt, at);
      run.strings.drop_owner(from);
      --run.temporaries;
    }
    return;
  }
  const std::size_t length = s.view(run).size();
  if (length == 0) {
    if (run.strings.holds(target)) release_text(run, at, target);
    return;
  }
  // The copy takes its room while the old value is still held.
  const StringSpace::Owner copy = run.strings.new_owner();
  if (copy == 0) fatal_error(run, Error::out_of_memory, at);
  // Replacing 10 bytes by 7 needs 10 bytes of room (8 plus the header) beside the 12 still held.
  take_room(run, at, copy, length, StringSpace::room_for_text(length), Error::out_of_string_space);
  std::memcpy(run.strings.bytes(copy), s.view(run).data(), length);
  if (run.strings.holds(target)) release_text(run, at, target);
  // Only the records and the owner number in the header change; the bytes stay where they are.
  if (!run.strings.hand_over(copy, target)) fatal_error(run, Error::string_space_corrupt, at);
  run.strings.drop_owner(copy);
}

bool same_text(Run& run, Place at, StrArg a, StrArg b) {
  const bool same = a.view(run) == b.view(run);
  a.done(run, at);
  b.done(run, at);
  return same;
}

std::int16_t text_length(Run& run, Place at, StrArg s) {
  const auto length = static_cast<std::int16_t>(s.view(run).size());
  s.done(run, at);
  return length;
}

Temp left_part(Run& run, Place at, StrArg s, std::int16_t n) {
  if (n < 0) fatal_error(run, Error::illegal_function_call, at);
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), s.view(run).size());
  Temp result = copy_part(run, at, s, 0, length);
  s.done(run, at);
  return result;
}

Temp right_part(Run& run, Place at, StrArg s, std::int16_t n) {
  if (n < 0) fatal_error(run, Error::illegal_function_call, at);
  const std::size_t whole = s.view(run).size();
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), whole);
  // For 5 bytes and n = 2 the copy starts at 3; n = 9 is cut to 5 and starts at 0.
  Temp result = copy_part(run, at, s, whole - length, length);
  s.done(run, at);
  return result;
}

Temp to_upper(Run& run, Place at, StrArg s) {
  const std::size_t length = s.view(run).size();
  Temp result = copy_part(run, at, s, 0, length);
  // With empty text there is no block behind this pointer, and the loop does not touch it.
  std::uint8_t* p = text_bytes(run, result);
  for (std::size_t i = 0; i < length; ++i) {
    p[i] = capital(p[i]);
  }
  s.done(run, at);
  return result;
}

}  // namespace loridex
