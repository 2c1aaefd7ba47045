// The topic header rule: a field's value of two bytes or more that begins
// with '*' is a topic header. The byte after the '*' is dropped and the rest
// is the topic name; a header whose name is empty is the end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace loridex {

// What a header begins with.
inline constexpr std::string_view kTopicMark = "*";
// Where a header's topic name begins.
inline constexpr std::size_t kTopicNameStart = 2;

// True when a value begins with the mark: header or not, it ends a body.
constexpr bool begins_with_topic_mark(std::string_view value) {
  return !value.empty() && value[0] == kTopicMark[0];
}

// True when the n bytes of a value at `value` are a topic header.
constexpr bool is_topic_header(const std::uint8_t* value, std::size_t n) {
  return n >= kTopicNameStart && value[0] == kTopicMark[0];
}
constexpr bool is_topic_header(std::string_view value) {
  return value.size() >= kTopicNameStart && value[0] == kTopicMark[0];
}

// The topic name of a header (a value that is_topic_header holds true of):
// empty for the end marker.
constexpr std::string_view topic_name(std::string_view header) {
  return {header.data() + kTopicNameStart, header.size() - kTopicNameStart};
}

}  // namespace loridex
