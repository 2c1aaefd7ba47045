// Advice for a line that begins with '*' and is clearly meant as something
// else than what the reader makes of it: an end marker with bytes after it
// or spelled otherwise, or a header with an extra space, a comment, a
// description or a no-break space after its name. Each piece of advice
// points at the byte that is wrong, and stands in for the findings of the
// topic the reader makes of the line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace loridex::hlp {

struct HeaderAdvice {
  std::string_view name;  // the finding's name
  std::size_t at;         // the offset in the line of the byte that is wrong
  std::string message;
  bool error;
  bool false_end;  // the line was meant as the end marker
};

// The advice for a header line `value` (it begins with '*' and is longer than
// "* "); nothing when it reads as the header it seems.
std::optional<HeaderAdvice> header_advice(std::string_view value);

}  // namespace loridex::hlp
