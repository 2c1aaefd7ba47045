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

  // Starts empty on the given area of kCapacity bytes.
  void set_up(std::uint8_t* area);

  // A free owner record, holding nothing; 0 when every record is in use.
  Owner new_owner();
  // Gives back an owner record that holds nothing.
  void drop_owner(Owner owner);

  enum class Taken { ok, no_room, damaged };
  // Takes room for the owner's new block of `length` bytes: no_room when the room of
  // every live block plus this one exceeds the capacity. The owner must hold nothing.
  Taken take(Owner owner, std::uint16_t length, std::size_t room);
  // Frees the owner's block; false when the block is not recorded as the owner's.
  bool release(Owner owner);
  // Passes the block of one owner to another that holds nothing; false when damaged.
  bool hand_over(Owner from, Owner to);

  bool holds(Owner owner) const { return owners_[owner].room != 0; }
  std::uint16_t length(Owner owner) const { return owners_[owner].length; }
  // The owner's bytes; valid until the next take, which may move blocks.
  std::uint8_t* bytes(Owner owner) { return area_ + owners_[owner].offset + kHeader; }
  const std::uint8_t* bytes(Owner owner) const { return area_ + owners_[owner].offset + kHeader; }

  std::size_t room_in_use() const { return in_use_; }
  // The raw area, for tests that damage it on purpose.
  std::uint8_t* area() { return area_; }

 private:
  struct Record {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::uint16_t room = 0;  // 0 while the owner holds nothing
    bool in_use = false;
  };
  static constexpr std::size_t kOwners = 256;

  bool recorded_as(Owner owner) const;
  bool compact();

  std::uint8_t* area_ = nullptr;
  std::size_t top_ = 0;     // blocks lie below top, free room above it
  std::size_t in_use_ = 0;  // room of the live blocks
  std::array<Record, kOwners> owners_{};
};

}  // namespace loridex
