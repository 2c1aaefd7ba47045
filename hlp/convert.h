// Converting help files between UTF-8, as editors save them, and code page 850
// with CR LF line ends, as loridex reads them. A character without a byte in
// the target is an error, never replaced by a look-alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hlp/diagnostic.h"

namespace loridex::hlp {

struct Conversion {
  std::string output;                   // complete only when no diagnostic is an error
  std::vector<Diagnostic> diagnostics;  // in file order
  bool failed() const;
};

// UTF-8 text to code page 850; LF and CR LF line ends become CR LF.
Conversion utf8_to_cp850(std::string_view text);
// Code page 850 bytes to UTF-8; LF and CR LF line ends become CR LF.
Conversion cp850_to_utf8_text(std::string_view bytes);

}  // namespace loridex::hlp
