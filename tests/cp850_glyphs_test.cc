// The glyph table against the system's own code page 850 conversion, and the
// display's pictures for the control bytes, which no conversion table holds.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "runtime/cp850_glyphs.h"

namespace loridex {
namespace {

// The code points of a UTF-8 text; empty when it is not valid UTF-8.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) return {};
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<std::uint8_t>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) return {};
      cp = (cp << 6) | (cont & 0x3F);
    }
    out += cp;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// What the system's iconv makes of one code page 850 byte, as UTF-8.
std::string system_conversion(iconv_t cd, std::uint8_t b) {
  char in[1] = {static_cast<char>(b)};
  char out[8];
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1)) return "?";
  return std::string(out, static_cast<std::size_t>(out_p - out));
}

TEST(Cp850Glyphs, EveryGlyphIsOneCodePoint) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(code_points(cp850_glyph(static_cast<std::uint8_t>(b))).size(), 1u) << "byte " << b;
  }
}

TEST(Cp850Glyphs, AgreeWithTheSystemConversionOutsideTheControlBytes) {
  const iconv_t cd = iconv_open("UTF-8", "CP850");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP850 conversion on this system";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;  // the display shows a picture where the conversion keeps DEL
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cp850_glyph(byte), system_conversion(cd, byte)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp850Glyphs, ControlBytesShowTheDisplaysPictures) {
  struct Case {
    std::uint8_t byte;
    char32_t code_point;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x06, U'\u2660'},
      {0x08, U'\u25D8'}, {0x0E, U'\u266B'}, {0x10, U'\u25BA'}, {0x14, U'\u00B6'},
      {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
      {0x87, U'\u00E7'}, {0xC6, U'\u00E3'}, {0xCD, U'\u2550'}, {0xF0, U'\u00AD'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_points(cp850_glyph(c.byte)), std::u32string(1, c.code_point))
        << "byte " << int{c.byte};
  }
}

}  // namespace
}  // namespace loridex
