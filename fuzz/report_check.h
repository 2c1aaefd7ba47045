// The error report as a host reads it at the end of the output:
// CR LF, a known message, " in module LORIDEX  at address 0D2A:XXXX", CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loridex::fuzzing {

struct Report {
  std::string_view message;
  std::uint16_t offset;  // the XXXX after the base
  std::size_t start;     // where the report begins in the output
};

// The report that ends `output`, if it ends in one with a known message.
std::optional<Report> final_report(std::string_view output);

// The message of an error number, as the message table gives it.
std::string_view message_of(int number);

// The whole report for an error number (256: the unnumbered condition) and an offset.
std::string report_text(int number, std::uint16_t offset);

}  // namespace loridex::fuzzing
