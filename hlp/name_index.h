// The topic names met so far, for the duplicate check.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include "platform/capitals.h"
#include "runtime/little_endian.h"

namespace loridex::hlp {

// Topic names, the letters a to z as capitals as lookups compare them, by a
// 64-bit hash: the line of the first header of each, in 12 bytes a name (one
// table of hash and line, filled to three quarters at most).
class NameIndex {
 public:
  // The hash of a name, the letters a to z taken as capitals, as lookups
  // compare names. Eight bytes at a time, each eight read with the first the
  // lowest (the same hash on every host), the last ones padded with zeros,
  // and the length, each mixed in with one multiplication.
  static std::uint64_t hash(std::string_view name) {
    const auto mix = [](std::uint64_t h, std::uint64_t w) {
      h = (h ^ capitals_of_eight(w)) * kSpread;
      return h ^ (h >> 32);
    };
    std::uint64_t h = name.size() * kSpread;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
      h = mix(h, load_little64(name.data() + at));
    }
    if (at < name.size()) {
      std::uint64_t w = 0;
      for (std::size_t i = at; i < name.size(); ++i) {
        w |= std::uint64_t{static_cast<std::uint8_t>(name[i])} << (8 * (i - at));
      }
      h = mix(h, w);
    }
    return h ^ (h >> 29);
  }

  // Starts fetching the slot of a hash from memory, ahead of first_line.
  void prefetch(std::uint64_t h) const {
    if (slots_.size() == 0) return;
    const std::uint32_t* s = &slots_[3 * home(h)];
    __builtin_prefetch(s);
    // GCC takes a function whose only effect is a prefetch for a pure one
    // and drops the calls to it; an asm statement is an effect, so the calls
    // and the prefetch stay.
    __asm__ volatile("" : : "r"(s));
  }

  // The line of a header of the name of hash h seen so far; 0 for none.
  std::uint64_t line_of(std::uint64_t h) { return slots_.size() == 0 ? 0 : slot(h)[2]; }

  // The line of an earlier header of the name of hash h, or 0 after recording this one.
  std::uint64_t first_line(std::uint64_t h, std::uint64_t line) {
    if (4 * (used_ + 1) > 3 * count()) grow();
    std::uint32_t* s = slot(h);
    if (s[2] != 0) return s[2];
    s[0] = static_cast<std::uint32_t>(h);
    s[1] = static_cast<std::uint32_t>(h >> 32);
    s[2] = static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX));
    ++used_;
    return 0;
  }

 private:
  static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15;

  std::size_t count() const { return slots_.size() / 3; }

  // The slot a hash is looked for from: the top bits of its product with an
  // odd number. So the slots keep the order of their hashes' homes when the
  // table doubles, and grow writes the new table from front to back.
  std::size_t home(std::uint64_t h) const {
    return static_cast<std::size_t>((h * kSpread) >> shift_);
  }

  // The slot (hash low, hash high, line) that holds h, or the free one where it goes.
  std::uint32_t* slot(std::uint64_t h) {
    const std::size_t mask = count() - 1;
    for (std::size_t i = home(h);; i = (i + 1) & mask) {
      std::uint32_t* s = &slots_[3 * i];
      if (s[2] == 0 ||
          (s[0] == static_cast<std::uint32_t>(h) && s[1] == static_cast<std::uint32_t>(h >> 32))) {
        return s;
      }
    }
  }

  void grow() {
    Words old(slots_.size() == 0 ? 3 * 1024 : 2 * slots_.size());
    std::swap(old, slots_);
    shift_ = 64 - std::countr_zero(count());
    for (std::size_t j = 0; j + 2 < old.size(); j += 3) {
      if (old[j + 2] == 0) continue;
      std::uint32_t* s = slot(old[j] | static_cast<std::uint64_t>(old[j + 1]) << 32);
      s[0] = old[j];
      s[1] = old[j + 1];
      s[2] = old[j + 2];
    }
  }

  // Zeroed words, from calloc: where the C library maps a large block fresh
  // (the GNU one does), its pages are zeroed by the system as they are
  // first touched rather than written over with zeros first.
  class Words {
   public:
    Words() = default;
    explicit Words(std::size_t count)
        : data_(static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)))),
          size_(count) {
      if (data_ == nullptr) throw std::bad_alloc();
    }
    ~Words() { std::free(data_); }
    Words(Words&& other) noexcept { swap(other); }
    Words& operator=(Words&& other) noexcept {
      swap(other);
      return *this;
    }
    std::size_t size() const { return size_; }
    std::uint32_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return data_[i]; }

   private:
    void swap(Words& other) noexcept {
      std::swap(data_, other.data_);
      std::swap(size_, other.size_);
    }
    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
  };

  Words slots_;  // three words a slot; a line of 0 is a free slot
  int shift_ = 64;
  std::size_t used_ = 0;
};

}  // namespace loridex::hlp
