// The letters a to z as capitals, every other byte as it is: the one rule by
// which names are compared, for topic names and file names alike. Code page
// 850's accented letters are not changed.
#pragma once

#include <cstdint>

namespace loridex {

// The byte made a capital when it is a letter from a to z.
constexpr std::uint8_t capital(std::uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - ('a' - 'A')) : b;
}
constexpr char capital(char c) { return static_cast<char>(capital(static_cast<std::uint8_t>(c))); }

// The byte made a small letter when it is a letter from A to Z.
constexpr char small_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Eight bytes at once, as capital makes each: each byte's low seven bits,
// plus what lifts 'a' to 0x80 and what lifts past 'z' to 0x80, set a byte's
// top bit where it is at least 'a' and where it is above 'z'. A byte from 'a'
// to 'z' (its own top bit clear) loses 0x20 (0x80 >> 2).
constexpr std::uint64_t capitals_of_eight(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x8080808080808080;
  const std::uint64_t low = w & ~kTops;
  const std::uint64_t from_a = low + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t small = from_a & ~past_z & ~w & kTops;
  return w ^ (small >> 2);
}

}  // namespace loridex
