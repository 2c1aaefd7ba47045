// The program's answers written out for the tests and the fuzz targets from
// their fixed texts, rather than taken from the help lookup, so that a wrong
// text there is caught: the banner block, the command line and the answers of
// a topic found and of one missing. Free of the test framework.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace loridex::testing::answer {

// The separator line: 47 double horizontal lines of code page 850.
inline constexpr std::string_view kSeparator =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
static_assert(kSeparator.size() == 47);

// The banner line between the two separators.
inline constexpr std::string_view kBanner = "LORIDEX 1.0 By TRELV for Quorvex     05,09,1997";

// The label ahead of the requested command.
inline constexpr std::string_view kLabel = "Comando: ";

// The message of a missing topic, in code page 850.
inline constexpr std::string_view kNotFound = "Aten\x87\xC6o: comando n\xC6o encontrado.";

// The empty line, the separator, the banner, the separator and the empty line.
inline std::string banner_block() {
  std::string block = "\r\n";
  block.append(kSeparator).append("\r\n").append(kBanner).append("\r\n");
  return block.append(kSeparator).append("\r\n\r\n");
}

// The label and the command; a command that does not fit beside the label in
// `width` columns goes to the next line.
inline std::string command_line(std::string_view command, std::size_t width = 80) {
  std::string text(kLabel);
  if (command.size() > width - kLabel.size()) text += "\r\n";
  return text.append(command).append("\r\n");
}

// Each line with its line end.
inline std::string lines(std::initializer_list<std::string> body) {
  std::string text;
  for (const std::string& line : body) text += line + "\r\n";
  return text;
}

// What follows the command line when the topic is missing.
inline std::string not_found_tail() { return std::string(kNotFound) + "\r\n\r\n"; }

// The whole answer of a topic found, at 80 columns.
inline std::string found(std::string_view command, std::initializer_list<std::string> body) {
  return banner_block() + command_line(command) + "\r\n" + lines(body);
}

// The whole answer of a topic missing, at 80 columns.
inline std::string not_found(std::string_view command) {
  return banner_block() + command_line(command) + not_found_tail();
}

}  // namespace loridex::testing::answer
