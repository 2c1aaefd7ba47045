// The room the topic search's steps take for one field: the field kept beside
// the topic name, the one-byte cuts, a header's name and its capitals, worked
// out here by the room rule of tests/string_room.h.
#include <gtest/gtest.h>

#include <cstddef>

#include "runtime/search_room.h"
#include "tests/case_name.h"
#include "tests/string_room.h"

namespace loridex::testing {
namespace {

struct StepCase {
  const char* name;
  std::size_t length;
  bool header;
  std::size_t name_room;  // the room of the topic name held before the field
  std::size_t most;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase kStepCases[] = {
    {"an empty field", 0, false, 0, 0},
    {"an empty field beside a name", 0, false, 10, 10},
    {"one byte: its cut", 1, false, 10, room(1) + 10 + room(1)},
    {"a plain line", 5, false, 0, room(5) + room(1)},
    {"the end marker: its empty name, no capitals", 2, true, 6, room(2) + 6 + room(1)},
    {"a one-byte name: its capitals", 3, true, 0, room(3) + 2 * room(1)},
    {"a name cut while a long one is held", 10, true, 300, room(10) + 300 + room(8)},
    {"the longest header read whole", 254, true, 0, room(254) + 2 * room(252)},
    {"the longest header after the longest name", 254, true, room(252), room(254) + 2 * room(252)},
    {"the longest plain line", 254, false, room(252), room(254) + room(252) + room(1)},
};

class SearchStepRoom : public ::testing::TestWithParam<StepCase> {};

TEST_P(SearchStepRoom, IsTheMostTheStepsHold) {
  const StepCase& c = GetParam();
  EXPECT_EQ(search_step_room(c.length, c.header, c.name_room), c.most);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchStepRoom, ::testing::ValuesIn(kStepCases), CaseName());

}  // namespace
}  // namespace loridex::testing
