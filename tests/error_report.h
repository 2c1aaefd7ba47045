// The ending texts of a run written out for the tests and the fuzz targets,
// rather than taken from the run-time, so that a wrong text there is caught:
// the error report that fatal_error writes, the start-up report and the key
// prompt. Free of the test framework, for the fuzz targets too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/place.h"
#include "tests/expected_messages.h"

namespace loridex::testing {

// What stands between the message and the place's offset in every report.
inline constexpr std::string_view kReportMiddle = " in module LORIDEX  at address 0D2A:";

// The key prompt after a report at the console, ahead of its last line end.
inline constexpr std::string_view kKeyPrompt = "\r\nHit any key to return to system";

// The report of a message at an offset, its leading and ending CR LF included.
inline std::string error_report(std::string_view message, std::uint16_t offset) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "\r\n";
  text.append(message).append(kReportMiddle);
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(offset >> shift) & 0xF];
  return text + "\r\n";
}

// The report of a message at a call site.
inline std::string error_report(std::string_view message, Place at) {
  return error_report(message, at.offset);
}

// The report of a failure before the run has started: the message alone, no place.
inline std::string start_up_report(std::string_view message) {
  return "\r\n" + std::string(message) + "\r\n";
}

// The number of the error whose report a run's output holds: 0 when it holds
// none, -1 when the report's message is no error's.
inline int reported_error(std::string_view output) {
  const std::size_t middle = output.find(kReportMiddle);
  if (middle == std::string_view::npos) return 0;
  const std::size_t line = output.rfind("\r\n", middle);
  const std::size_t start = line == std::string_view::npos ? 0 : line + 2;
  const std::string_view message = output.substr(start, middle - start);
  for (const auto& [number, text] : kExpectedMessages) {
    if (text == message) return number;
  }
  return -1;
}

}  // namespace loridex::testing
