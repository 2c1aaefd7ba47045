#include "hlp/convert.h"

#include <algorithm>
#include <cstdio>

#include "hlp/codepage.h"

namespace loridex::hlp {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string code_point_name(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

// Drops a byte-order mark at the start, with a warning.
std::size_t skip_byte_order_mark(std::string_view text, Conversion& c) {
  if (!text.starts_with(kByteOrderMark)) return 0;
  c.diagnostics.push_back({1, 1, false, "byte-order mark dropped"});
  return kByteOrderMark.size();
}

// Writes a line end: CR LF for LF and for CR LF; a CR alone stays as it is.
// Gives how many input bytes it took.
std::size_t line_end(std::string_view text, std::size_t at, std::string& out) {
  if (text[at] == '\n') {
    out += "\r\n";
    return 1;
  }
  if (at + 1 < text.size() && text[at + 1] == '\n') {
    out += "\r\n";
    return 2;
  }
  out += '\r';
  return 1;
}

}  // namespace

bool Conversion::failed() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.error; });
}

Conversion utf8_to_cp850(std::string_view text) {
  Conversion c;
  c.output.reserve(text.size());
  std::uint64_t line = 1;
  std::uint64_t column = 1;  // in characters
  for (std::size_t at = skip_byte_order_mark(text, c); at < text.size();) {
    if (text[at] == '\n' || text[at] == '\r') {
      const bool ends_line = text[at] == '\n' || (at + 1 < text.size() && text[at + 1] == '\n');
      at += line_end(text, at, c.output);
      if (ends_line) {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      continue;
    }
    const Utf8Char ch = decode_utf8(text, at);
    if (ch.length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<std::uint8_t>(text[at]));
      c.diagnostics.push_back(
          {line, column, true,
           std::string("byte ") + hex + " is not UTF-8: the file is not UTF-8 text"});
      ++at;
      ++column;
      continue;
    }
    const int b = cp850_byte(ch.code_point);
    if (b < 0) {
      c.diagnostics.push_back({line, column, true,
                               code_point_name(ch.code_point) + " '" + utf8_of(ch.code_point) +
                                   "' has no code page 850 byte"});
    } else {
      c.output += static_cast<char>(b);
    }
    at += ch.length;
    ++column;
  }
  if (c.failed()) c.output.clear();
  return c;
}

Conversion cp850_to_utf8_text(std::string_view bytes) {
  Conversion c;
  c.output.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t at = skip_byte_order_mark(bytes, c); at < bytes.size();) {
    if (bytes[at] == '\n' || bytes[at] == '\r') {
      at += line_end(bytes, at, c.output);
      continue;
    }
    const std::size_t plain =
        std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                     [](char ch) { return ch == '\n' || ch == '\r'; }) -
        bytes.begin();
    c.output += cp850_to_utf8(bytes.substr(at, plain - at));
    at = plain;
  }
  return c;
}

}  // namespace loridex::hlp
