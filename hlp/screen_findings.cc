#include "hlp/screen_findings.h"

#include "hlp/codepage.h"
#include "hlp/finding_words.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

using namespace std::string_view_literals;

void ScreenFindings::topic_begins(const Field& header, bool after_header, std::string_view previous,
                                  std::uint64_t previous_line) {
  indent_told_ = false;
  if (!after_header) return;
  std::string& m = message_;
  m.clear();
  m += "header right after the header of "sv;
  append_quoted(m, previous);
  m += " (line "sv;
  m += std::to_string(previous_line);
  m += "): that topic answers with an empty body; a topic has one name, so give each name "
       "the body"sv;
  findings_.add(header.line, header.column, false, m, "header-after-header");
}

// A line that begins with a no-break space, which the reader keeps: ahead of
// '*' it hides a header in the body before it.
void ScreenFindings::no_break_space(const Field& f, std::string_view topic) {
  const std::size_t text = f.value.find_first_not_of(" \t\xFF");
  std::string& m = message_;
  m.clear();
  if (text != std::string_view::npos && f.value[text] == '*') {
    m += "a no-break space (byte 0xFF) ahead of '*': this line is no header, and the topic it "
         "names is lost into the body of "sv;
    append_quoted(m, topic);
    m += "; delete it"sv;
    findings_.add(f.line, f.column, false, m, "nbsp-before-star");
  } else {
    m += "a no-break space (byte 0xFF) begins this line: the reader keeps it, unlike a space"sv;
    findings_.add(f.line, f.column, false, m, "nbsp-line-start");
  }
}

// A line that begins with the bytes of a UTF-8 byte-order mark, as where a
// file saved with one was joined to the end of another: the reader takes
// them as text, so ahead of '*' they hide the header that follows.
void ScreenFindings::byte_order_mark(const Field& f, std::string_view topic) {
  const std::string_view rest = f.value.substr(kByteOrderMark.size());
  std::string& m = message_;
  m.clear();
  m += "a byte-order mark (bytes EF BB BF, shown as "sv;
  append_quoted(m, kByteOrderMark);
  if (!is_topic_header(rest)) {
    m += topic.empty() ? ") begins this line, which lies outside every topic; delete it"sv
                       : ") begins this line and is printed with it; delete it"sv;
    findings_.add(f.line, f.column, false, m, "byte-order-mark");
    return;
  }
  m += ") ahead of '*': this line is no header, and "sv;
  if (topic_name(rest).empty()) {
    m += "the end marker "sv;
    append_quoted(m, rest);
  } else {
    m += "the topic "sv;
    append_quoted(m, topic_name(rest));
  }
  if (topic.empty()) {
    m += " is never found"sv;
  } else {
    m += " is lost into the body of "sv;
    append_quoted(m, topic);
  }
  m += "; delete the mark"sv;
  findings_.add(f.line, f.column, true, m, "byte-order-mark");
}

void ScreenFindings::findings_of(const Field& f, std::string_view topic) {
  if (!f.value.empty() && static_cast<std::uint8_t>(f.value[0]) == 0xFF) no_break_space(f, topic);
  if (f.value.starts_with(kByteOrderMark)) byte_order_mark(f, topic);
  if (!f.quoted && !f.tab_quote && !f.value.empty() && f.value[0] == '#') {
    std::string& m = message_;
    m.clear();
    m += "this '#' line is a body line of "sv;
    append_quoted(m, topic);
    m += " and is printed to users: only a line outside every topic is a comment"sv;
    findings_.add(f.line, f.column, false, m, "hash-in-body");
  }
  if (!indent_told_ && f.column > f.start_column && !f.value.empty() && !f.quoted) {
    // Said once a topic, in the same words each time: a file may indent a
    // line in every topic.
    indent_told_ = true;
    findings_.add(f.line, f.start_column, false,
                  "the reader drops the spaces and TABs that begin a body line: this topic's "
                  "indents are lost; put such a line in double quotes to keep its indent",
                  "indent-dropped", true);
  }
  if (f.value.size() > static_cast<std::size_t>(width_)) {
    std::string& m = message_;
    m.clear();
    m += "this line is "sv;
    m += std::to_string(f.value.size());
    m += " characters: at width "sv;
    m += std::to_string(width_);
    m += " it wraps onto the next line of the screen"sv;
    findings_.add(f.line, f.column + static_cast<std::uint64_t>(width_), false, m, "wide-line");
  }
}

}  // namespace loridex::hlp
