// The topic header rule that the searches and the authors' tool share.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/topic_header.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

// Feeds a table of field values to both forms of is_topic_header, the string and the pointer with
// length, which must agree, and checks topic_name on the values that are headers.
struct HeaderCase {
  const char* name;
  std::string value;
  std::optional<std::string> topic;  // the topic name; none for a field other than a header
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// An empty topic still means a header: "**" drops two bytes and leaves "", while "*" is one byte
// short and gives nullopt.
const HeaderCase kHeaderCases[] = {
    {"empty", "", std::nullopt},
    {"a lone star", "*", std::nullopt},
    {"the end marker", "**", ""},
    {"star and any one byte ends too", "*A", ""},
    {"star space name", "* DIR", "DIR"},
    {"the byte after the star is dropped", "*DIR", "IR"},
    {"the name keeps its spaces", "*  A B ", " A B "},
    {"a comment", "#* DIR", std::nullopt},
    {"a space first", " * DIR", std::nullopt},
    {"a body line", "DIR *", std::nullopt},
    {"a star of code page 850's upper half is no star", "\xAA DIR", std::nullopt},
};

class TopicHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TopicHeader, IsToldAndNamed) {
  const HeaderCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.value.data());
  EXPECT_EQ(is_topic_header(c.value), c.topic.has_value());
  EXPECT_EQ(is_topic_header(bytes, c.value.size()), c.topic.has_value());
  // Only headers have a name to compare; dereferencing an empty optional would be undefined.
  if (c.topic) {
    EXPECT_EQ(topic_name(c.value), *c.topic);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TopicHeader, ::testing::ValuesIn(kHeaderCases), CaseName());

}  // namespace
}  // namespace loridex::testing
