// The place of a failing service call, as the error report prints it.
#pragma once

#include <cstdint>

namespace loridex {

// Where the help lookup's code lies; the same on every run.
inline constexpr std::uint16_t kCodeBase = 0x0D2A;

// One service call site of the help lookup: its offset tells it from every other.
struct Place {
  std::uint16_t offset;
};

}  // namespace loridex
