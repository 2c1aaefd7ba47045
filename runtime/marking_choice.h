// The run's choice of how the topic search marks its blocks, made late: a
// help file read in its first block is searched field by field, without
// asking which vector code the CPU runs. The first time a channel reads a
// block past that, the fastest marking is chosen, once for the rest of the
// run.
#pragma once

#include <cstdint>

#include "runtime/block_marks.h"

namespace loridex {

// The blocks of a file read before the choice is made. Marks pay for
// themselves on the first block the search passes whole (about 2,500
// instructions a block saved on the benchmarks' help files); on a search that
// ends inside the first block they cost up to 1,000 instructions more than
// they save (whole runs counted under valgrind; bench/loridex_bench.cc times
// BM_find_topic on files of one block to a few).
inline constexpr std::uint32_t kUnmarkedBlocks = 1;

// How the topic search marks its blocks now: none until chosen.
class MarkingChoice {
 public:
  // The marking in use.
  operator MarkVariant() const { return variant_; }

  // Sets the marking for the rest of the run; no choice is made after this.
  MarkingChoice& operator=(MarkVariant variant) {
    variant_ = variant;
    settled_ = true;
    return *this;
  }

  // Told that a channel has read its n-th block (from 1): past the first
  // kUnmarkedBlocks, the fastest marking this CPU runs is chosen, once.
  void block_read(std::uint32_t n) {
    if (settled_ || n <= kUnmarkedBlocks) return;
    variant_ = fastest_marking();
    settled_ = true;
  }

  // True once the marking is chosen or set.
  bool settled() const { return settled_; }

 private:
  MarkVariant variant_ = MarkVariant::none;
  bool settled_ = false;
};

}  // namespace loridex
