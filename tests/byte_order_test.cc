// Reads of several bytes as one integer give the same value on every host,
// big-endian ones included: the word loads of the field rules and the topic
// index, the hash of topic names, and the string space's block headers. Run
// under the s390x preset, these catch a read that follows the host's order.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "hlp/name_index.h"
#include "runtime/little_endian.h"
#include "runtime/string_space.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

struct WordCase {
  const char* name;
  std::array<std::uint8_t, 8> bytes;
  std::uint64_t word;  // the first byte the lowest
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class LittleWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(LittleWord, TakesTheFirstByteAsTheLowest) {
  const WordCase& c = GetParam();
  EXPECT_EQ(load_little64(c.bytes.data()), c.word);
}

const WordCase kWordCases[] = {
    {"counting up", {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201},
    {"first byte alone", {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0x00000000000000FF},
    {"last byte alone", {0, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000000000000000},
    {"text", {'*', ' ', 'D', 'I', 'R', '\r', '\n', ','}, 0x2C0A0D524944202A},
};

INSTANTIATE_TEST_SUITE_P(Table, LittleWord, ::testing::ValuesIn(kWordCases), CaseName{});

// A load from an odd address, as the word tests make inside a buffer.
TEST(LittleWordAnywhere, AtEveryOffsetOfABuffer) {
  std::array<std::uint8_t, 24> buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t at = 0; at + 8 <= buffer.size(); ++at) {
    std::uint64_t expected = 0;
    for (std::size_t i = 8; i-- > 0;) expected = expected << 8 | buffer[at + i];
    EXPECT_EQ(load_little64(buffer.data() + at), expected) << "at " << at;
  }
}

// The hash of the topic index: one value per name on every host (the values
// below are the ones every host gives), the letters a to z as capitals.
struct HashCase {
  const char* name;
  std::string_view topic;
  std::uint64_t hash;
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class TopicNameHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(TopicNameHash, IsTheSameOnEveryHost) {
  const HashCase& c = GetParam();
  EXPECT_EQ(hlp::NameIndex::hash(c.topic), c.hash);
}

const HashCase kHashCases[] = {
    {"empty", "", 0x0000000000000000},
    {"one byte", "D", 0xF444B49BF5DC7EDB},
    {"shorter than a word", "dir", 0xCA3B6EAB1B0B84D0},
    {"shorter than a word in capitals", "DIR", 0xCA3B6EAB1B0B84D0},
    {"one whole word", "COPY1234", 0x46D98DACE764A29F},
    {"one whole word in small letters", "copy1234", 0x46D98DACE764A29F},
    {"a word and a part", "TYPEWRITER", 0x05EA166D762D3DAE},
    {"two words and a part", "A long topic name of 23", 0x449720B781D455A0},
};

INSTANTIATE_TEST_SUITE_P(Table, TopicNameHash, ::testing::ValuesIn(kHashCases), CaseName{});

// A block's header in the string space: its owner, and in a freed block below
// the top its room after that, each two bytes with the low one first.
TEST(StringSpaceHeader, HoldsOwnerAndFreedRoomLowByteFirst) {
  std::array<std::uint8_t, StringSpace::kCapacity> area{};
  StringSpace space;
  space.set_up(area.data());
  const StringSpace::Owner first = space.new_owner();
  const StringSpace::Owner second = space.new_owner();
  constexpr std::uint16_t kLength = 300;
  const std::size_t room = StringSpace::room_for_text(kLength);
  ASSERT_EQ(space.take(first, kLength, room), StringSpace::Taken::ok);
  ASSERT_EQ(space.take(second, 4, StringSpace::room_for_text(4)), StringSpace::Taken::ok);
  EXPECT_EQ(area[0], first & 0xFF);
  EXPECT_EQ(area[1], first >> 8);
  EXPECT_EQ(area[room], second & 0xFF);
  EXPECT_EQ(area[room + 1], second >> 8);
  ASSERT_TRUE(space.release(first));  // below the top: it keeps owner 0 and its room
  EXPECT_EQ(area[0], 0);
  EXPECT_EQ(area[1], 0);
  EXPECT_EQ(area[2], room & 0xFF);
  EXPECT_EQ(area[3], room >> 8);
  EXPECT_TRUE(space.intact());
}

}  // namespace
}  // namespace loridex::testing
