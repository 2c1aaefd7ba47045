// The duplicate check's index of topic names: names the same but for the
// case of a to z are one name, every other difference makes another, and the
// first line of each stays known as the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hlp/name_index.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

using hlp::NameIndex;

struct PairCase {
  const char* name;
  std::string a, b;
  bool same;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

const PairCase kPairCases[] = {
    {"small letters and capitals", "dir", "DIR", true},
    {"mixed case past eight bytes", "Relatorio-Mensal", "RELATORIO-mensal", true},
    {"accented letters keep their case",
     "A\x87"
     "AO",
     "A\x80"
     "AO",
     false},
    {"backquote is not at sign", "`", "@", false},
    {"brace is not left bracket", "{A", "[A", false},
    {"a trailing NUL is another length", "A", std::string("A\0", 2), false},
    {"a difference in the ninth byte", "ABCDEFGHI", "ABCDEFGHJ", false},
    {"a difference in the last of sixteen", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ", false},
    {"a space more", "DIR", "DIR ", false},
    {"empty and a space", "", " ", false},
};

class NameIndexPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(NameIndexPairs, TellNamesApartAsLookupsDo) {
  const PairCase& c = GetParam();
  EXPECT_EQ(NameIndex::hash(c.a) == NameIndex::hash(c.b), c.same);
  NameIndex index;
  EXPECT_EQ(index.first_line(NameIndex::hash(c.a), 3), 0u);
  EXPECT_EQ(index.first_line(NameIndex::hash(c.b), 9), c.same ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, NameIndexPairs, ::testing::ValuesIn(kPairCases), CaseName());

// Enough names for the table to double many times: each keeps the line of
// its first header, whatever the case it is asked in later.
TEST(NameIndex, KeepsTheFirstLineOfEveryNameAsItGrows) {
  constexpr int kNames = 50000;
  NameIndex index;
  for (int n = 1; n <= kNames; ++n) {
    const std::string name = "cmd" + std::to_string(n);
    index.prefetch(NameIndex::hash(name));
    ASSERT_EQ(index.first_line(NameIndex::hash(name), static_cast<std::uint64_t>(n)), 0u) << name;
  }
  for (int n = 1; n <= kNames; ++n) {
    const std::string name = "CMD" + std::to_string(n);
    ASSERT_EQ(index.first_line(NameIndex::hash(name), kNames + 1), static_cast<std::uint64_t>(n))
        << name;
  }
}

}  // namespace
}  // namespace loridex::testing
