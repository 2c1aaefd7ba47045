// The findings of what the screen will do that the author did not mean, in a
// topic's body: a '#' line printed to users, an indent the reader drops, a
// line wider than the display, and a header right after a header, which
// leaves the first with an empty answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hlp/findings.h"
#include "hlp/scanned_field.h"

namespace loridex::hlp {

class ScreenFindings {
 public:
  ScreenFindings(Findings& findings, int width) : findings_(findings), width_(width) {}

  // A topic begins at this header; `after_header` when the field before was
  // the header of a topic with no body line, named `previous`.
  void topic_begins(const Field& header, bool after_header, std::string_view previous,
                    std::uint64_t previous_line);
  // A line that begins with a UTF-8 byte-order mark's bytes: in the body of
  // `topic`, or outside every topic when `topic` is empty.
  void byte_order_mark(const Field& f, std::string_view topic);
  // A body line of the topic `topic`; `line_start` when it begins its line.
  // Most lines give no finding: they are told apart here, inline.
  void body_line(const Field& f, bool line_start, std::string_view topic) {
    if (!line_start) return;
    const bool marked =
        !f.value.empty() && (f.value[0] == '#' || f.value[0] == '\xFF' || f.value[0] == '\xEF');
    const bool indented = !indent_told_ && f.column > f.start_column;
    if (marked || indented || f.value.size() > static_cast<std::size_t>(width_)) {
      findings_of(f, topic);
    }
  }

 private:
  // The findings of a body line that begins its line and may have one.
  void findings_of(const Field& f, std::string_view topic);
  void no_break_space(const Field& f, std::string_view topic);

  Findings& findings_;
  int width_;
  bool indent_told_ = false;  // this topic's dropped indent has a finding
  std::string message_;
};

}  // namespace loridex::hlp
