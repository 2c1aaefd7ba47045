#include "runtime/string_space.h"

#include <cstring>

namespace loridex {

namespace {

// A freed block below the top keeps owner 0 in its header and its room after it,
// so that compaction can step over it.
constexpr StringSpace::Owner kFree = 0;

std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void store16(std::uint8_t* p, std::size_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

void StringSpace::set_up(std::uint8_t* area) {
  area_ = area;
  top_ = 0;
  in_use_ = 0;
  owners_ = {};
  owners_[kFree].in_use = true;
}

StringSpace::Owner StringSpace::new_owner() {
  for (Owner o = 1; o < kOwners; ++o) {
    if (!owners_[o].in_use) {
      owners_[o] = Record{.in_use = true};
      return o;
    }
  }
  return kFree;
}

void StringSpace::drop_owner(Owner owner) { owners_[owner].in_use = false; }

StringSpace::Taken StringSpace::take(Owner owner, std::uint16_t length, std::size_t room) {
  if (in_use_ + room > kCapacity) return Taken::no_room;
  if (top_ + room > kCapacity && !compact()) return Taken::damaged;
  Record& r = owners_[owner];
  r.offset = static_cast<std::uint16_t>(top_);
  r.length = length;
  r.room = static_cast<std::uint16_t>(room);
  store16(area_ + top_, owner);
  top_ += room;
  in_use_ += room;
  return Taken::ok;
}

bool StringSpace::recorded_as(Owner owner) const {
  const Record& r = owners_[owner];
  return r.room != 0 && r.offset + r.room <= top_ && load16(area_ + r.offset) == owner;
}

bool StringSpace::release(Owner owner) {
  if (!recorded_as(owner)) return false;
  Record& r = owners_[owner];
  if (r.offset + r.room == top_) {
    top_ = r.offset;
  } else {
    store16(area_ + r.offset, kFree);
    store16(area_ + r.offset + kHeader, r.room);
  }
  in_use_ -= r.room;
  r.room = 0;
  r.length = 0;
  return true;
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

// Slides every live block down over the free room, in address order, so that all
// free room lies above the top. False when a header does not match the records.
bool StringSpace::compact() {
  std::size_t to = 0;
  for (std::size_t at = 0; at < top_;) {
    const Owner owner = load16(area_ + at);
    std::size_t room;
    if (owner == kFree) {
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
