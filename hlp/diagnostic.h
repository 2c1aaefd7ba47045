// One finding about a file, at its line and column, in the form that editors
// and build tools read: FILE:LINE:COL: error|warning|note: message [name].
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace loridex::hlp {

struct Diagnostic {
  std::uint64_t line;     // counted from 1; a line ends at LF
  std::uint64_t column;   // counted from 1, in characters
  bool error;             // an error, or a warning
  std::string message;    // UTF-8, one line
  std::string_view name;  // short and stable, for --ignore; a literal
  bool note = false;      // neither error nor warning: what the check did, told once
};

// Appends the finding as one line, without its line end.
inline void append_diagnostic(std::string& out, std::string_view file, const Diagnostic& d) {
  // ":LINE:COL: error: " is put together first, then appended in one piece.
  char place[64];
  char* p = place;
  for (const std::uint64_t n : {d.line, d.column}) {
    *p++ = ':';
    p = std::to_chars(p, p + 20, n).ptr;
  }
  const std::string_view kind = d.note ? ": note: " : d.error ? ": error: " : ": warning: ";
  p = std::copy(kind.begin(), kind.end(), p);
  out += file;
  out.append(place, static_cast<std::size_t>(p - place));
  out += d.message;
  if (!d.name.empty()) {
    out += " [";
    out += d.name;
    out += ']';
  }
}

// The finding as one line, without its line end.
inline std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
  std::string out;
  append_diagnostic(out, file, d);
  return out;
}

}  // namespace loridex::hlp
