// The check of the CPU's vector instruction sets. SSE2 is part of x86-64 and
// NEON of AArch64, so only AVX2 needs asking. The GNU C library has probed
// the CPU before main and answers from what it found (<sys/platform/x86.h>),
// with no CPU identification instruction run again; elsewhere the compiler's
// run-time asks the CPU.
#include "runtime/vector_isa.h"

#include <cstddef>
#include <iterator>

#if LORIDEX_VECTORS_X86 && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define LORIDEX_LIBC_CPU_FEATURES 1
#endif
#endif

namespace loridex {

namespace {

#if LORIDEX_VECTORS_X86
bool has_avx2() {
#if defined(LORIDEX_LIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return __builtin_cpu_supports("avx2");
#endif
}
#endif

}  // namespace

std::span<const VectorIsa> vector_isas() {
#if LORIDEX_VECTORS_X86
  static constexpr VectorIsa kAll[] = {VectorIsa::sse2, VectorIsa::avx2};
  static const std::size_t count = has_avx2() ? std::size(kAll) : 1;
  return {kAll, count};
#elif LORIDEX_VECTORS_NEON
  static constexpr VectorIsa kNeon[] = {VectorIsa::neon};
  return kNeon;
#else
  return {};
#endif
}

const char* isa_name(VectorIsa isa) {
  static constexpr const char* kNames[] = {"sse2", "avx2", "neon"};  // in VectorIsa's order
  return kNames[static_cast<std::size_t>(isa)];
}

}  // namespace loridex
