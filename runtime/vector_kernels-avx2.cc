// The byte classifications built for AVX2. Every function from the trait on
// is built for AVX2 (a target region), and run only where vector_isas() says
// the CPU has it; the headers included before the region, the standard
// library's among them, stay built for any x86-64 CPU.
#include "runtime/vector_isa.h"

#if LORIDEX_VECTORS_X86
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/channels.h"
#include "runtime/line_marks.h"
#include "runtime/mark_words.h"
#include "runtime/vector_kernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "runtime/vector-avx2.h"
#include "runtime/vector_kernels-generic.h"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
