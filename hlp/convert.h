// Converting help files between UTF-8, as editors save them, and code page 850
// with CR LF line ends, as loridex reads them. A character without a byte in
// the target is an error, never replaced by a look-alike. The text is taken a
// piece at a time, so that a file of any size converts in bounded memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hlp/diagnostic.h"
#include "hlp/source_decoder.h"
#include "hlp/source_encoding.h"

namespace loridex::hlp {

// How a text is converted.
struct ConvertOptions {
  bool to_cp850 = true;            // else from code page 850 to UTF-8
  Encoding from = Encoding::utf8;  // the source's encoding, to code page 850
  bool crlf = false;               // to UTF-8: CR LF line ends, not LF
  // A character without a byte is written as '?' and the conversion goes on,
  // for a check of what the rest becomes; the findings are the same.
  bool go_on = false;
};

// Converts a text piece by piece as it is read; a character or a CR LF split
// between two pieces is taken whole.
class Converter {
 public:
  // From UTF-8 to code page 850 with `to_cp850`, else back.
  explicit Converter(bool to_cp850) : Converter(ConvertOptions{to_cp850}) {}
  explicit Converter(const ConvertOptions& options)
      : options_(options), to_cp850_(options.to_cp850), decoder_(options.from) {}

  // Appends the conversion of `piece` to `out` and its findings, in file
  // order, to `found`; the bytes of a character the piece ends inside wait for
  // the next piece.
  void feed(std::string_view piece, std::string& out, std::vector<Diagnostic>& found);
  // The end of the text: the bytes still waiting are converted as they stand.
  void finish(std::string& out, std::vector<Diagnostic>& found);
  // True once an error was found: the output is then not to be used.
  bool failed() const { return failed_; }

 private:
  // Converts `text` from its start as far as the bytes decide; gives how many
  // it took. `last`: no byte follows.
  std::size_t convert(std::string_view text, bool last, std::string& out,
                      std::vector<Diagnostic>& found);
  // Converts one character of UTF-8 at `at`; 0 when it needs bytes not yet read.
  std::size_t from_utf8(std::string_view text, std::size_t at, bool last, std::string& out,
                        std::vector<Diagnostic>& found);

  // Takes `piece` as UTF-8, as it is or decoded from the source's encoding.
  void feed_utf8(std::string_view piece, std::string& out, std::vector<Diagnostic>& found);

  ConvertOptions options_;
  bool to_cp850_;
  SourceDecoder decoder_;
  // The warnings about a character that has a byte but surprises as one.
  void mapped_warnings(char32_t c, std::vector<Diagnostic>& found) const;
  // The warning of a byte-order mark past the start; `after`: the text after it.
  void middle_byte_order_mark(std::string_view after, std::vector<Diagnostic>& found) const;

  std::string decoded_;  // a piece decoded to UTF-8, its memory kept
  bool told_mark_ = false;
  bool started_ = false;  // the place of a byte-order mark is past
  bool failed_ = false;
  std::string waiting_;       // the bytes of a character or line end not yet complete
  std::uint64_t line_ = 1;    // where the next byte stands
  std::uint64_t column_ = 1;  // in characters
};

struct Conversion {
  std::string output;                   // complete only when no diagnostic is an error
  std::vector<Diagnostic> diagnostics;  // in file order
  bool failed() const;
};

// UTF-8 text to code page 850; LF and CR LF line ends become CR LF.
Conversion utf8_to_cp850(std::string_view text);
// Code page 850 bytes to UTF-8; LF and CR LF line ends become LF.
Conversion cp850_to_utf8_text(std::string_view bytes);
// The whole of `text` converted as `options` say.
Conversion convert_text(std::string_view text, const ConvertOptions& options);

}  // namespace loridex::hlp
