// How findings name what they speak of: the bytes of a name quoted as UTF-8,
// and a run-time error by its number and message.
#pragma once

#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace loridex::hlp {

// Appends a name as a message quotes it: UTF-8, control bytes escaped, long ones cut.
void append_quoted(std::string& text, std::string_view bytes);
// The name as a message quotes it.
std::string quoted(std::string_view bytes);
// An error as the findings name it: error N 'message'.
std::string error_words(Error e);

}  // namespace loridex::hlp
