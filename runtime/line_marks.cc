// The line marks' choice of build: one function per instruction set, picked
// once by the line scan so that each 64 bytes cost one call.
#include "runtime/line_marks.h"

#include "runtime/vector_kernels.h"

namespace loridex {

LineMarker line_marker(VectorIsa isa) {
  switch (isa) {
#if LORIDEX_VECTORS_X86
    case VectorIsa::sse2:
      return &line_marks_on<VectorIsa::sse2>;
    case VectorIsa::avx2:
      return &line_marks_on<VectorIsa::avx2>;
#endif
#if LORIDEX_VECTORS_NEON
    case VectorIsa::neon:
      return &line_marks_on<VectorIsa::neon>;
#endif
    default:
      return nullptr;
  }
}

}  // namespace loridex
