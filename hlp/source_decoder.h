// UTF-16, Windows-1252 and Latin-1 text turned into UTF-8 a piece at a time,
// so that the UTF-8 conversion to code page 850 takes text from any of them.
// A code unit or byte that is no character becomes U+FFFD, which no code page
// 850 byte stands for: the conversion reports it at its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hlp/source_encoding.h"

namespace loridex::hlp {

class SourceDecoder {
 public:
  explicit SourceDecoder(Encoding from) : from_(from) {}
  // Appends the UTF-8 of `piece` to `out`; a code unit split between pieces
  // waits for the next. A UTF-16 byte-order mark at the start is dropped;
  // the bytes of a UTF-8 one in single-byte text become U+FEFF.
  void feed(std::string_view piece, std::string& out);
  // The end of the text: a byte left over becomes U+FFFD.
  void finish(std::string& out);
  // True when the text began with a UTF-16 byte-order mark.
  bool dropped_byte_order_mark() const { return dropped_mark_; }

 private:
  void unit(char16_t u, std::string& out);
  // Appends the UTF-8 of one byte of single-byte text.
  void byte(std::uint8_t b, std::string& out) const;

  Encoding from_;
  bool started_ = false;
  bool dropped_mark_ = false;
  std::string waiting_;  // a byte of a code unit, or of a UTF-8 mark, not yet complete
  char16_t high_ = 0;    // a high surrogate waiting for its low one
};

}  // namespace loridex::hlp
