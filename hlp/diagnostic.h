// One finding about a file, at its line and column, in the form that editors
// and build tools read: FILE:LINE:COL: error|warning: message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace loridex::hlp {

struct Diagnostic {
  std::uint64_t line;    // counted from 1; a line ends at LF
  std::uint64_t column;  // counted from 1
  bool error;            // an error, or a warning
  std::string message;   // UTF-8, one line
};

// The finding as one line, without its line end.
inline std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
  return std::string(file) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) +
         (d.error ? ": error: " : ": warning: ") + d.message;
}

}  // namespace loridex::hlp
