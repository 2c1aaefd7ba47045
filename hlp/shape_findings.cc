// The comma and double-quote findings, from how each field begins and ends.
#include "hlp/shape_findings.h"

#include "hlp/finding_words.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

using namespace std::string_view_literals;

// Works from what remember() stored for the field before, so it must run before remember(f)
// overwrites that. Comma findings carry the place where the field before ended; the
// text-after-quote finding carries this field's own.
void ShapeFindings::after_previous(const Field& f, Region region, bool headed,
                                   std::string_view topic) {
  if (!previous_seen_) return;
  if (previous_end_ == Field::End::comma && f.line == previous_end_line_) {
    const bool star = begins_with_topic_mark(f.value);
    // Built in memory kept from one to the next: a file may have a comma on
    // every other line.
    std::string& m = message_;
    // The text of the last finding is still in it; if it stays empty through the cases below, none
    // of them held and nothing is added.
    m.clear();
    std::string_view name;
    if (headed && !star) {
      name = "comma-in-header";
      m += "comma in the topic header: "sv;
      append_quoted(m, f.value);
      m += " becomes the first line of the body of "sv;
      append_quoted(m, topic);
    } else if (region == Region::body && !star && previous_end_column_ == 1 && f.value.empty() &&
               f.end == Field::End::line) {
      // Tested ahead of comma-splits-line, whose condition it also meets. With ',' in column 1 and
      // nothing after it, the field on each side is empty, hence two lines.
      name = "lone-comma";
      m += "a line of only ',' prints two empty lines"sv;
    } else if (region == Region::body && !star) {
      name = "comma-splits-line";
      m += "comma outside double quotes splits the line: "sv;
      append_quoted(m, f.value);
      m += " is printed on a line of its own"sv;
    } else if (star && region != Region::after_end) {
      // A '*' field right after a header comes here too, since the first case leaves it out: the
      // comma in '*a,*b' is not reported as one in a header.
      name = "comma-star-field";
      m += "comma outside double quotes: the text after it, "sv;
      append_quoted(m, f.value);
      m += ", is read as a field that begins with '*'"sv;
    }
    if (!m.empty()) findings_.add(previous_end_line_, previous_end_column_, false, m, name);
  } else if (previous_end_ == Field::End::other && previous_quoted_ &&
             region != Region::after_end) {
    findings_.add(
        {f.line, f.column, false,
         "text after the closing double quote is read as a field of its own: " + quoted(f.value),
         "text-after-quote"});
  }
}

void ShapeFindings::quotes(const Field& f, Region region) {
  if (!(f.quoted || f.tab_quote) || region == Region::after_end) return;
  // Two searches of one byte each: a search for either of two bytes looks
  // the pair up again at every byte of the value.
  const bool lines =
      f.value.find('\r') != std::string_view::npos || f.value.find('\n') != std::string_view::npos;
  // Tested first because an unclosed field can hold line ends too and would pass for one closed on
  // a later line. A field whose closing quote is the file's last byte also ends at End::data;
  // f.last keeps it out.
  if (f.quoted && f.end == Field::End::data && f.last != '"') {
    findings_.add({f.line, f.column, true,
                   "this double quote is never closed: the rest of the file is one field",
                   "quote-never-closed"});
  } else if (f.quoted && lines) {
    findings_.add({f.line, f.column, true,
                   "this double quote is closed only on line " + std::to_string(f.end_line) +
                       ": the lines between are one field",
                   "quote-spans-lines"});
  } else if (f.tab_quote) {
    findings_.add({f.line, f.column, false,
                   "a TAB ahead of the double quote: the reader delivers only the text "
                   "between the first two double quotes, " +
                       quoted(f.value),
                   "tab-before-quote"});
  }
}

}  // namespace loridex::hlp
