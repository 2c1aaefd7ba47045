// The file-name case rules that the POSIX and the in-memory platforms share.
#include <gtest/gtest.h>

#include <string>

#include "platform/name_case.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

// Each table row gives two names and whether they count as the same, and the parameterized test
// holds both the direct comparison and the comparison of folded spellings to that one answer. A
// separate test pins the exact spellings that folding yields in either direction.
struct NameCase {
  const char* name;
  std::string a, b;
  bool same;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Backquote (0x60) and at sign (0x40) differ by 0x20, just as a small letter does from its
// capital, so clearing that bit without a range check would wrongly match them.
const NameCase kNameCases[] = {
    {"equal", "LORIDEX.HLP", "LORIDEX.HLP", true},
    {"small and capital letters", "loridex.hlp", "LORIDEX.HLP", true},
    {"mixed", "LoRiDeX.Hlp", "lOrIdEx.hLP", true},
    {"both empty", "", "", true},
    {"one byte longer", "A.HLP", "A.HLPX", false},
    {"accented letters keep their case", "A\x87.HLP", "A\x80.HLP", false},
    {"backquote is not at sign", "`", "@", false},
    {"brace is not left bracket", "{", "[", false},
    {"a byte other than a letter", "A-B", "A_B", false},
};

class NameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCases, CompareWithoutTheCaseOfAToZ) {
  const NameCase& c = GetParam();
  EXPECT_EQ(same_but_case(c.a, c.b), c.same);
  // Swapped, the longer name of the "A.HLP" row comes first, so a comparison bounded by one
  // argument's length shows up.
  EXPECT_EQ(same_but_case(c.b, c.a), c.same);
  // Names the same but for case have one spelling in capitals.
  EXPECT_EQ(folded(c.a, fold) == folded(c.b, fold), c.same);
}

INSTANTIATE_TEST_SUITE_P(Table, NameCases, ::testing::ValuesIn(kNameCases), CaseName());

TEST(NameCases, SpellingsInCapitalsAndSmallLetters) {
  EXPECT_EQ(folded("Help1.hlp\x87{`", fold), "HELP1.HLP\x87{`");
  // At sign and left bracket stand just outside A to Z and must stay.
  EXPECT_EQ(folded("Help1.HLP\x80[@", unfold), "help1.hlp\x80[@");
  EXPECT_EQ(folded("", fold), "");
}

}  // namespace
}  // namespace loridex::testing
