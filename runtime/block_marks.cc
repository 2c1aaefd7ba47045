// The block marks. Each variant finds, 64 bytes at a time, the CRs, LFs,
// commas, spaces, the bytes that need care where a value begins (star,
// double quote, TAB) and the bytes that change a field anywhere (NUL, 0x1A),
// one bit per byte; one shared step then makes the marks from those words:
// field ends, where fields and their values begin, and where nothing may be
// passed. The plain C++ variant looks at a byte at a time and is the
// reference the others are held to; they are the one vector classification
// of runtime/vector_kernels-generic.h built for each instruction set, used
// only where vector_isas() says the CPU has it.
#include "runtime/block_marks.h"

#include <cstddef>

#include "runtime/mark_words.h"
#include "runtime/vector_isa.h"
#include "runtime/vector_kernels.h"

namespace loridex {

namespace {

void mark_portable(const std::uint8_t* bytes, BlockMarks& marks) {
  Carries carries;
  bool after_cr = false;
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    ByteKinds k{};
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint8_t b = bytes[64 * w + i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (b == '\r' || b == '\n' || b == ',') k.ends |= bit;
      if (b == '\n' && after_cr) k.crlf |= bit;
      if (b == ' ') k.space |= bit;
      if (b == '*' || b == '"' || b == '\t') k.lead_care |= bit;
      if (b == 0x00 || b == kEndOfData || (b == '\n' && !after_cr)) k.barred |= bit;
      after_cr = b == '\r';
    }
    mark_word(k, w, carries, marks);
  }
  finish_marks(carries, marks);
}

}  // namespace

void mark_block(MarkVariant variant, const std::uint8_t* bytes, std::size_t count,
                BlockMarks& marks) {
  marks.count = count;
  switch (variant) {
#if LORIDEX_VECTORS_X86
    case MarkVariant::sse2:
      mark_block_on<VectorIsa::sse2>(bytes, marks);
      break;
    case MarkVariant::avx2:
      mark_block_on<VectorIsa::avx2>(bytes, marks);
      break;
#endif
#if LORIDEX_VECTORS_NEON
    case MarkVariant::neon:
      mark_block_on<VectorIsa::neon>(bytes, marks);
      break;
#endif
    default:
      mark_portable(bytes, marks);
      break;
  }
}

std::span<const MarkVariant> marking_variants() {
  // none, portable, then one for each instruction set in vector_isas()'s order.
  static constexpr MarkVariant kAll[] = {
    MarkVariant::none,
    MarkVariant::portable,
#if LORIDEX_VECTORS_X86
    MarkVariant::sse2,
    MarkVariant::avx2,
#endif
#if LORIDEX_VECTORS_NEON
    MarkVariant::neon,
#endif
  };
  return {kAll, 2 + vector_isas().size()};
}

MarkVariant fastest_marking() {
  // The plain C++ marks cost more than they save: without vector code the
  // search takes every field on its own.
  const MarkVariant best = marking_variants().back();
  return best == MarkVariant::portable ? MarkVariant::none : best;
}

const char* variant_name(MarkVariant variant) {
  static constexpr const char* kNames[] = {"none", "portable", "sse2", "avx2", "neon"};
  return kNames[static_cast<std::size_t>(variant)];  // in MarkVariant's order
}

}  // namespace loridex
