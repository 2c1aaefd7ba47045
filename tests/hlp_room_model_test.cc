// loridex-hlp's model of the room each lookup holds, against the room rules
// worked out independently in tests/string_room.h.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "hlp/room_model.h"
#include "tests/string_room.h"

namespace loridex::testing {
namespace {

using hlp::BodyRoom;
using hlp::SearchRoom;

TEST(RoomModel, ReadingRoomFollowsTheJoinsOfLongFields) {
  const std::size_t raws[] = {0, 1, 2, 253, 254, 255, 256, 509, 510, 511, 765, 1000, 30000, 32767};
  for (const std::size_t raw : raws) {
    for (const std::size_t value : {std::size_t{0}, std::size_t{1}, raw / 2, raw}) {
      EXPECT_EQ(hlp::reading_room(raw, value), read_peak(raw, value))
          << "raw " << raw << ", value " << value;
    }
  }
}

// A command fits when its reading and its two copies (raw and in capitals)
// fit beside the command file's channel record; in double quotes its raw
// text has one byte more.
TEST(RoomModel, CommandFitsUpToTheLimit) {
  const std::size_t record = record_room(12);
  for (const bool quotes : {false, true}) {
    std::size_t longest = 0;
    for (std::size_t n = 1; n < 32000; ++n) {
      const std::size_t raw = quotes ? n + 1 : n;
      if (record + std::max(read_peak(raw, n), 2 * room(n)) <= kStringSpaceCapacity) longest = n;
    }
    ASSERT_GT(longest, 30000u);
    EXPECT_TRUE(hlp::command_fits(record, 1, quotes));
    EXPECT_TRUE(hlp::command_fits(record, longest, quotes)) << longest;
    EXPECT_FALSE(hlp::command_fits(record, longest + 1, quotes)) << longest + 1;
  }
}

TEST(RoomModel, AReadingTooLongForTheRoomLeftRunsOutOfStringSpace) {
  struct ErrorCase {
    Error error;
    std::size_t need, held;
    Error ends_in;
  };
  const ErrorCase cases[] = {
      {Error::illegal_function_call, 100, kStringSpaceCapacity - 100, Error::illegal_function_call},
      {Error::illegal_function_call, 100, kStringSpaceCapacity - 99, Error::out_of_string_space},
      {Error::input_past_end_of_file, 100, kStringSpaceCapacity, Error::input_past_end_of_file},
      {Error::out_of_memory, 0, 0, Error::out_of_memory},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(hlp::reading_error(c.error, c.need, c.held), c.ends_in)
        << static_cast<int>(c.error) << " " << c.need << " " << c.held;
  }
}

// The search's peaks rise field by field; a command of a given room fails
// at the first peak it does not fit beside.
TEST(SearchRoom, FailsAtTheFirstPeakACommandDoesNotFitBeside) {
  const std::size_t record = record_room(12);
  SearchRoom s;
  s.set_record(record);
  EXPECT_FALSE(s.shortest_failing_name());
  // A one-byte line: the field, then its one-byte cut.
  EXPECT_EQ(s.step("x", room(1), 1, 1), record + 2 * room(1));
  // A header of four bytes: its name of two, and the name's capitals.
  const std::size_t header = record + room(4) + 2 * room(2);
  EXPECT_EQ(s.step("* AB", room(4), 2, 1), header);
  EXPECT_EQ(s.held(), record + room(4) + room(2));
  // A plain line after it, the header's name still held.
  EXPECT_EQ(s.step("ab", room(2), 3, 1),
            std::max(record + room(4) + room(2) + room(2), record + room(2) + room(2) + room(1)));
  struct FailCase {
    std::size_t command;
    std::optional<std::uint64_t> line;
  };
  const FailCase cases[] = {
      {0, std::nullopt},
      {kStringSpaceCapacity - header, std::nullopt},
      {kStringSpaceCapacity - header + 1, 2},
      {kStringSpaceCapacity - record - 2 * room(1) + 1, 1},
      {kStringSpaceCapacity + 1, 0},
  };
  for (const FailCase& c : cases) {
    const auto failed = s.failure(c.command);
    ASSERT_EQ(failed.has_value(), c.line.has_value()) << c.command;
    if (failed) {
      EXPECT_EQ(failed->line, *c.line) << c.command;
    }
  }
  // The shortest name whose two copies no longer fit beside the highest peak.
  std::size_t shortest = 3;
  while (header + 2 * room(shortest) <= kStringSpaceCapacity) ++shortest;
  const auto name = s.shortest_failing_name();
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, shortest);
  EXPECT_EQ(name->second.line, 2u);
}

TEST(BodyRoom, HoldsTheCommandHeaderAndNameBesideEachBodyField) {
  const std::size_t record = record_room(12);
  BodyRoom b;
  b.start(record, 5, 3);  // "* DIR"
  const std::size_t base = record + room(3) + room(5) + room(3);
  EXPECT_EQ(b.held(), base + room(3));  // the raw command, until the first body field
  EXPECT_TRUE(b.take(10, room(10)));
  EXPECT_EQ(b.held(), base + room(10));
  EXPECT_TRUE(b.take(0, 0));
  EXPECT_EQ(b.held(), base);
  // A reading that needs all that is left fits; one byte more does not.
  const std::size_t left = kStringSpaceCapacity - base;
  EXPECT_TRUE(b.take(1, left));
  EXPECT_FALSE(b.take(1, left - room(1) + 2));
  // The field's one-byte cut must fit too, once it is held.
  BodyRoom c;
  c.start(record, 5, 3);
  const std::size_t most = kStringSpaceCapacity - base - room(1);
  EXPECT_TRUE(c.take(most - 2, 0));
  EXPECT_FALSE(c.take(most - 1, 0));
}

}  // namespace
}  // namespace loridex::testing
