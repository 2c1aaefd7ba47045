// The string space: one fixed area that holds every string value and every
// open channel's record. Each block in it starts with the number of its owner
// (a string variable, a temporary string or a channel), so that a release can
// tell a damaged record, and so that blocks can be moved when the free room
// is scattered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace loridex {

class StringSpace {
 public:
  static constexpr std::size_t kCapacity = 61466;
  static constexpr std::size_t kHeader = 2;  // the owner number ahead of the bytes
  using Owner = std::uint16_t;               // 0 is no owner

  // The room a string of n bytes takes: n rounded up to even, plus the header.
  static constexpr std::size_t room_for_text(std::size_t n) {
    return ((n + 1) & ~std::size_t{1}) + kHeader;
  }
  // The room a string value of n bytes holds: none when it is empty, which
  // takes no block.
  static constexpr std::size_t room_of_value(std::size_t n) {
    return n == 0 ? 0 : room_for_text(n);
  }

  // Starts empty on the given area of kCapacity bytes.
  void set_up(std::uint8_t* area);

  // A free owner record, holding nothing; 0 when every record is in use.
  Owner new_owner() {
    if (free_count_ == 0) return 0;
    const Owner o = free_owners_[--free_count_];
    owners_[o] = Record{};
    return o;
  }
  // Gives back an owner record that holds nothing.
  void drop_owner(Owner owner) { free_owners_[free_count_++] = owner; }

  enum class Taken { ok, no_room, damaged };
  // Takes room for the owner's new block of `length` bytes: no_room when the room of
  // every live block plus this one exceeds the capacity. The owner must hold nothing.
  Taken take(Owner owner, std::uint16_t length, std::size_t room) {
    if (in_use_ + room > kCapacity) return Taken::no_room;
    if (top_ + room > kCapacity && !compact()) return Taken::damaged;
    Record& r = owners_[owner];
    r.offset = static_cast<std::uint16_t>(top_);
    r.length = length;
    r.room = static_cast<std::uint16_t>(room);
    store16(area_ + top_, owner);
    top_ += room;
    in_use_ += room;
    // Only the authors' tool reads the peak; the test costs a search over
    // 100 MB 0.02 % of its instructions, below what a timing can show.
    if (in_use_ > peak_) peak_ = in_use_;
    return Taken::ok;
  }
  // Frees the owner's block; false when the block is not recorded as the owner's.
  bool release(Owner owner) {
    if (!recorded_as(owner)) return false;
    Record& r = owners_[owner];
    if (r.offset + r.room == top_) {
      top_ = r.offset;
    } else {
      // A freed block below the top keeps owner 0 in its header and its room
      // after it, so that compaction can step over it.
      store16(area_ + r.offset, kNone);
      store16(area_ + r.offset + kHeader, r.room);
    }
    in_use_ -= r.room;
    r.room = 0;
    r.length = 0;
    return true;
  }
  // Passes the block of one owner to another that holds nothing; false when damaged.
  bool hand_over(Owner from, Owner to);

  // True when every block's header matches the records: nothing is damaged.
  bool intact() const;

  bool holds(Owner owner) const { return owners_[owner].room != 0; }
  std::uint16_t length(Owner owner) const { return owners_[owner].length; }
  // The owner's bytes; valid until the next take, which may move blocks.
  std::uint8_t* bytes(Owner owner) { return area_ + owners_[owner].offset + kHeader; }
  const std::uint8_t* bytes(Owner owner) const { return area_ + owners_[owner].offset + kHeader; }

  std::size_t room_in_use() const { return in_use_; }
  // The most room in use at one time since the last restart_peak.
  std::size_t peak_in_use() const { return peak_; }
  // Starts the peak again from the room in use now.
  void restart_peak() { peak_ = in_use_; }
  // The raw area, for tests that damage it on purpose.
  std::uint8_t* area() { return area_; }

 private:
  struct Record {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::uint16_t room = 0;  // 0 while the owner holds nothing
  };
  static constexpr std::size_t kOwners = 256;
  static constexpr Owner kNone = 0;

  static std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  static void store16(std::uint8_t* p, std::size_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  }
  bool recorded_as(Owner owner) const {
    const Record& r = owners_[owner];
    return r.room != 0 && r.offset + r.room <= top_ && load16(area_ + r.offset) == owner;
  }
  bool compact();

  std::uint8_t* area_ = nullptr;
  std::size_t top_ = 0;     // blocks lie below top, free room above it
  std::size_t in_use_ = 0;  // room of the live blocks
  std::size_t peak_ = 0;    // the most room in use since restart_peak
  std::array<Record, kOwners> owners_{};
  std::array<Owner, kOwners> free_owners_{};  // a stack of the owner records not in use
  std::size_t free_count_ = 0;
};

}  // namespace loridex
