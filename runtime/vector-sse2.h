// SSE2 (every x86-64 CPU) for the 64-byte blocks of runtime/vector_block.h.
#pragma once

#include "runtime/vector_isa.h"

#if LORIDEX_VECTORS_X86
#include <emmintrin.h>

#include "runtime/vector_block.h"

namespace loridex::vectors {

struct Sse2 {
  static constexpr VectorIsa kIsa = VectorIsa::sse2;
  using Reg = Bytes16;

  // Bit i for byte i of the four masks: a byte's top bit each.
  static std::uint64_t bits(const Reg* m) {
    std::uint64_t r = 0;
    for (int i = 0; i < 4; ++i) {
      const int top_bits = _mm_movemask_epi8(reinterpret_cast<__m128i>(m[i]));
      r |= std::uint64_t{static_cast<std::uint16_t>(top_bits)} << (16 * i);
    }
    return r;
  }
};

}  // namespace loridex::vectors

#define LORIDEX_VECTOR_TRAIT ::loridex::vectors::Sse2
#endif
