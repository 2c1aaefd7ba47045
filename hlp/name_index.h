// The topic names met so far, for the duplicate check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace loridex::hlp {

// Topic names upper-cased, as lookups compare them, by a 64-bit hash: the
// line of the first header of each, in 12 bytes a name (hashes and lines in
// two tables, filled to three quarters at most).
class NameIndex {
 public:
  // The line of an earlier header of the same name, or 0 after recording this one.
  std::uint64_t first_line(std::string_view upper_name, std::uint64_t line) {
    if (4 * (used_ + 1) > 3 * lines_.size()) grow();
    const std::uint64_t h = hash(upper_name);
    const std::size_t i = slot(h);
    if (lines_[i] != 0) return lines_[i];
    hashes_[i] = h;
    lines_[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX));
    ++used_;
    return 0;
  }

 private:
  static std::uint64_t hash(std::string_view s) {
    std::uint64_t h = 0xCBF29CE484222325;
    for (const char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3;
    return h ^ (h >> 29);
  }
  // The slot that holds h, or the free one where it goes.
  std::size_t slot(std::uint64_t h) const {
    const std::size_t mask = lines_.size() - 1;
    std::size_t i = (h * 0x9E3779B97F4A7C15) >> 20 & mask;
    while (lines_[i] != 0 && hashes_[i] != h) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<std::uint64_t> hashes(lines_.empty() ? 1024 : 2 * lines_.size());
    std::vector<std::uint32_t> lines(hashes.size());
    hashes.swap(hashes_);
    lines.swap(lines_);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (lines[j] == 0) continue;
      const std::size_t i = slot(hashes[j]);
      hashes_[i] = hashes[j];
      lines_[i] = lines[j];
    }
  }
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> lines_;  // 0: a free slot
  std::size_t used_ = 0;
};

}  // namespace loridex::hlp
