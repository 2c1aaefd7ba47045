// The byte classifications, written once over the 64-byte block of
// runtime/vector_block.h. Each runtime/vector_kernels-ISA.cc includes it
// after its instruction set's trait (runtime/vector-ISA.h), which names
// itself as LORIDEX_VECTOR_TRAIT on the processors that have it; this file
// then defines that instruction set's entry points of
// runtime/vector_kernels.h, built as the including file builds them.
#pragma once

#if defined(LORIDEX_VECTOR_TRAIT)

#include <cstddef>
#include <cstdint>

#include "runtime/channels.h"
#include "runtime/line_marks.h"
#include "runtime/mark_words.h"
#include "runtime/vector_block.h"
#include "runtime/vector_kernels.h"

namespace loridex::vectors {

// The block marks: the kinds of each word's bytes, then the shared step.
// An LF is after a CR where the CR mask, moved up a byte with the last CR of
// the word before carried in, has its bit; the block's first byte has none.
template <class V>
void mark_block_with(const std::uint8_t* bytes, BlockMarks& marks) {
  Carries carries;
  std::uint64_t cr_carry = 0;
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    const Block<V> b(bytes + 64 * w);
    const std::uint64_t cr = b.eq('\r').bits();
    const std::uint64_t lf = b.eq('\n').bits();
    const std::uint64_t after_cr = cr << 1 | cr_carry;
    cr_carry = cr >> 63;
    ByteKinds k;
    k.ends = cr | lf | b.eq(',').bits();
    k.crlf = lf & after_cr;
    k.space = b.eq(' ').bits();
    k.lead_care = (b.eq('*') | b.eq('"') | b.eq('\t')).bits();
    k.barred = (b.eq(0x00) | b.eq(kEndOfData)).bits() | (lf & ~after_cr);
    mark_word(k, w, carries, marks);
  }
  finish_marks(carries, marks);
}

// The line marks of 64 bytes.
template <class V>
LineMarks line_marks_with(const std::uint8_t* p) {
  const Block<V> b(p);
  LineMarks m;
  m.lf = b.eq('\n').bits();
  m.cr = b.eq('\r').bits();
  const std::uint64_t usual = (b.eq('\t') | b.eq('\n') | b.eq('\r')).bits();
  m.stop = (b.within(0x00, 0x1F).bits() & ~usual) | b.eq(0x7F).bits();
  return m;
}

}  // namespace loridex::vectors

namespace loridex {

template <>
void mark_block_on<LORIDEX_VECTOR_TRAIT::kIsa>(const std::uint8_t* bytes, BlockMarks& marks) {
  vectors::mark_block_with<LORIDEX_VECTOR_TRAIT>(bytes, marks);
}

template <>
LineMarks line_marks_on<LORIDEX_VECTOR_TRAIT::kIsa>(const std::uint8_t* p) {
  return vectors::line_marks_with<LORIDEX_VECTOR_TRAIT>(p);
}

}  // namespace loridex
#endif
