// The line a finding is about, shown on a terminal under the finding with a
// caret under its column; bytes that show nothing, or that move the cursor,
// are shown by name (<TAB>, <NBSP>, <FF>), so the author sees what is there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace loridex::hlp {

// How the bytes of a shown line are to be read.
enum class LineText { cp850, utf8 };

// Two lines, each ending in LF and indented: the text of `line` (without its
// line end), and a caret under the character at `column` (from 1). A long
// line is cut to a window around the column, its cut ends shown as "...".
std::string caret_lines(std::string_view line, std::uint64_t column, LineText text);

}  // namespace loridex::hlp
