// One finding about a file, at its line and column, in the form that editors
// and build tools read: FILE:LINE:COL: error|warning: message.
#pragma once

#include <charconv>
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

// Appends the finding as one line, without its line end.
inline void append_diagnostic(std::string& out, std::string_view file, const Diagnostic& d) {
  char number[24];
  out += file;
  for (const std::uint64_t n : {d.line, d.column}) {
    out += ':';
    const char* end = std::to_chars(number, number + sizeof number, n).ptr;
    out.append(number, static_cast<std::size_t>(end - number));
  }
  out += d.error ? std::string_view(": error: ") : std::string_view(": warning: ");
  out += d.message;
}

// The finding as one line, without its line end.
inline std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
  std::string out;
  append_diagnostic(out, file, d);
  return out;
}

}  // namespace loridex::hlp
