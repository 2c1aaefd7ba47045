// The vector instruction sets the byte classification is built for, and the
// one check of which of them this CPU runs, shared by the topic search's
// block marks and the authors' tool's line scan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Which builds this processor has: SSE2 and AVX2 on x86-64 (AVX2 code is
// built beside the rest with a function attribute, which GCC and clang
// know), NEON on AArch64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LORIDEX_VECTORS_X86 1
#else
#define LORIDEX_VECTORS_X86 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define LORIDEX_VECTORS_NEON 1
#else
#define LORIDEX_VECTORS_NEON 0
#endif

namespace loridex {

// An instruction set with a build of the byte classification
// (runtime/vector_kernels-*.cc).
enum class VectorIsa : std::uint8_t {
  sse2,  // 16 bytes a register, part of every x86-64 CPU
  avx2,  // 32 bytes a register, x86-64 CPUs that have it
  neon,  // 16 bytes a register, part of every AArch64 CPU
};

// The instruction sets this CPU runs and this build has, slower before
// faster; empty where there is none. Asked once, of what the C library
// learnt of the CPU as the program started where it can tell.
std::span<const VectorIsa> vector_isas();

// The fastest of vector_isas(), if any.
inline std::optional<VectorIsa> fastest_vector_isa() {
  const std::span<const VectorIsa> here = vector_isas();
  if (here.empty()) return std::nullopt;
  return here.back();
}

// The instruction set's name, for test output.
const char* isa_name(VectorIsa isa);

}  // namespace loridex
