// The marks of one block of a help file: one bit per byte for each kind of
// byte the topic search reacts to, so that it can find field ends and the
// bytes that need care with a few word operations instead of a look at every
// byte. Made by plain C++ on any CPU, or by SSE2 or AVX2 vector code on
// x86-64, chosen when the program runs; all give the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/channels.h"

namespace loridex {

// Bit i % 64 of word i / 64 stands for byte i of a block.
inline constexpr std::size_t kMarkWords = kBlockSize / 64;
using BlockBits = std::array<std::uint64_t, kMarkWords>;

// Where each kind of byte lies in a block.
struct BlockMarks {
  BlockBits cr;         // CR
  BlockBits lf;         // LF
  BlockBits comma;      // comma
  BlockBits space;      // space
  BlockBits lead_care;  // star, double quote, TAB: they matter where a field's value begins
  BlockBits stop;       // NUL and 0x1A, which change a field wherever they lie

  bool operator==(const BlockMarks&) const = default;
};

// The ways of making the marks.
enum class MarkVariant : std::uint8_t {
  none,      // no marks: the search takes every field on its own
  portable,  // plain C++, a byte at a time
  sse2,      // 16 bytes at a time (x86-64)
  avx2,      // 32 bytes at a time (x86-64 with AVX2)
};

// Marks all kBlockSize bytes at `bytes` (bytes past a block's count are
// marked too: their bits are for the caller to ignore). `variant` is one of
// marking_variants(), never none.
void mark_block(MarkVariant variant, const std::uint8_t* bytes, BlockMarks& marks);

// The variants this CPU runs, none first and the fastest last.
std::span<const MarkVariant> marking_variants();

// The variant a run uses: the fastest this CPU runs.
MarkVariant fastest_marking();

// The variant's name, for test output.
const char* variant_name(MarkVariant variant);

}  // namespace loridex
