// The room each lookup holds, added up from the string space's room rules.
#include "hlp/room_model.h"

#include <algorithm>

#include "runtime/search_room.h"
#include "runtime/strings.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

// For a raw text of 600 bytes, pieces is 2: the last join holds 255 and 510 bytes, the close 510
// and 601, the cut 601 and the value.
std::size_t reading_room(std::size_t raw, std::size_t value) {
  if (raw < 255) return room(value);
  const std::size_t pieces = raw / 255;
  const std::size_t last_join = room(255 * (pieces - 1)) + room(255 * pieces);
  const std::size_t close = room(255 * pieces) + room(raw + 1);
  return std::max({last_join, close, room(raw + 1) + room(value)});
}

bool command_fits(std::size_t command_record, std::size_t name, bool quotes) {
  const std::size_t raw = quotes ? name + 1 : name;  // with its opening quote
  return command_record + std::max(reading_room(raw, name), command_room(name)) <= kCapacity;
}

// A need that fills the capacity exactly still fits, so the reader's own error stands.
Error reading_error(Error error, std::size_t need, std::size_t held) {
  if (error == Error::illegal_function_call && held + need > kCapacity) {
    return Error::out_of_string_space;
  }
  return error;
}

// The peak is taken before field_ and name_ change, as the old field and topic name are still held
// while the new field is read.
std::size_t SearchRoom::step(std::string_view value, std::size_t need, std::uint64_t line,
                             std::uint64_t column) {
  const bool header = is_topic_header(value);
  // The reading, the field before still held, then the steps after it.
  const std::size_t most =
      std::max(held() + need, record_ + search_step_room(value.size(), header, name_));
  if (header) name_ = room(topic_name(value).size());
  field_ = room(value.size());
  // Only a strictly higher peak is kept, so peaks_ rises throughout, as the binary search in
  // failure needs, and its last entry is the highest.
  if (peaks_.empty() || most > peaks_.back().room) peaks_.push_back({most, line, column});
  return most;
}

std::optional<SearchRoom::Peak> SearchRoom::failure(std::size_t command) const {
  if (command > kCapacity) return Peak{0, 0, 0};
  // With peaks of 100, 300 and 500 and 300 left, the answer is 500: an equal peak fits.
  const auto it = std::upper_bound(peaks_.begin(), peaks_.end(), kCapacity - command,
                                   [](std::size_t limit, const Peak& p) { return limit < p.room; });
  if (it == peaks_.end()) return std::nullopt;
  return *it;
}

std::optional<std::pair<std::size_t, SearchRoom::Peak>> SearchRoom::shortest_failing_name() const {
  if (peaks_.empty()) return std::nullopt;
  const Peak& most = peaks_.back();
  std::size_t length = 3;
  while (length < kMaxTextLength && most.room + command_room(length) <= kCapacity) {
    // The command is held twice, so half the spare room is the leap: 41 spare gives 20. At least 1
    // keeps the loop moving, and the next loop steps back from an overshoot.
    length += std::max<std::size_t>(1, (kCapacity - most.room - command_room(length)) / 2);
  }
  while (length > 3 && most.room + command_room(length - 1) > kCapacity) --length;
  return std::pair{length, most};
}

void BodyRoom::start(std::size_t record, std::size_t header, std::size_t name) {
  // Held while the body is read: the requested command, the header and the
  // topic name; the raw command until the first body field replaces it.
  base_ = record + room(name) + room(header) + room(name);
  previous_ = room(name);
}

// Needs start first. When it returns false, the held field and the slack stay as they were.
bool BodyRoom::take(std::size_t value, std::size_t need) {
  const std::size_t reading = base_ + previous_ + need;
  const std::size_t cut = base_ + room(value) + (value == 0 ? 0 : room(1));
  if (reading > kCapacity || cut > kCapacity) return false;
  previous_ = room(value);
  slack_ = kCapacity - std::max(reading, cut);
  return true;
}

}  // namespace loridex::hlp
