// The topic names met so far, for the duplicate check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace loridex::hlp {

// Topic names, the letters a to z as capitals as lookups compare them, by a 64-bit hash: the
// line of the first header of each, in 12 bytes a name (one table of hash and
// line, filled to three quarters at most).
class NameIndex {
 public:
  // The hash of a name, the letters a to z taken as capitals, as lookups compare names.
  static std::uint64_t hash(std::string_view name) {
    std::uint64_t h = 0xCBF29CE484222325;
    for (const char c : name) {
      const auto b = static_cast<std::uint8_t>(c);
      h = (h ^ (b >= 'a' && b <= 'z' ? b - 0x20 : b)) * 0x100000001B3;
    }
    return h ^ (h >> 29);
  }

  // Starts fetching the slot of a hash from memory, ahead of first_line.
  void prefetch(std::uint64_t h) const {
    if (slots_.size() != 0) __builtin_prefetch(&slots_[3 * home(h)]);
  }

  // The line of an earlier header of the name of hash h, or 0 after recording this one.
  std::uint64_t first_line(std::uint64_t h, std::uint64_t line) {
    if (4 * (used_ + 1) > 3 * (slots_.size() / 3)) grow();
    std::uint32_t* s = slot(h);
    if (s[2] != 0) return s[2];
    s[0] = static_cast<std::uint32_t>(h);
    s[1] = static_cast<std::uint32_t>(h >> 32);
    s[2] = static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX));
    ++used_;
    return 0;
  }

 private:
  std::size_t home(std::uint64_t h) const {
    return (h * 0x9E3779B97F4A7C15) >> 20 & (slots_.size() / 3 - 1);
  }
  // The slot (hash low, hash high, line) that holds h, or the free one where it goes.
  std::uint32_t* slot(std::uint64_t h) {
    const std::size_t mask = slots_.size() / 3 - 1;
    std::size_t i = home(h);
    for (;; i = (i + 1) & mask) {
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
    for (std::size_t j = 0; j + 2 < old.size(); j += 3) {
      if (old[j + 2] == 0) continue;
      std::uint32_t* s = slot(old[j] | static_cast<std::uint64_t>(old[j + 1]) << 32);
      s[0] = old[j];
      s[1] = old[j + 1];
      s[2] = old[j + 2];
    }
  }
  // Zeroed words in memory of their own; on POSIX hosts a large table is asked
  // to lie on huge pages, since every lookup lands on another page of it.
  class Words {
   public:
    Words() = default;
    explicit Words(std::size_t count) : size_(count) {
#if defined(_WIN32)
      data_ = new std::uint32_t[count]();
#else
      constexpr std::size_t kHugePage = std::size_t{2} << 20;
      std::size_t bytes = count * sizeof(std::uint32_t);
      const bool huge = bytes >= kHugePage;
      if (huge) bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data_ = static_cast<std::uint32_t*>(std::aligned_alloc(huge ? kHugePage : 64, bytes));
      if (data_ == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
      if (huge) madvise(data_, bytes, MADV_HUGEPAGE);
#endif
      std::memset(data_, 0, bytes);
#endif
    }
    ~Words() {
#if defined(_WIN32)
      delete[] data_;
#else
      std::free(data_);
#endif
    }
    Words(Words&& other) noexcept : data_(other.data_), size_(other.size_) {
      other.data_ = nullptr;
      other.size_ = 0;
    }
    Words& operator=(Words&& other) noexcept {
      std::swap(data_, other.data_);
      std::swap(size_, other.size_);
      return *this;
    }
    std::size_t size() const { return size_; }
    std::uint32_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return data_[i]; }

   private:
    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
  };

  Words slots_;  // three words a slot; a line of 0 is a free slot
  std::size_t used_ = 0;
};

}  // namespace loridex::hlp
