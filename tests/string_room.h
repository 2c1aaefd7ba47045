// The string space's room rules, worked out independently of its code, for
// tests that must know where the room runs out.
#pragma once

#include <algorithm>
#include <cstddef>

namespace loridex::testing {

inline constexpr std::size_t kStringSpaceCapacity = 61466;

// The room a string of n bytes takes: n rounded up to even, plus 2; none when empty.
constexpr std::size_t room(std::size_t n) { return n == 0 ? 0 : (n + 1) / 2 * 2 + 2; }

// The room of a channel record whose resolved name has `name` bytes.
constexpr std::size_t record_room(std::size_t name) { return 544 + (name + 1) / 2 * 2; }

// The most room taken at one time while read_field reads a field whose raw text
// has `raw` bytes and whose value has `value`. A raw text of fewer than 255 bytes
// is held outside the string space. A longer one is built up in 255-byte pieces,
// each join a new string made while the one before is held, the whole with one
// end byte more; the value is cut out while the raw text is held.
constexpr std::size_t read_peak(std::size_t raw, std::size_t value) {
  if (raw < 255) return room(value);
  std::size_t peak = 0;
  std::size_t held = 0;
  for (std::size_t built = 255; built <= raw; built += 255) {
    peak = std::max(peak, room(held) + room(built));
    held = built;
  }
  peak = std::max(peak, room(held) + room(raw + 1));
  return std::max(peak, room(raw + 1) + room(value));
}

}  // namespace loridex::testing
