// The findings of the fields' shapes: a comma outside double quotes that
// splits a line, text after a closing double quote, and double quotes that
// are never closed, closed on a later line, or opened after a TAB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hlp/findings.h"
#include "hlp/scanned_field.h"

namespace loridex::hlp {

class ShapeFindings {
 public:
  // Findings go to `findings`.
  explicit ShapeFindings(Findings& findings) : findings_(findings) {}

  // What the field before makes of this one, in `region`: a comma, or text
  // after a closing double quote. `headed` when the field before was a topic
  // header, of the topic `topic`.
  void after_previous(const Field& f, Region region, bool headed, std::string_view topic);
  // The findings of a field that begins with a double quote, after a TAB or not.
  void quotes(const Field& f, Region region);
  // True when the field before ended its line, or there was none.
  bool follows_line_end() const { return !previous_seen_ || previous_end_ == Field::End::line; }
  // The field is the one before the next.
  void remember(const Field& f) {
    previous_end_ = f.end;
    previous_end_line_ = f.end_line;
    previous_end_column_ = f.end_column;
    previous_quoted_ = f.quoted;
    previous_seen_ = true;
  }

 private:
  Findings& findings_;
  std::string message_;  // the text of a frequent finding, its memory kept
  bool previous_seen_ = false;
  Field::End previous_end_ = Field::End::line;
  std::uint64_t previous_end_line_ = 0, previous_end_column_ = 0;
  bool previous_quoted_ = false;
};

}  // namespace loridex::hlp
