// The marks of one block of a help file: one bit per byte for each kind of
// byte the topic search reacts to, so that it can find field ends, where
// values begin and the bytes that need care with a few word operations
// instead of a look at every byte. Made by the vector code of an
// instruction set (runtime/vector_kernels.h: SSE2 or AVX2 on x86-64, chosen
// when the program runs; NEON on AArch64), or by plain C++, the reference
// they are tested against; all give the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/channels.h"

namespace loridex {

// Bit i % 64 of word i / 64 stands for byte i of a block. One word more
// follows, with only its lowest bit set: a search for the next mark meets it
// at kBlockSize, just past the block, and needs no test of its own for
// running off the words.
inline constexpr std::size_t kMarkWords = kBlockSize / 64;
using BlockBits = std::array<std::uint64_t, kMarkWords + 1>;

// No byte of the block marked, only the word past it.
constexpr BlockBits unmarked_bits() {
  BlockBits bits{};
  bits[kMarkWords] = 1;
  return bits;
}

// What the topic search reads from a block: where fields end, where their
// values begin, and where the bytes lie that need a look of their own.
struct BlockMarks {
  BlockBits ends = unmarked_bits();        // the bytes that end a field: CR, comma, LF
  BlockBits nonspace = unmarked_bits();    // every byte of the block but a space
  BlockBits care_heads = unmarked_bits();  // values that begin with a star, a double quote or a TAB
  BlockBits lead_care = unmarked_bits();   // every star, double quote and TAB
  BlockBits barred = unmarked_bits();      // NUL, 0x1A and lone LF: no field holding one is passed
  std::uint8_t endless_words = 0;          // bit w: word w of the block holds no field end
  std::size_t first_barred = 0;            // the first barred byte, or kBlockSize
  std::size_t count = 0;                   // the block's bytes; the marks past them mean nothing

  bool operator==(const BlockMarks&) const = default;
};

// The ways of making the marks.
enum class MarkVariant : std::uint8_t {
  none,      // no marks: the search takes every field on its own
  portable,  // plain C++, a byte at a time
  sse2,      // 16 bytes at a time (x86-64)
  avx2,      // 32 bytes at a time (x86-64 with AVX2)
  neon,      // 16 bytes at a time (AArch64)
};

// Marks the block at `bytes`, of `count` bytes: all kBlockSize bytes are read
// and marked, those past the count as they happen to be. `variant` is one of
// marking_variants(), never none.
void mark_block(MarkVariant variant, const std::uint8_t* bytes, std::size_t count,
                BlockMarks& marks);

// The variants this CPU runs: none first, then the plain C++ marks, then the
// vector ones, slower before faster.
std::span<const MarkVariant> marking_variants();

// The variant a run uses: the fastest this CPU runs; none where only the
// plain C++ marks would run, which cost more than they save.
MarkVariant fastest_marking();

// The variant's name, for test output.
const char* variant_name(MarkVariant variant);

}  // namespace loridex
