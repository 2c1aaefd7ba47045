// The one vector primitive: 64 bytes in the registers of an instruction set,
// the masks of the bytes that pass a test, and the 64 bits of a mask, bit i
// for byte i. Written once with the compiler's vector types (GCC and clang),
// whose operators become the instruction set's own compares; each
// instruction set's trait (runtime/vector-*.h) names its register and how it
// gathers a mask's bits, the one step with no portable form.
#pragma once

#include <cstdint>
#include <cstring>

namespace loridex::vectors {

// 16 and 32 bytes in one register.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));

template <class V>
struct Block {
  using Reg = typename V::Reg;
  static constexpr int kRegs = 64 / sizeof(Reg);

  // A mask: each byte all ones where the test holds, else zero.
  struct Mask {
    Mask operator|(const Mask& b) const {
      Mask m;
      for (int i = 0; i < kRegs; ++i) m.v[i] = v[i] | b.v[i];
      return m;
    }
    // Bit i for byte i.
    std::uint64_t bits() const { return V::bits(v); }

    Reg v[kRegs];
  };

  // The 64 bytes at p, a register at a time (one copy of all 64 would go
  // through memory in pieces).
  explicit Block(const std::uint8_t* p) {
    for (int i = 0; i < kRegs; ++i) std::memcpy(&v[i], p + sizeof(Reg) * i, sizeof(Reg));
  }

  // The bytes equal to c.
  Mask eq(std::uint8_t c) const {
    Mask m;
    for (int i = 0; i < kRegs; ++i) m.v[i] = reinterpret_cast<Reg>(v[i] == c);
    return m;
  }
  // The bytes from lo to hi: less lo, at most hi - lo (unsigned).
  Mask within(std::uint8_t lo, std::uint8_t hi) const {
    const auto span = static_cast<std::uint8_t>(hi - lo);
    Mask m;
    for (int i = 0; i < kRegs; ++i)
      m.v[i] = reinterpret_cast<Reg>(static_cast<Reg>(v[i] - lo) <= span);
    return m;
  }

  Reg v[kRegs];
};

}  // namespace loridex::vectors
