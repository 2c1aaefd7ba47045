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

// The length of the UTF-8 sequence a lead byte opens; 1 for ASCII and for a
// byte that opens none.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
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

void Converter::feed(std::string_view piece, std::string& out, std::vector<Diagnostic>& found) {
  if (waiting_.empty()) {
    waiting_ = piece.substr(convert(piece, false, out, found));
    return;
  }
  // At most three bytes wait: they go in front of the new piece.
  const std::string joined = waiting_ + std::string(piece);
  waiting_ = std::string_view(joined).substr(convert(joined, false, out, found));
}

void Converter::finish(std::string& out, std::vector<Diagnostic>& found) {
  const std::string rest = std::move(waiting_);
  waiting_.clear();
  convert(rest, true, out, found);
}

std::size_t Converter::convert(std::string_view text, bool last, std::string& out,
                               std::vector<Diagnostic>& found) {
  std::size_t at = 0;
  if (!started_) {
    if (!last && text.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(text)) return 0;
    started_ = true;
    if (text.starts_with(kByteOrderMark)) {
      found.push_back({1, 1, false, "byte-order mark dropped", "byte-order-mark"});
      at = kByteOrderMark.size();
    }
  }
  while (at < text.size()) {
    if (text[at] == '\n' || text[at] == '\r') {
      if (text[at] == '\r' && at + 1 == text.size() && !last) break;  // an LF may follow
      const bool ends_line = text[at] == '\n' || (at + 1 < text.size() && text[at + 1] == '\n');
      at += line_end(text, at, out);
      if (ends_line) {
        ++line_;
        column_ = 1;
      } else {
        ++column_;
      }
      continue;
    }
    if (to_cp850_) {
      const std::size_t took = from_utf8(text, at, last, out, found);
      if (took == 0) break;
      at += took;
      ++column_;
      continue;
    }
    const std::size_t plain =
        std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                     [](char ch) { return ch == '\n' || ch == '\r'; }) -
        text.begin();
    out += cp850_to_utf8(text.substr(at, plain - at));
    at = plain;
  }
  return at;
}

std::size_t Converter::from_utf8(std::string_view text, std::size_t at, bool last, std::string& out,
                                 std::vector<Diagnostic>& found) {
  if (!last && at + sequence_length(static_cast<std::uint8_t>(text[at])) > text.size()) return 0;
  const Utf8Char ch = decode_utf8(text, at);
  if (ch.length == 0) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<std::uint8_t>(text[at]));
    found.push_back({line_, column_, true,
                     std::string("byte ") + hex + " is not UTF-8: the file is not UTF-8 text",
                     "not-utf8"});
    failed_ = true;
    return 1;
  }
  const int b = cp850_byte(ch.code_point);
  if (b < 0) {
    found.push_back({line_, column_, true,
                     code_point_name(ch.code_point) + " '" + utf8_of(ch.code_point) +
                         "' has no code page 850 byte",
                     "no-cp850-byte"});
    failed_ = true;
  } else {
    out += static_cast<char>(b);
  }
  return ch.length;
}

bool Conversion::failed() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.error; });
}

namespace {

Conversion convert_whole(std::string_view text, bool to_cp850) {
  Conversion c;
  c.output.reserve(to_cp850 ? text.size() : text.size() + text.size() / 4);
  Converter converter(to_cp850);
  converter.feed(text, c.output, c.diagnostics);
  converter.finish(c.output, c.diagnostics);
  if (converter.failed()) c.output.clear();
  return c;
}

}  // namespace

Conversion utf8_to_cp850(std::string_view text) { return convert_whole(text, true); }

Conversion cp850_to_utf8_text(std::string_view bytes) { return convert_whole(bytes, false); }

}  // namespace loridex::hlp
