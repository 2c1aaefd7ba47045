// AVX2 for the 64-byte blocks of runtime/vector_block.h: included only
// inside runtime/vector_kernels-avx2.cc's region of functions built for it.
#pragma once

// Both are included by that file before its region, so that their own
// functions stay built for any x86-64 CPU.
#include "runtime/vector_isa.h"

#if LORIDEX_VECTORS_X86
#include <immintrin.h>

#include "runtime/vector_block.h"

namespace loridex::vectors {

struct Avx2 {
  using Reg = Bytes32;
  static constexpr VectorIsa kIsa = VectorIsa::avx2;

  // Bit i for byte i of the two masks, 32 top bits of bytes from each.
  static std::uint64_t bits(const Reg* m) {
    const auto low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(m[0])));
    const auto high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(m[1])));
    return std::uint64_t{high} << 32 | low;
  }
};

}  // namespace loridex::vectors

#define LORIDEX_VECTOR_TRAIT ::loridex::vectors::Avx2
#endif
