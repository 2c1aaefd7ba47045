// The characters that the PC display shows for the 256 bytes of code page 850,
// as UTF-8 for a terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace loridex {

// The UTF-8 text of the glyph the PC display shows for byte b, control bytes included.
std::string_view cp850_glyph(std::uint8_t b);

// True for a glyph that some terminals show in no cell (the soft hyphen), so
// that the cursor must be placed again after it.
constexpr bool glyph_width_uncertain(std::uint8_t b) { return b == 0xF0; }

}  // namespace loridex
