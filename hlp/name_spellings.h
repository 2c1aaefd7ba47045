// The spellings of a topic name that a lookup does not reach: case folding
// touches a to z only, so a name with accented capitals (code page 850's
// Ç, Ã, É, ...) answers only commands with those very capitals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace loridex::hlp {

// What users type that misses a name with accented capitals.
struct MissedSpellings {
  std::string lower;        // all in small letters, which is also the twin topic's name
  std::string capitalized;  // the first letter capital, the rest small
};

// Nothing for a name without accented capitals.
std::optional<MissedSpellings> missed_spellings(std::string_view name);

}  // namespace loridex::hlp
