// The one rule of capitals: a to z only, byte by byte and eight bytes at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/capitals.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

struct CapitalCase {
  const char* name;
  std::uint8_t byte;
  std::uint8_t capital;
};

void PrintTo(const CapitalCase& c, std::ostream* os) { *os << c.name; }

const CapitalCase kCapitalCases[] = {
    {"a", 'a', 'A'},
    {"z", 'z', 'Z'},
    {"m", 'm', 'M'},
    {"backquote before a", '`', '`'},
    {"brace after z", '{', '{'},
    {"capital A stays", 'A', 'A'},
    {"at sign before A", '@', '@'},
    {"digit", '7', '7'},
    {"accented c stays", 0x87, 0x87},
    {"a with the top bit", 'a' | 0x80, 'a' | 0x80},
    {"z with the top bit", 'z' | 0x80, 'z' | 0x80},
    {"NUL", 0x00, 0x00},
    {"0xFF", 0xFF, 0xFF},
};

class Capitals : public ::testing::TestWithParam<CapitalCase> {};

TEST_P(Capitals, ChangeOnlyAToZ) {
  const CapitalCase& c = GetParam();
  EXPECT_EQ(capital(c.byte), c.capital);
  EXPECT_EQ(capital(static_cast<char>(c.byte)), static_cast<char>(c.capital));
}

INSTANTIATE_TEST_SUITE_P(Table, Capitals, ::testing::ValuesIn(kCapitalCases), CaseName());

// Eight bytes at once give what the byte rule gives, for every byte value in
// every lane, beside neighbours that are letters, capitals and high bytes.
TEST(Capitals, EightAtOnceAsOneByOne) {
  const std::uint8_t neighbours[] = {'a', 'Z', 0x80, 0x00, 0xFF, '`', '{'};
  for (const std::uint8_t n : neighbours) {
    for (int lane = 0; lane < 8; ++lane) {
      for (int b = 0; b < 256; ++b) {
        std::uint8_t bytes[8];
        std::memset(bytes, n, sizeof bytes);
        bytes[lane] = static_cast<std::uint8_t>(b);
        std::uint64_t w;
        std::memcpy(&w, bytes, 8);
        const std::uint64_t got = capitals_of_eight(w);
        std::uint8_t out[8];
        std::memcpy(out, &got, 8);
        for (int i = 0; i < 8; ++i) {
          ASSERT_EQ(out[i], capital(bytes[i])) << "byte " << b << " lane " << lane << " at " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace loridex::testing
