// The byte classifications built for each instruction set by
// runtime/vector_kernels-ISA.cc from the one generic algorithm of
// runtime/vector_kernels-generic.h. Only those of this build's processor
// (runtime/vector_isa.h) are defined.
#pragma once

#include <cstdint>

#include "runtime/block_marks.h"
#include "runtime/line_marks.h"
#include "runtime/vector_isa.h"

namespace loridex {

// The block marks of the kBlockSize bytes at `bytes`, but their count and
// the sparse marks' summary (runtime/block_marks.cc sets those).
template <VectorIsa isa>
void mark_block_on(const std::uint8_t* bytes, BlockMarks& marks);

// The line marks of the 64 bytes at p.
template <VectorIsa isa>
LineMarks line_marks_on(const std::uint8_t* p);

}  // namespace loridex
