// Code page 850 and UTF-8: the 128 upper bytes of code page 850 mapped to
// their characters and back; the bytes below 0x80 are ASCII in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace loridex::hlp {

// The bytes of U+FEFF in UTF-8, the byte-order mark some editors write first.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One UTF-8 sequence: its code point and its length in bytes; length 0 when the
// bytes at that place are not a well-formed sequence.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};

// Decodes the sequence that begins at `at`; shortest form only, no surrogates.
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// The code page 850 byte of a character; -1 when the code page has none.
int cp850_byte(char32_t code_point);
// The character of a code page 850 byte; bytes below 0x80 are ASCII.
char32_t cp850_char(std::uint8_t b);

// The UTF-8 text of code page 850 bytes; bytes below 0x80 stay as they are.
std::string cp850_to_utf8(std::string_view bytes);

// The UTF-8 text of code page 850 bytes as the screen shows them: as
// cp850_to_utf8, with the control bytes but TAB, CR and LF, and DEL, as the
// glyphs the screen draws for them, so that no escape reaches a terminal.
std::string cp850_screen_text(std::string_view bytes);

// UTF-8 for a message: as cp850_to_utf8, with control bytes written as \t,
// \r, \n or \xNN so that a message stays on one line.
std::string printable(std::string_view bytes);
// Appends printable(bytes) to out.
void append_printable(std::string& out, std::string_view bytes);

// The UTF-8 text of one character.
std::string utf8_of(char32_t code_point);

}  // namespace loridex::hlp
