// The answer loridex gives for one request, from a run of the program itself
// on the in-memory platform: the help file's bytes (held, or read from a file
// as the run asks for them) stand as LORIDEX.HLP in the directory given, and
// the command file holds the request and CR LF.
#pragma once

#include <cstdio>
#include <functional>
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

// As preview_answer, with the help file read from `help_file` as loridex reads
// its own, a block at a time and a regular file no further than the size it
// had at the start, and the answer handed to `write` as the run
// makes it, so that memory stays bounded whatever the file's size; once
// `write` returns false nothing more is handed to it. False when a read of
// the file failed.
bool stream_answer(std::FILE* help_file, std::string_view directory, std::string_view command,
                   int width, const std::function<bool(std::string_view)>& write);

}  // namespace loridex::hlp
