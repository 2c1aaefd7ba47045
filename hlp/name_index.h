// The topic names met so far, for the duplicate check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace loridex::hlp {

// Topic names upper-cased, as lookups compare them, by a 64-bit hash: the
// line of the first header of each, in 12 bytes a name (one table of hash and
// line, filled to three quarters at most).
class NameIndex {
 public:
  // The line of an earlier header of the same name, or 0 after recording this one.
  std::uint64_t first_line(std::string_view upper_name, std::uint64_t line) {
    if (4 * (used_ + 1) > 3 * (slots_.size() / 3)) grow();
    const std::uint64_t h = hash(upper_name);
    std::uint32_t* s = slot(h);
    if (s[2] != 0) return s[2];
    s[0] = static_cast<std::uint32_t>(h);
    s[1] = static_cast<std::uint32_t>(h >> 32);
    s[2] = static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX));
    ++used_;
    return 0;
  }

 private:
  static std::uint64_t hash(std::string_view s) {
    std::uint64_t h = 0xCBF29CE484222325;
    for (const char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3;
    return h ^ (h >> 29);
  }
  // The slot (hash low, hash high, line) that holds h, or the free one where it goes.
  std::uint32_t* slot(std::uint64_t h) {
    const std::size_t mask = slots_.size() / 3 - 1;
    std::size_t i = (h * 0x9E3779B97F4A7C15) >> 20 & mask;
    for (;; i = (i + 1) & mask) {
      std::uint32_t* s = &slots_[3 * i];
      if (s[2] == 0 ||
          (s[0] == static_cast<std::uint32_t>(h) && s[1] == static_cast<std::uint32_t>(h >> 32))) {
        return s;
      }
    }
  }
  void grow() {
    std::vector<std::uint32_t> old(slots_.empty() ? 3 * 1024 : 2 * slots_.size());
    old.swap(slots_);
    for (std::size_t j = 0; j + 2 < old.size(); j += 3) {
      if (old[j + 2] == 0) continue;
      std::uint32_t* s = slot(old[j] | static_cast<std::uint64_t>(old[j + 1]) << 32);
      s[0] = old[j];
      s[1] = old[j + 1];
      s[2] = old[j + 2];
    }
  }
  std::vector<std::uint32_t> slots_;  // three words a slot; a line of 0 is a free slot
  std::size_t used_ = 0;
};

}  // namespace loridex::hlp
