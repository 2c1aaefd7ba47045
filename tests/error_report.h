// The error report that fatal_error writes, built from its parts.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/place.h"

namespace loridex::testing {

// The report of a message at a place, its leading and ending CR LF included.
inline std::string error_report(std::string_view message, Place at) {
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", unsigned{kCodeBase}, unsigned{at.offset});
  return "\r\n" + std::string(message) + " in module LORIDEX  at address " + place + "\r\n";
}

}  // namespace loridex::testing
