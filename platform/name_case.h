// How a file name given in any case finds a file on a host whose names keep
// their case: names compare with the letters a to z taken as capitals, and a
// directory that may not be listed is asked for the name as given, in capitals
// and in small letters. Shared by the POSIX and the in-memory platforms.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/capitals.h"

namespace loridex {

// A byte as names compare: a to z made capitals.
constexpr char fold(char c) { return capital(c); }
// A byte made a small letter when it is one from A to Z.
constexpr char unfold(char c) { return small_letter(c); }

// The name with every byte changed by `change` (fold or unfold).
inline std::string folded(std::string_view name, char (*change)(char)) {
  std::string out(name);
  for (char& c : out) c = change(c);
  return out;
}

// True when the two names differ at most in the case of the letters a to z.
inline bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace loridex
