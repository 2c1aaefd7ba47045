#include "runtime/string_space.h"

#include <cstring>

namespace loridex {

void StringSpace::set_up(std::uint8_t* area) {
  area_ = area;
  top_ = 0;
  in_use_ = 0;
  owners_ = {};
  // Owner records are handed out from the lowest number up; 0 is no owner.
  free_count_ = 0;
  for (std::size_t o = kOwners - 1; o > 0; --o) free_owners_[free_count_++] = static_cast<Owner>(o);
}

bool StringSpace::hand_over(Owner from, Owner to) {
  if (!recorded_as(from)) return false;
  owners_[to].offset = owners_[from].offset;
  owners_[to].length = owners_[from].length;
  owners_[to].room = owners_[from].room;
  owners_[from].room = 0;
  owners_[from].length = 0;
  store16(area_ + owners_[to].offset, to);
  return true;
}

bool StringSpace::intact() const {
  for (std::size_t at = 0; at < top_;) {
    const Owner owner = load16(area_ + at);
    std::size_t room;
    if (owner == kNone) {
      room = load16(area_ + at + kHeader);
      if (room < 2 * kHeader || at + room > top_) return false;
    } else {
      if (owner >= kOwners || owners_[owner].offset != at || owners_[owner].room == 0) return false;
      room = owners_[owner].room;
      if (at + room > top_) return false;
    }
    at += room;
  }
  return true;
}

// Slides every live block down over the free room, in address order, so that all
// free room lies above the top. False when a header does not match the records.
bool StringSpace::compact() {
  std::size_t to = 0;
  for (std::size_t at = 0; at < top_;) {
    const Owner owner = load16(area_ + at);
    std::size_t room;
    if (owner == kNone) {
      room = load16(area_ + at + kHeader);
      if (room < 2 * kHeader || at + room > top_) return false;
    } else {
      if (owner >= kOwners || owners_[owner].offset != at || owners_[owner].room == 0) return false;
      Record& r = owners_[owner];
      room = r.room;
      if (to != at) std::memmove(area_ + to, area_ + at, room);
      r.offset = static_cast<std::uint16_t>(to);
      to += room;
    }
    at += room;
  }
  top_ = to;
  return true;
}

}  // namespace loridex
