// The block marks, made three ways: a byte at a time in plain C++, and with
// SSE2 or AVX2 compares whose byte masks become the bits. SSE2 is part of
// every x86-64 CPU; AVX2 is used where the CPU says it has it. The AVX2 code
// is compiled for that instruction set alone (a function attribute), so the
// rest of the program runs on any x86-64 CPU.
#include "runtime/block_marks.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LORIDEX_X86_MARKS 1
#else
#define LORIDEX_X86_MARKS 0
#endif

namespace loridex {

namespace {

void mark_portable(const std::uint8_t* bytes, BlockMarks& m) {
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    std::uint64_t cr = 0, lf = 0, comma = 0, space = 0, lead = 0, stop = 0;
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint8_t b = bytes[64 * w + i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (b == '\r') cr |= bit;
      if (b == '\n') lf |= bit;
      if (b == ',') comma |= bit;
      if (b == ' ') space |= bit;
      if (b == '*' || b == '"' || b == '\t') lead |= bit;
      if (b == 0x00 || b == kEndOfData) stop |= bit;
    }
    m.cr[w] = cr;
    m.lf[w] = lf;
    m.comma[w] = comma;
    m.space[w] = space;
    m.lead_care[w] = lead;
    m.stop[w] = stop;
  }
}

#if LORIDEX_X86_MARKS

void mark_sse2(const std::uint8_t* bytes, BlockMarks& m) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), comma = _mm_set1_epi8(',');
  const __m128i space = _mm_set1_epi8(' '), star = _mm_set1_epi8('*'), quote = _mm_set1_epi8('"');
  const __m128i tab = _mm_set1_epi8('\t'), nul = _mm_setzero_si128();
  const __m128i end = _mm_set1_epi8(static_cast<char>(kEndOfData));
  auto bits = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
  };
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    std::uint64_t c = 0, l = 0, k = 0, s = 0, lead = 0, stop = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * w + 16 * part));
      const int shift = 16 * part;
      c |= bits(_mm_cmpeq_epi8(v, cr)) << shift;
      l |= bits(_mm_cmpeq_epi8(v, lf)) << shift;
      k |= bits(_mm_cmpeq_epi8(v, comma)) << shift;
      s |= bits(_mm_cmpeq_epi8(v, space)) << shift;
      lead |= bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, star), _mm_cmpeq_epi8(v, quote)),
                                _mm_cmpeq_epi8(v, tab)))
              << shift;
      stop |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, end))) << shift;
    }
    m.cr[w] = c;
    m.lf[w] = l;
    m.comma[w] = k;
    m.space[w] = s;
    m.lead_care[w] = lead;
    m.stop[w] = stop;
  }
}

__attribute__((target("avx2"))) void mark_avx2(const std::uint8_t* bytes, BlockMarks& m) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i comma = _mm256_set1_epi8(','), space = _mm256_set1_epi8(' ');
  const __m256i star = _mm256_set1_epi8('*'), quote = _mm256_set1_epi8('"');
  const __m256i tab = _mm256_set1_epi8('\t'), nul = _mm256_setzero_si256();
  const __m256i end = _mm256_set1_epi8(static_cast<char>(kEndOfData));
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    std::uint64_t c = 0, l = 0, k = 0, s = 0, lead = 0, stop = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w + 32 * part));
      const int shift = 32 * part;
      auto bits = [shift](__m256i x) __attribute__((target("avx2"))) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(x)))
               << shift;
      };
      c |= bits(_mm256_cmpeq_epi8(v, cr));
      l |= bits(_mm256_cmpeq_epi8(v, lf));
      k |= bits(_mm256_cmpeq_epi8(v, comma));
      s |= bits(_mm256_cmpeq_epi8(v, space));
      lead |= bits(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, star), _mm256_cmpeq_epi8(v, quote)),
                          _mm256_cmpeq_epi8(v, tab)));
      stop |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(v, nul), _mm256_cmpeq_epi8(v, end)));
    }
    m.cr[w] = c;
    m.lf[w] = l;
    m.comma[w] = k;
    m.space[w] = s;
    m.lead_care[w] = lead;
    m.stop[w] = stop;
  }
}

constexpr MarkVariant kWithAvx2[] = {MarkVariant::none, MarkVariant::portable, MarkVariant::sse2,
                                     MarkVariant::avx2};
constexpr MarkVariant kWithSse2[] = {MarkVariant::none, MarkVariant::portable, MarkVariant::sse2};

#else

constexpr MarkVariant kPlain[] = {MarkVariant::none, MarkVariant::portable};

#endif

}  // namespace

void mark_block(MarkVariant variant, const std::uint8_t* bytes, BlockMarks& marks) {
  switch (variant) {
#if LORIDEX_X86_MARKS
    case MarkVariant::sse2:
      mark_sse2(bytes, marks);
      return;
    case MarkVariant::avx2:
      mark_avx2(bytes, marks);
      return;
#endif
    default:
      mark_portable(bytes, marks);
      return;
  }
}

std::span<const MarkVariant> marking_variants() {
#if LORIDEX_X86_MARKS
  if (__builtin_cpu_supports("avx2")) return kWithAvx2;
  return kWithSse2;
#else
  return kPlain;
#endif
}

MarkVariant fastest_marking() { return marking_variants().back(); }

const char* variant_name(MarkVariant variant) {
  switch (variant) {
    case MarkVariant::none:
      return "none";
    case MarkVariant::portable:
      return "portable";
    case MarkVariant::sse2:
      return "sse2";
    case MarkVariant::avx2:
      return "avx2";
  }
  return "?";
}

}  // namespace loridex
