// The answer loridex gives for one request, from a run of the program itself
// on the in-memory platform: the help file's bytes stand as LORIDEX.HLP in the
// directory given, and the command file holds the request and CR LF.
#pragma once

#include <string>
#include <string_view>

namespace loridex::hlp {

// The command file's text, without its line end, that asks for a topic name:
// the name itself, or the name in double quotes where the field rules would
// change it (a leading space or TAB, a comma, a trailing space).
std::string command_for(std::string_view name);
// True when command_for puts the name in double quotes.
bool needs_quotes(std::string_view name);

// What a run in `directory` (absolute, as the host's current directory reads)
// writes to a redirected standard output on a terminal `width` columns wide
// (40 or 80), error reports included, in code page 850 bytes.
std::string preview_answer(std::string_view help_file, std::string_view directory,
                           std::string_view command, int width);

}  // namespace loridex::hlp
