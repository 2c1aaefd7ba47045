/*
 * Builds error reports and recognises one at the end of an output, with the same message table for
 * both. final_report works backwards from the last byte: line end, four hex digits, fixed middle
 * part, message, and the line end before it.
 */
#include "fuzz/report_check.h"

#include "tests/error_report.h"
#include "tests/expected_messages.h"

namespace loridex::fuzzing {

namespace {

constexpr std::string_view kTail = testing::kReportMiddle;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not the report's form
}

}  // namespace

std::string_view message_of(int number) { return testing::expected_message(number); }

std::string report_text(int number, std::uint16_t offset) {
  return testing::error_report(message_of(number), offset);
}

std::optional<Report> final_report(std::string_view output) {
  constexpr std::size_t kPlaceAndEnd = 4 + 2;
  if (output.size() < kTail.size() + kPlaceAndEnd || !output.ends_with("\r\n")) return {};
  const std::string_view place = output.substr(output.size() - kPlaceAndEnd, 4);
  std::uint16_t offset = 0;
  for (const char c : place) {
    const int d = hex_digit(c);
    if (d < 0) return {};
    // Four digits fill the 16 bits exactly: "0168" goes 0, 1, 0x16, 0x168.
    offset = static_cast<std::uint16_t>(offset << 4 | d);
  }
  const std::string_view before = output.substr(0, output.size() - kPlaceAndEnd);
  if (!before.ends_with(kTail)) return {};
  const std::string_view head = before.substr(0, before.size() - kTail.size());
  for (const auto& [n, text] : testing::kExpectedMessages) {
    // The CR LF right before the text keeps a message from matching as the tail of a longer line.
    if (head.ends_with(text) && head.substr(0, head.size() - text.size()).ends_with("\r\n")) {
      // The report's own leading CR LF counts as part of it, hence the 2.
      return Report{text, offset, head.size() - text.size() - 2};
    }
  }
  return {};
}

}  // namespace loridex::fuzzing
