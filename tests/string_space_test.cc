// The string space: its room rule, the cap on temporary strings, moving values
// when the free room is scattered, and the detection of damaged records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/fake_run.h"
#include "tests/string_room.h"

namespace loridex::testing {
namespace {

// n bytes of a pattern that tells values apart.
std::string pattern(std::size_t n, char seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(seed + i % 7);
  return bytes;
}

// A string variable given n bytes, copied from a fixed text.
void fill(Run& run, StrVar& var, std::size_t n, char seed = 'a') {
  const std::string bytes = pattern(n, seed);
  assign_text(run, kTestSite, var, std::string_view(bytes));
}

std::string value_of(Run& run, const StrVar& var) { return std::string(StrArg(var).view(run)); }

// The fake's current directory and the file opened give a resolved name of 12
// bytes: the channel record takes 544 + 12.
constexpr std::size_t kRecordRoom = 556;

struct RoomCase {
  const char* name;
  std::function<void(Run&, StrVar& a, StrVar& b, StrVar& c)> steps;
  const char* ending;  // the message the run ends with; nullptr: none
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

const RoomCase kRoomCases[] = {
    {"two values of 30730 bytes fill the space",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       fill(run, a, 30730);
       fill(run, b, 30730);
       EXPECT_EQ(run.strings.room_in_use(), 61464u);
     },
     nullptr},
    {"then one byte more does not fit",
     [](Run& run, StrVar& a, StrVar& b, StrVar& c) {
       fill(run, a, 30730);
       fill(run, b, 30730);
       fill(run, c, 1);
     },
     "Out of string space"},
    {"after a release one byte fits",
     [](Run& run, StrVar& a, StrVar& b, StrVar& c) {
       fill(run, a, 30730);
       fill(run, b, 30730);
       assign_text(run, kTestSite, a, "");
       fill(run, c, 1);
     },
     nullptr},
    {"a copy must fit while the old value is held",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       fill(run, a, 25000);
       fill(run, b, 25000);
       assign_text(run, kTestSite, a, b);
     },
     "Out of string space"},
    {"released room serves again at once",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       fill(run, b, 30730);
       for (int i = 0; i < 5; ++i) {
         fill(run, a, 30730, static_cast<char>('a' + i));
         assign_text(run, kTestSite, a, "");
       }
       fill(run, a, 30730, 'q');
       EXPECT_EQ(value_of(run, a), pattern(30730, 'q'));
     },
     nullptr},
    {"a temporary becomes the value without a second copy",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       fill(run, a, 30730);
       assign_text(run, kTestSite, b, to_upper(run, kTestSite, a));
       EXPECT_EQ(run.strings.room_in_use(), 61464u);
     },
     nullptr},
    {"an open channel's record leaves the rest",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       open_input(run, kTestSite, "F", 1);
       EXPECT_EQ(run.strings.room_in_use(), kRecordRoom);
       fill(run, a, 30000);
       fill(run, b, 61466 - kRecordRoom - 30002 - 2);
     },
     nullptr},
    {"an open channel's record keeps its room",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       open_input(run, kTestSite, "F", 1);
       fill(run, a, 30000);
       fill(run, b, 61466 - kRecordRoom - 30002 - 2 + 1);
     },
     "Out of string space"},
    {"a closed channel's room serves strings again",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       open_input(run, kTestSite, "F", 1);
       close_all(run, kTestSite);
       fill(run, a, 30000);
       fill(run, b, 61466 - 30002 - 2);
     },
     nullptr},
    {"no room for a channel record",
     [](Run& run, StrVar& a, StrVar& b, StrVar&) {
       fill(run, a, 30730);
       fill(run, b, 61466 - 30732 - kRecordRoom);  // leaves 554 bytes free
       open_input(run, kTestSite, "F", 1);
     },
     "Out of memory"},
    {"twenty temporaries at once",
     [](Run& run, StrVar&, StrVar&, StrVar&) {
       std::vector<Temp> held;
       for (int i = 0; i < 20; ++i) held.push_back(left_part(run, kTestSite, "ab", 1));
       // Empty results do not count against the cap.
       held.push_back(left_part(run, kTestSite, "ab", 0));
       held.push_back(to_upper(run, kTestSite, ""));
       for (Temp& t : held) EXPECT_LE(text_of(run, std::move(t)).size(), 1u);
       EXPECT_EQ(run.strings.room_in_use(), 0u);
       for (int i = 0; i < 20; ++i) held.push_back(left_part(run, kTestSite, "ab", 1));
     },
     nullptr},
    {"a twenty-first temporary",
     [](Run& run, StrVar&, StrVar&, StrVar&) {
       std::vector<Temp> held;
       for (int i = 0; i < 21; ++i) held.push_back(right_part(run, kTestSite, "ab", 1));
     },
     "String formula too complex"},
};

class StringRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(StringRoom, FollowsTheRoomRule) {
  const RoomCase& c = GetParam();
  FakePlatform p;
  p.files["F"] = {"x\r\n"};
  StartedRun r(p);
  StrVar a(r.run), b(r.run), v(r.run);
  const auto ending = ending_of(r, [&] { c.steps(r.run, a, b, v); });
  if (c.ending == nullptr) {
    EXPECT_EQ(ending, std::nullopt) << *ending;
  } else {
    EXPECT_EQ(ending, error_report(c.ending, kTestSite));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StringRoom, ::testing::ValuesIn(kRoomCases), CaseName());

// read_field's room: the field as it is read with exactly the room of its
// reading free, and with 2 bytes less.
struct FieldRoomCase {
  const char* name;
  std::string line;   // the field's line, without its line end
  std::size_t value;  // the length of the field's value
};

void PrintTo(const FieldRoomCase& c, std::ostream* os) { *os << c.name; }

const FieldRoomCase kFieldRoomCases[] = {
    {"254 bytes: the raw text takes no room", std::string(254, 'r'), 254},
    {"255 bytes: the raw text is built in the space", std::string(255, 'r'), 255},
    {"trailing spaces cut from a long raw text", std::string(300, 'r') + std::string(10, ' '), 300},
    {"three pieces", std::string(600, 'r'), 600},
    {"quoted long field", "\"" + std::string(400, 'q') + "\"", 400},
};

class FieldRoom : public ::testing::TestWithParam<FieldRoomCase> {};

TEST_P(FieldRoom, TakesTheRoomOfItsReading) {
  const FieldRoomCase& c = GetParam();
  const std::size_t raw = c.line.size() - (c.line.front() == '"' ? 1 : 0);
  const std::size_t needed = read_peak(raw, c.value);
  for (const std::size_t spare : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(spare == 0 ? "exactly the room free" : "2 bytes short");
    FakePlatform p;
    p.files["F"] = {c.line + "\r\n"};
    StartedRun r(p);
    StrVar a(r.run), b(r.run);
    std::string field;
    const auto ending = ending_of(r, [&] {
      open_input(r.run, kTestSite, "F", 1);
      // Two values leave `needed` bytes free, or 2 bytes less.
      const std::size_t fill_room = kStringSpaceCapacity - kRecordRoom - needed + spare;
      fill(r.run, a, 30000);
      fill(r.run, b, fill_room - room(30000) - 2);
      ASSERT_EQ(r.run.strings.room_in_use(), kRecordRoom + fill_room);
      field = text_of(r.run, read_field(r.run, kTestSite, 1));
    });
    if (spare == 0) {
      EXPECT_EQ(ending, std::nullopt) << *ending;
      EXPECT_EQ(field.size(), c.value);
    } else {
      EXPECT_EQ(ending, error_report("Out of string space", kTestSite));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FieldRoom, ::testing::ValuesIn(kFieldRoomCases), CaseName());

// With the free room scattered in gaps none of which is large enough, a value
// that fits in the free room as a whole is still stored, and the values moved
// to make room keep their bytes.
TEST(StringSpaceMoves, ScatteredRoomStillTakesAValue) {
  FakePlatform p;
  StartedRun r(p);
  std::vector<std::unique_ptr<StrVar>> vars;
  for (int i = 0; i < 6; ++i) {
    vars.push_back(std::make_unique<StrVar>(r.run));
    fill(r.run, *vars[i], 10000, static_cast<char>('A' + i));
  }
  for (int i : {0, 2, 4}) assign_text(r.run, kTestSite, *vars[i], "");
  // Gaps of 10,002 bytes and 1,454 at the top: 31,460 free in all.
  const auto ending = ending_of(r, [&] {
    fill(r.run, *vars[0], 25000, 'z');
    assign_text(r.run, kTestSite, *vars[1], "");
    fill(r.run, *vars[2], 16000, 'y');
  });
  ASSERT_EQ(ending, std::nullopt) << *ending;
  EXPECT_EQ(value_of(r.run, *vars[0]), pattern(25000, 'z'));
  EXPECT_EQ(value_of(r.run, *vars[1]), "");
  EXPECT_EQ(value_of(r.run, *vars[2]), pattern(16000, 'y'));
  EXPECT_EQ(value_of(r.run, *vars[3]), pattern(10000, 'D'));
  EXPECT_EQ(value_of(r.run, *vars[4]), "");
  EXPECT_EQ(value_of(r.run, *vars[5]), pattern(10000, 'F'));
  EXPECT_EQ(r.run.strings.room_in_use(), 25002u + 16002u + 2 * 10002u);
}

// An open channel's record moves with the strings, and reading goes on from
// where it stood.
TEST(StringSpaceMoves, ChannelRecordKeepsItsPlace) {
  FakePlatform p;
  p.files["F"] = {"first\r\nsecond\r\n"};
  StartedRun r(p);
  StrVar a(r.run), b(r.run);
  const auto ending = ending_of(r, [&] {
    fill(r.run, a, 30000);
    open_input(r.run, kTestSite, "F", 1);
    EXPECT_EQ(text_of(r.run, read_field(r.run, kTestSite, 1)), "first");
    assign_text(r.run, kTestSite, a, "");  // a gap below the record
    fill(r.run, b, 31000);                 // fits only when the record moves down
    EXPECT_EQ(text_of(r.run, read_field(r.run, kTestSite, 1)), "second");
    EXPECT_TRUE(at_end(r.run, kTestSite, 1));
  });
  EXPECT_EQ(ending, std::nullopt) << *ending;
}

// A block header the records do not match is reported, whether a release or
// the moving of values finds it.
struct DamageCase {
  const char* name;
  std::function<void(Run&, StrVar& a, StrVar& b)> steps;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void damage(Run& run, std::size_t offset) {
  run.strings.area()[offset] ^= 0x5A;
  run.strings.area()[offset + 1] ^= 0x01;
}

const DamageCase kDamageCases[] = {
    {"released variable",
     [](Run& run, StrVar& a, StrVar&) {
       fill(run, a, 5);  // the first block lies at the start of the area
       damage(run, 0);
       assign_text(run, kTestSite, a, "");
     }},
    {"replaced variable",
     [](Run& run, StrVar& a, StrVar&) {
       fill(run, a, 5);
       damage(run, 0);
       fill(run, a, 7);
     }},
    {"released temporary",
     [](Run& run, StrVar&, StrVar&) {
       Temp t = left_part(run, kTestSite, "abc", 2);
       damage(run, 0);
       same_text(run, kTestSite, std::move(t), "ab");
     }},
    {"value met while moving",
     [](Run& run, StrVar& a, StrVar& b) {
       fill(run, a, 30000);
       fill(run, b, 30000);
       assign_text(run, kTestSite, a, "");
       damage(run, 30002);  // b's header
       StrVar c(run);
       fill(run, c, 2000);  // needs the free room below b
     }},
    {"channel record closed",
     [](Run& run, StrVar&, StrVar&) {
       open_input(run, kTestSite, "F", 1);  // the record's block lies at the start
       damage(run, 0);
       close_all(run, kTestSite);
     }},
    {"channel record met while moving",
     [](Run& run, StrVar& a, StrVar& b) {
       fill(run, a, 30000);
       open_input(run, kTestSite, "F", 1);
       assign_text(run, kTestSite, a, "");
       damage(run, 30002);   // the record's header
       fill(run, b, 31000);  // needs the free room below the record
     }},
};

class StringSpaceDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(StringSpaceDamage, IsReported) {
  FakePlatform p;
  p.files["F"] = {"text\r\n"};
  StartedRun r(p);
  StrVar a(r.run), b(r.run);
  const auto ending = ending_of(r, [&] { GetParam().steps(r.run, a, b); });
  EXPECT_EQ(ending, error_report("String space corrupt", kTestSite));
}

INSTANTIATE_TEST_SUITE_P(Table, StringSpaceDamage, ::testing::ValuesIn(kDamageCases), CaseName());

// The room of a value: none when empty, else its length rounded up to even
// and the owner number ahead of it.
TEST(StringSpace, RoomOfAValue) {
  const std::pair<std::size_t, std::size_t> kRooms[] = {
      {0, 0}, {1, 4}, {2, 4}, {3, 6}, {253, 256}, {254, 256}, {255, 258}, {32767, 32770},
  };
  for (const auto& [length, want] : kRooms) {
    EXPECT_EQ(StringSpace::room_of_value(length), want) << length << " bytes";
    EXPECT_EQ(StringSpace::room_of_value(length), room(length)) << length << " bytes";
  }
}

}  // namespace
}  // namespace loridex::testing
