/*
 * Converts between code page 850 bytes, code points and UTF-8 text. Bytes from 0x80 up go through
 * the display's glyph table: directly when whole strings are converted, or by way of 128 code
 * points decoded from it when a single character is looked up in either direction. The string
 * functions differ in what they do with control bytes and DEL: keep them, draw them as glyphs or
 * write them as escapes.
 */
#include "hlp/codepage.h"

#include <array>
#include <cstdio>

#include "runtime/cp850_glyphs.h"

namespace loridex::hlp {

namespace {

// The characters of the bytes 0x80 to 0xFF, decoded once from the display's
// glyph table, whose upper half is code page 850 itself.
struct UpperHalf {
  std::array<char32_t, 128> characters{};
  UpperHalf() {
    for (int b = 0x80; b <= 0xFF; ++b) {
      characters[b - 0x80] = decode_utf8(cp850_glyph(static_cast<std::uint8_t>(b)), 0).code_point;
    }
  }
};

const UpperHalf& upper_half() {
  // Built at the first call, once even if several threads make it together, and only read after
  // that.
  static const UpperHalf table;
  return table;
}

}  // namespace

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // `at` must lie inside the text: the lead byte is read before any length is checked.
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t cp;
  // 0xC0 and 0xC1 could only open overlong forms of ASCII; with them left out, two-byte sequences
  // need no overlong test below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (at + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t c = byte(at + i);
    if ((c & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes 0x2, 0x82, 0x20AC.
    cp = cp << 6 | (c & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  // 0xE0 0x80 0x80 comes to 0 and is overlong; 0xF4 0x90 0x80 0x80 comes to 0x110000, past the
  // last code point.
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

int cp850_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  const auto& chars = upper_half().characters;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

char32_t cp850_char(std::uint8_t b) { return b < 0x80 ? b : upper_half().characters[b - 0x80]; }

std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 gives 0xC3 0xA9: its top bits, 0x03, go into the lead byte and its low six, 0x29,
    // into the next.
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string cp850_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += cp850_glyph(b);
    }
  }
  return out;
}

std::string cp850_screen_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    const bool kept = (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n';
    if (kept) {
      out += c;
    } else {
      out += cp850_glyph(b);
    }
  }
  return out;
}

std::string printable(std::string_view bytes) {
  std::string out;
  append_printable(out, bytes);
  return out;
}

void append_printable(std::string& out, std::string_view bytes) {
  const auto plain = [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 0x20 && b < 0x7F;
  };
  for (std::size_t at = 0; at < bytes.size();) {
    // A run of printable ASCII, the most of most texts, goes in at once.
    std::size_t run = at;
    while (run < bytes.size() && plain(bytes[run])) ++run;
    // The run may be empty. A backslash in it is copied as it is, so the result is for reading and
    // cannot be turned back into bytes without doubt.
    out.append(bytes.data() + at, run - at);
    if (run == bytes.size()) break;
    const auto b = static_cast<std::uint8_t>(bytes[run]);
    if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += cp850_glyph(b);
    }
    at = run + 1;
  }
}

}  // namespace loridex::hlp
