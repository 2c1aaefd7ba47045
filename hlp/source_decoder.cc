/*
 * Decodes text that arrives in pieces and appends its UTF-8 to the caller's string. Single-byte
 * text goes through byte(); UTF-16 is paired into code units for unit(), which joins surrogates.
 * What a piece leaves incomplete stays in waiting_ or high_, so pieces must come in file order,
 * with finish() after the last to write out the remainder.
 */
#include "hlp/source_decoder.h"

#include "hlp/codepage.h"

namespace loridex::hlp {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

void SourceDecoder::byte(std::uint8_t b, std::string& out) const {
  if (b < 0x80) {
    out += static_cast<char>(b);
    return;
  }
  // In Windows-1252, 0x80 gives U+20AC, while 0x81 gives 0 and so U+FFFD; Latin-1 keeps both as
  // U+0080 and U+0081. A real NUL byte has already returned above.
  const char32_t ch = from_ == Encoding::latin1 ? b : windows1252_char(b);
  out += utf8_of(ch == 0 ? kReplacement : ch);
}

void SourceDecoder::feed(std::string_view piece, std::string& out) {
  if (from_ == Encoding::windows1252 || from_ == Encoding::latin1) {
    std::string joined;
    if (!waiting_.empty()) {
      joined = waiting_ + std::string(piece);
      piece = joined;
      waiting_.clear();
    }
    for (std::size_t at = 0; at < piece.size(); ++at) {
      // The bytes of a UTF-8 byte-order mark, where a file saved with one
      // was joined to this one, stand for the mark, not for three letters.
      if (piece[at] == kByteOrderMark[0]) {
        const std::string_view rest = piece.substr(at);
        if (rest.starts_with(kByteOrderMark)) {
          out += kByteOrderMark;
          at += kByteOrderMark.size() - 1;
          continue;
        }
        // True only when the piece ends inside a possible mark; the next feed() or finish()
        // decides whether these bytes are letters.
        if (kByteOrderMark.starts_with(rest)) {
          waiting_ = rest;
          return;
        }
      }
      byte(static_cast<std::uint8_t>(piece[at]), out);
    }
    return;
  }
  std::string joined;
  if (!waiting_.empty()) {
    joined = waiting_ + std::string(piece);
    piece = joined;
    waiting_.clear();
  }
  std::size_t at = 0;
  for (; at + 2 <= piece.size(); at += 2) {
    const auto b0 = static_cast<std::uint8_t>(piece[at]);
    const auto b1 = static_cast<std::uint8_t>(piece[at + 1]);
    const bool little = from_ == Encoding::utf16le;
    const auto u = static_cast<char16_t>(little ? b0 | b1 << 8 : b1 | b0 << 8);
    if (!started_) {
      started_ = true;
      // A byte-order mark says the byte order, whichever was assumed.
      if (u == 0xFEFF || u == 0xFFFE) {
        // The swapped value shows the opposite byte order; `little` is worked out anew for each
        // unit, so the next one is already read the right way.
        if (u == 0xFFFE) from_ = little ? Encoding::utf16be : Encoding::utf16le;
        dropped_mark_ = true;
        continue;
      }
    }
    unit(u, out);
  }
  waiting_ = piece.substr(at);
}

void SourceDecoder::unit(char16_t u, std::string& out) {
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (u >= 0xDC00 && u <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      out += utf8_of(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (u - 0xDC00));
      return;
    }
    // The high surrogate had no partner; u itself is still handled below and may be a new high
    // one.
    out += utf8_of(kReplacement);
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    high_ = u;
  } else if (u >= 0xDC00 && u <= 0xDFFF) {
    out += utf8_of(kReplacement);
  } else {
    out += utf8_of(u);
  }
}

void SourceDecoder::finish(std::string& out) {
  if (from_ == Encoding::windows1252 || from_ == Encoding::latin1) {
    for (const char c : waiting_) byte(static_cast<std::uint8_t>(c), out);
  } else if (high_ != 0 || !waiting_.empty()) {
    out += utf8_of(kReplacement);
  }
  // Only the pending input is reset: started_ and from_ keep their values, so a mark opening a
  // second text would not be dropped.
  high_ = 0;
  waiting_.clear();
}

}  // namespace loridex::hlp
