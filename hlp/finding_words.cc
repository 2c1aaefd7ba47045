// Names and errors as the findings quote them.
#include "hlp/finding_words.h"

#include "hlp/codepage.h"

namespace loridex::hlp {

void append_quoted(std::string& text, std::string_view bytes) {
  constexpr std::size_t kShown = 60;
  text += '\'';
  // The cut counts bytes of the name before they are converted, so escapes may make the quoted
  // text longer than 60. A name of 61 bytes shows 60 and then "...".
  append_printable(text, bytes.substr(0, kShown));
  if (bytes.size() > kShown) text += "...";
  text += '\'';
}

std::string quoted(std::string_view bytes) {
  std::string text;
  append_quoted(text, bytes);
  return text;
}

std::string error_words(Error e) {
  return "error " + std::to_string(static_cast<int>(e)) + " '" + std::string(error_text(e)) + "'";
}

}  // namespace loridex::hlp
