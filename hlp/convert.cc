/*
 * Converts text to code page 850 or from it to UTF-8, piece by piece, and notes findings with
 * their line and column. A source in another encoding than UTF-8 passes through decoder_ first;
 * after that both directions share one path, feed_utf8 and then convert, which settles line ends
 * and counts lines. Bytes that cannot be judged until more come stay in waiting_, so finish must
 * follow the last piece or they are lost. An error does not stop the work: it sets failed_, and
 * convert_text then empties the output unless go_on is set.
 */
#include "hlp/convert.h"

#include <algorithm>
#include <cstdio>

#include "hlp/codepage.h"

namespace loridex::hlp {

namespace {

std::string code_point_name(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

// The length of the UTF-8 sequence a lead byte opens; 1 for ASCII and for a
// byte that opens none.
std::size_t sequence_length(std::uint8_t lead) {
  // These ranges must match those of decode_utf8, or a sequence cut between two pieces would be
  // reported as bad instead of waited for.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Writes a line end: `end` for LF and for CR LF; a CR alone stays as it is.
// Gives how many input bytes it took.
std::size_t line_end(std::string_view text, std::size_t at, std::string_view end,
                     std::string& out) {
  if (text[at] == '\n') {
    out += end;
    return 1;
  }
  if (at + 1 < text.size() && text[at + 1] == '\n') {
    out += end;
    return 2;
  }
  out += '\r';
  return 1;
}

}  // namespace

void Converter::feed(std::string_view piece, std::string& out, std::vector<Diagnostic>& found) {
  // A UTF-16 byte-order mark says the encoding, which is no UTF-8 at all.
  if (to_cp850_ && !started_ && options_.from == Encoding::utf8 && waiting_.empty() &&
      piece.size() >= 2 && (piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF"))) {
    // 0xFF and 0xFE occur in no UTF-8 text, so the test mistakes none. The mark stays in the
    // piece, which goes whole to the new decoder below.
    options_.from = piece[0] == '\xFF' ? Encoding::utf16le : Encoding::utf16be;
    decoder_ = SourceDecoder(options_.from);
  }
  // When the output is UTF-8 the input is code page 850 and takes this path too, whatever
  // options_.from says.
  if (!to_cp850_ || options_.from == Encoding::utf8) {
    feed_utf8(piece, out, found);
    return;
  }
  decoded_.clear();
  decoder_.feed(piece, decoded_);
  if (decoder_.dropped_byte_order_mark() && !told_mark_) {
    told_mark_ = true;
    found.push_back({1, 1, false, "byte-order mark dropped", "byte-order-mark"});
  }
  feed_utf8(decoded_, out, found);
}

void Converter::feed_utf8(std::string_view piece, std::string& out,
                          std::vector<Diagnostic>& found) {
  if (waiting_.empty()) {
    // convert gives the count of bytes it used up. The rest waits: a CR at the end, the first
    // bytes of a byte-order mark or a cut sequence.
    waiting_ = piece.substr(convert(piece, false, out, found));
    return;
  }
  // At most three bytes wait: they go in front of the new piece.
  const std::string joined = waiting_ + std::string(piece);
  waiting_ = std::string_view(joined).substr(convert(joined, false, out, found));
}

void Converter::finish(std::string& out, std::vector<Diagnostic>& found) {
  if (to_cp850_ && options_.from != Encoding::utf8) {
    decoded_.clear();
    decoder_.finish(decoded_);
    // The decoder's last text must go through before the tail is closed, as it may complete what
    // waits.
    if (!decoded_.empty()) feed_utf8(decoded_, out, found);
  }
  const std::string rest = std::move(waiting_);
  waiting_.clear();
  // With `last` set, a CR at the end counts as one without LF, and a cut sequence is reported byte
  // by byte: 0xE2 0x82 gives two findings.
  convert(rest, true, out, found);
}

std::size_t Converter::convert(std::string_view text, bool last, std::string& out,
                               std::vector<Diagnostic>& found) {
  std::size_t at = 0;
  if (!started_) {
    // An empty piece also counts as a beginning of the mark, so it leaves started_ unset and a
    // mark in the next piece is still found.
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
      // Must be settled before line_end moves `at` past the CR.
      const bool ends_line = text[at] == '\n' || (at + 1 < text.size() && text[at + 1] == '\n');
      at += line_end(text, at, to_cp850_ || options_.crlf ? "\r\n" : "\n", out);
      if (ends_line) {
        ++line_;
        column_ = 1;
      } else {
        // `at` is now on the byte after the CR. In CR CR LF the first CR is reported here, and the
        // second ends the line together with its LF.
        const bool twice = at < text.size() && text[at] == '\r';
        found.push_back({line_, column_, false,
                         twice ? "CR CR: loridex prints an extra empty line here"
                               : "CR without LF: loridex prints what follows as a line of its own",
                         twice ? "cr-cr-lf" : "cr-line-end"});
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
    // Code page 850 bytes go over in one run up to the next line end, without findings.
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
  // U+FFFD from the decoder is taken as the sign of bytes it could not read. In a UTF-8 source it
  // is a character like others and goes on to the code page lookup.
  if (ch.length == 0 || (ch.code_point == 0xFFFD && options_.from != Encoding::utf8)) {
    std::string message;
    if (ch.length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<std::uint8_t>(text[at]));
      message = std::string("byte ") + hex + " is not UTF-8: the file is not UTF-8 text";
    } else {
      message = "bytes that are no " + std::string(encoding_name(options_.from)) +
                " character: the file is not " + std::string(encoding_name(options_.from)) +
                " text";
    }
    found.push_back({line_, column_, true, std::move(message), "bad-source-byte"});
    failed_ = true;
    if (options_.go_on) out += '?';
    // Passing a single bad byte lets the next one be tried as a new start: 0xC3 0x41 gives one
    // finding, then A.
    return ch.length == 0 ? 1 : ch.length;
  }
  // Must come before the lookup, which would make an error of the mark.
  if (ch.code_point == 0xFEFF) {
    middle_byte_order_mark(text.substr(at + ch.length), found);
    return ch.length;
  }
  const int b = cp850_byte(ch.code_point);
  if (b < 0) {
    found.push_back({line_, column_, true,
                     code_point_name(ch.code_point) + " '" + utf8_of(ch.code_point) +
                         "' has no code page 850 byte",
                     "no-cp850-byte"});
    failed_ = true;
    if (options_.go_on) out += '?';
  } else {
    mapped_warnings(ch.code_point, found);
    out += static_cast<char>(b);
  }
  return ch.length;
}

// A byte-order mark past the start, as where a file saved with one was
// joined to another: dropped, since code page 850 has no byte for it and its
// UTF-8 bytes read as code page 850 would hide a header that follows.
void Converter::middle_byte_order_mark(std::string_view after,
                                       std::vector<Diagnostic>& found) const {
  std::string message = "byte-order mark in the middle of the file dropped";
  if (!after.empty() && after[0] == '*') {
    message += ": its bytes, read as code page 850, would hide the header '";
    // The header is quoted only as far as the text at hand goes, so a piece that ends inside it
    // cuts the quote short.
    for (const char c : after.substr(0, after.find_first_of("\r\n"))) {
      if (static_cast<unsigned char>(c) >= 0x20) {
        message += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        message += hex;
      }
    }
    message += "' after it";
  }
  found.push_back({line_, column_, false, std::move(message), "byte-order-mark"});
}

void Converter::mapped_warnings(char32_t c, std::vector<Diagnostic>& found) const {
  if (c == 0xA0) {
    found.push_back({line_, column_, false,
                     "U+00A0 no-break space becomes byte 0xFF, which looks like a space but "
                     "is none: a name or '*' next to it is not found",
                     "nbsp"});
  } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
    // CR and LF do not come here, since convert takes them as line ends first.
    std::string message = code_point_name(c) + " is a control character: ";
    message += c == 0      ? "the reader drops it"
               : c == 0x1A ? "the reader stops reading at it"
               : c == '\f' ? "on a terminal loridex empties the view as it prints it"
                           : "a terminal may act on it";
    found.push_back({line_, column_, false, std::move(message), "control-char"});
  }
}

bool Conversion::failed() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.error; });
}

Conversion convert_text(std::string_view text, const ConvertOptions& options) {
  Conversion c;
  // A first guess and no limit: an LF alone becomes CR LF, so even code page 850 output can
  // outgrow its input.
  c.output.reserve(options.to_cp850 ? text.size() : text.size() + text.size() / 4);
  Converter converter(options);
  converter.feed(text, c.output, c.diagnostics);
  converter.finish(c.output, c.diagnostics);
  // The diagnostics stay when the text goes, so a failed conversion can be told from one of empty
  // input.
  if (converter.failed() && !options.go_on) c.output.clear();
  return c;
}

Conversion utf8_to_cp850(std::string_view text) { return convert_text(text, {true}); }

Conversion cp850_to_utf8_text(std::string_view bytes) { return convert_text(bytes, {false}); }

}  // namespace loridex::hlp
