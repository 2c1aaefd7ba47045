// The room the topic search's steps take for one field, by the string
// space's room rules: what the fast search's margin is made of, and what the
// authors' tool adds up field by field to tell where a lookup runs out.
#pragma once

#include <algorithm>
#include <cstddef>

#include "runtime/string_space.h"
#include "runtime/topic_header.h"

namespace loridex {

// The most room the search's steps hold at once for the values they keep
// while they take a field whose value has `length` bytes (a topic header or
// not), once it is read: the field kept beside the topic name of
// `name_room`, the one-byte cuts, and for a header its name cut while the
// old name is held, then kept, and its capitals.
constexpr std::size_t search_step_room(std::size_t length, bool header, std::size_t name_room) {
  const std::size_t field = StringSpace::room_of_value(length);
  std::size_t most = field + name_room + (length >= 1 ? StringSpace::room_of_value(1) : 0);
  if (header) {
    const std::size_t name = StringSpace::room_of_value(length - kTopicNameStart);
    most = std::max(most, field + name_room + name);
    if (length > kTopicNameStart) most = std::max(most, field + 2 * name);
  }
  return most;
}

}  // namespace loridex
