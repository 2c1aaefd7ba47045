// NEON (every AArch64 CPU) for the 64-byte blocks of runtime/vector_block.h.
#pragma once

#include "runtime/vector_isa.h"

#if LORIDEX_VECTORS_NEON
#include <arm_neon.h>

#include "runtime/vector_block.h"

namespace loridex::vectors {

struct Neon {
  using Reg = Bytes16;

  // Bit i for byte i of the four masks: each byte keeps the bit of its place
  // in eight, and pairwise additions sum each eight bytes into one.
  static std::uint64_t bits(const Reg* m) {
    static constexpr std::uint8_t kPlace[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t place = vld1q_u8(kPlace);
    uint8x16_t q[4];
    for (int i = 0; i < 4; ++i) q[i] = vandq_u8(reinterpret_cast<uint8x16_t>(m[i]), place);
    const uint8x16_t sums = vpaddq_u8(vpaddq_u8(q[0], q[1]), vpaddq_u8(q[2], q[3]));
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(sums, sums)), 0);
  }

  static constexpr VectorIsa kIsa = VectorIsa::neon;
};

}  // namespace loridex::vectors

#define LORIDEX_VECTOR_TRAIT ::loridex::vectors::Neon
#endif
