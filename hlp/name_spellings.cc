/*
 * Folds a name through a byte table that knows accented capitals as well as A to Z. The table is
 * filled on first use, and the way back to an accented capital searches that same table. A name in
 * which the table changes no byte from 0x80 up, the empty one included, gives nothing.
 */
#include "hlp/name_spellings.h"

#include <array>
#include <cstdint>

#include "hlp/codepage.h"

namespace loridex::hlp {

namespace {

// For each byte, the byte of its small letter where it is a capital of
// code page 850 (a to z aside, the accented capitals of Latin-1); else itself.
const std::array<std::uint8_t, 256>& small_letters() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<std::uint8_t>(b);
      if (b >= 'A' && b <= 'Z') t[b] = static_cast<std::uint8_t>(b + 32);
      const char32_t c = cp850_char(static_cast<std::uint8_t>(b));
      // U+00D7 lies among these capitals but is the multiplication sign. É, U+00C9, plus 0x20
      // gives é, U+00E9.
      if (b >= 0x80 && c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        const int small = cp850_byte(c + 0x20);
        if (small >= 0) t[b] = static_cast<std::uint8_t>(small);
      }
    }
    return t;
  }();
  return table;
}

std::uint8_t capital_of(std::uint8_t b) {
  if (b >= 'a' && b <= 'z') return static_cast<std::uint8_t>(b - 32);
  for (int c = 0x80; c < 256; ++c) {
    // A small letter maps to itself and can come before its capital: é is 0x82 and É is 0x90, so
    // without the first test é would come back unchanged.
    if (c != b && small_letters()[c] == b) return static_cast<std::uint8_t>(c);
  }
  return b;
}

}  // namespace

std::optional<MissedSpellings> missed_spellings(std::string_view name) {
  bool accented_capital = false;
  for (const char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x80 && small_letters()[b] != b) accented_capital = true;
  }
  if (!accented_capital) return std::nullopt;
  MissedSpellings m;
  for (const char c : name)
    m.lower += static_cast<char>(small_letters()[static_cast<std::uint8_t>(c)]);
  m.capitalized = m.lower;
  if (!m.capitalized.empty()) {
    m.capitalized[0] = static_cast<char>(capital_of(static_cast<std::uint8_t>(m.capitalized[0])));
  }
  return m;
}

}  // namespace loridex::hlp
