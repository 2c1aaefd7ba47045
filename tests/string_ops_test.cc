// The six string operations and their edge rules.
#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tests/fake_run.h"

namespace loridex::testing {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

enum class Op { upper, left, right };

// For upper the count plays no part, because apply does not pass it on; those rows carry 0 only to
// fill the field.
struct PartCase {
  const char* name;
  Op op;
  std::string s;
  std::int16_t n;  // the count of left_part and right_part
  std::string result;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

// Every byte value, and the same with a to z made capitals and nothing else.
std::string all_bytes(bool upper) {
  std::string bytes;
  // The counter is an int because a char could not hold 256 and the loop would not end. With upper
  // set, 0x61 becomes 0x41, while 0x60 and 0x7B stay as they are.
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(upper && b >= 'a' && b <= 'z' ? b - 0x20 : b);
  }
  return bytes;
}

// Rows with a NUL inside need the s suffix: built from a plain literal, "a\0b" would end at the
// NUL and hold one byte instead of three.
const PartCase kPartCases[] = {
    {"upper at the edges of a to z", Op::upper, "\x60\x61\x7A\x7B", 0, "\x60\x41\x5A\x7B"},
    {"upper keeps accented letters", Op::upper, "Aten\x87\xC6o", 0, "ATEN\x87\xC6O"},
    {"upper of every byte", Op::upper, all_bytes(false), 0, all_bytes(true)},
    {"upper of the empty string", Op::upper, "", 0, ""},
    {"left of the empty string", Op::left, "", 1, ""},
    {"left beyond the length", Op::left, "abc", 5, "abc"},
    {"right beyond the length", Op::right, "abc", 5, "abc"},
    {"left of the whole length", Op::left, "abc", 3, "abc"},
    {"left with the largest count", Op::left, "abc", 32767, "abc"},
    {"left with count 0", Op::left, "abc", 0, ""},
    {"right with count 0", Op::right, "ab", 0, ""},
    {"left part", Op::left, "abcde", 3, "abc"},
    {"right part", Op::right, "abcde", 3, "cde"},
    {"right of one byte", Op::right, "abc", 1, "c"},
    {"parts keep NUL bytes", Op::left, "a\0b"s, 2, "a\0"s},
};

// The argument is moved on into the operation, so a temporary string changes hands and is released
// there, not here. Right is handled after the switch so that each path returns a value.
Temp apply(Run& run, Op op, StrArg s, std::int16_t n) {
  switch (op) {
    case Op::upper:
      return to_upper(run, kTestSite, std::move(s));
    case Op::left:
      return left_part(run, kTestSite, std::move(s), n);
    case Op::right:
      break;
  }
  return right_part(run, kTestSite, std::move(s), n);
}

class StringParts : public ::testing::TestWithParam<PartCase> {};

// The argument as a fixed text, a variable's value and a temporary string alike;
// a temporary argument is released, the variable keeps its value.
TEST_P(StringParts, GiveTheirResult) {
  const PartCase& c = GetParam();
  FakePlatform p;
  StartedRun r(p);
  StrVar var(r.run);
  const auto ending = ending_of(r, [&] {
    EXPECT_EQ(text_of(r.run, apply(r.run, c.op, std::string_view(c.s), c.n)), c.result);
    // The variable is still unassigned here, so nothing at all may remain in the string space once
    // the result has been read.
    EXPECT_EQ(r.run.strings.room_in_use(), 0u);

    assign_text(r.run, kTestSite, var, std::string_view(c.s));
    // From here on the variable's own text takes room, so the later check compares with this
    // amount instead of zero.
    const std::size_t held = r.run.strings.room_in_use();
    EXPECT_EQ(text_of(r.run, apply(r.run, c.op, var, c.n)), c.result);
    EXPECT_EQ(StrArg(var).view(r.run), c.s);

    // A count of 32767 is at least as long as any text in the table, so this yields the whole text
    // as a temporary, the third kind of argument.
    Temp whole = left_part(r.run, kTestSite, var, kMaxTextLength);
    EXPECT_EQ(text_of(r.run, apply(r.run, c.op, std::move(whole), c.n)), c.result);
    EXPECT_EQ(r.run.strings.room_in_use(), held) << "a temporary was left behind";
    EXPECT_EQ(r.run.temporaries, 0);
  });
  // The message is evaluated only when the comparison fails, which is exactly when ending holds a
  // report to dereference.
  EXPECT_EQ(ending, std::nullopt) << *ending;
}

INSTANTIATE_TEST_SUITE_P(Table, StringParts, ::testing::ValuesIn(kPartCases), CaseName());

struct NegativeCase {
  const char* name;
  Op op;
  std::string s;
  std::int16_t n;
};

void PrintTo(const NegativeCase& c, std::ostream* os) { *os << c.name; }

// The empty texts show that a negative count is refused even where there is nothing to cut. The
// smallest count, -32768, has no positive counterpart in 16 bits, so a check that negates it first
// could miss it.
const NegativeCase kNegativeCases[] = {
    {"left of the empty string", Op::left, "", -1},
    {"right of the empty string", Op::right, "", -1},
    {"left", Op::left, "abc", -1},
    {"right with the smallest count", Op::right, "abc", -32768},
};

class NegativeCount : public ::testing::TestWithParam<NegativeCase> {};

TEST_P(NegativeCount, IsAnIllegalFunctionCall) {
  const NegativeCase& c = GetParam();
  FakePlatform p;
  StartedRun r(p);
  // The result is dropped because the call should not return: if it did, ending would be empty and
  // differ from the expected report.
  const auto ending = ending_of(r, [&] { apply(r.run, c.op, std::string_view(c.s), c.n); });
  EXPECT_EQ(ending, error_report("Illegal function call", kTestSite));
}

INSTANTIATE_TEST_SUITE_P(Table, NegativeCount, ::testing::ValuesIn(kNegativeCases), CaseName());

struct SameCase {
  const char* name;
  std::string a;
  std::string b;
  bool same;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

const SameCase kSameCases[] = {
    {"two empty strings", "", "", true},
    {"equal bytes", "DIR", "DIR", true},
    {"trailing space differs", "DIR", "DIR ", false},
    {"case differs", "dir", "DIR", false},
    {"accent case differs", "\x87", "\x80", false},
    {"bytes after NUL count", "a\0b"s, "a\0c"s, false},
    {"NUL bytes compared as bytes", "a\0b"s, "a\0b"s, true},
    {"empty against one byte", "", "#", false},
};

class SameText : public ::testing::TestWithParam<SameCase> {};

// Each pair is compared as two fixed texts, then with the sides swapped and one held in a
// variable, then as two temporaries. The last form has both temporaries alive at once, and the
// zero count afterwards shows that both were released.
TEST_P(SameText, ComparesBytesAsTheyStand) {
  const SameCase& c = GetParam();
  FakePlatform p;
  StartedRun r(p);
  StrVar a(r.run);
  const auto ending = ending_of(r, [&] {
    EXPECT_EQ(same_text(r.run, kTestSite, std::string_view(c.a), std::string_view(c.b)), c.same);
    assign_text(r.run, kTestSite, a, std::string_view(c.a));
    EXPECT_EQ(same_text(r.run, kTestSite, std::string_view(c.b), a), c.same);
    EXPECT_EQ(same_text(r.run, kTestSite, left_part(r.run, kTestSite, a, kMaxTextLength),
                        left_part(r.run, kTestSite, std::string_view(c.b), kMaxTextLength)),
              c.same);
    EXPECT_EQ(r.run.temporaries, 0);
  });
  EXPECT_EQ(ending, std::nullopt) << *ending;
}

INSTANTIATE_TEST_SUITE_P(Table, SameText, ::testing::ValuesIn(kSameCases), CaseName());

// The empty first part of the empty string is neither mark of the help file.
TEST(SameText, EmptyFirstPartIsNoMark) {
  FakePlatform p;
  StartedRun r(p);
  StrVar empty(r.run);
  // Asking for one byte of an empty text gives an empty text, which differs in length from the
  // one-byte mark.
  EXPECT_FALSE(same_text(r.run, kTestSite, left_part(r.run, kTestSite, empty, 1), "#"));
  EXPECT_FALSE(same_text(r.run, kTestSite, left_part(r.run, kTestSite, empty, 1), "*"));
}

TEST(TextLength, CountsBytesUpToTheLimit) {
  FakePlatform p;
  StartedRun r(p);
  StrVar v(r.run);
  EXPECT_EQ(text_length(r.run, kTestSite, v), 0);
  // This is the longest text whose length still fits a signed 16-bit count; one byte more would
  // not.
  const std::string longest(kMaxTextLength, '\xFF');
  assign_text(r.run, kTestSite, v, std::string_view(longest));
  EXPECT_EQ(text_length(r.run, kTestSite, v), 32767);
  EXPECT_EQ(text_length(r.run, kTestSite, right_part(r.run, kTestSite, v, 3)), 3);
  // The sv suffix fixes the length at three, so the NUL and the byte after it are counted.
  EXPECT_EQ(text_length(r.run, kTestSite, "a\0b"sv), 3);
  EXPECT_EQ(r.run.temporaries, 0);
}

}  // namespace
}  // namespace loridex::testing
