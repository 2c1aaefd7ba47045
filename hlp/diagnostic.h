// One finding about a file, at its line and column, in the form that editors
// and build tools read: FILE:LINE:COL: error|warning|note: message [name].
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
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

// Appends the finding as one line, with its line end when `line_end`. The
// pieces are put in place with one growth of `out`: a file may have a
// finding on every other line.
inline void append_diagnostic(std::string& out, std::string_view file, const Diagnostic& d,
                              bool line_end = false) {
  // ":LINE:COL: error: " is put together first.
  char place[64];
  char* p = place;
  for (const std::uint64_t n : {d.line, d.column}) {
    *p++ = ':';
    p = std::to_chars(p, p + 20, n).ptr;
  }
  const std::string_view kind = d.note ? ": note: " : d.error ? ": error: " : ": warning: ";
  std::memcpy(p, kind.data(), kind.size());
  p += kind.size();
  const auto head = static_cast<std::size_t>(p - place);
  const std::size_t tail = d.name.empty() ? 0 : d.name.size() + 3;
  const std::size_t at = out.size();
  out.resize(at + file.size() + head + d.message.size() + tail + (line_end ? 1 : 0));
  char* o = out.data() + at;
  const auto put = [&o](const char* bytes, std::size_t n) {
    std::memcpy(o, bytes, n);
    o += n;
  };
  put(file.data(), file.size());
  put(place, head);
  put(d.message.data(), d.message.size());
  if (tail > 0) {
    put(" [", 2);
    put(d.name.data(), d.name.size());
    *o++ = ']';
  }
  if (line_end) *o = '\n';
}

// The finding as one line, without its line end.
inline std::string format_diagnostic(std::string_view file, const Diagnostic& d) {
  std::string out;
  append_diagnostic(out, file, d);
  return out;
}

}  // namespace loridex::hlp
