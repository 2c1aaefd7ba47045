// The answer of a whole run worked out from the rules, for the fuzz targets to
// compare with what the run-time printed: the answer's fixed parts, and the
// full expected output of a run on given files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace loridex::fuzzing {

// The bytes that stream mode writes for a text: CR and LF become CR LF, NUL
// is left out, every other byte passes.
std::string stream_bytes(std::string_view text);

// The banner block and the command line, up to and with the command's line end.
std::string answer_head(std::string_view command, int width);

struct RunFiles {
  std::optional<std::string> command_file;  // absent: no such file
  bool command_read_only = false;
  std::optional<std::string> help_file;
  bool help_is_directory = false;
  int width = 80;
  bool short_reads = false;  // the system hands over fewer bytes a read; changes nothing
};

// The whole output of a run on these files in stream mode; nullopt when a
// field is so long that the string space may run out, which the rules leave
// to the room left at that moment.
std::optional<std::string> expected_output(const RunFiles& files);

}  // namespace loridex::fuzzing
