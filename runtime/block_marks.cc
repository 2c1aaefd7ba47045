// The block marks. Each variant finds, 64 bytes at a time, the CRs, LFs,
// commas, spaces, the bytes that need care where a value begins (star,
// double quote, TAB) and the bytes that change a field anywhere (NUL, 0x1A),
// one bit per byte; one shared step then makes the marks from those words:
// field ends, where fields and their values begin, and where nothing may be
// passed. The plain C++ variant looks at a byte at a time and is the
// reference the others are held to; they use SSE2 compares (part of every
// x86-64 CPU) or AVX2 ones, compiled for that instruction set alone (a
// function attribute) and used only where the CPU says it has it, so the
// rest of the program runs on any x86-64 CPU.
#include "runtime/block_marks.h"

#include <bit>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LORIDEX_X86_MARKS 1
#else
#define LORIDEX_X86_MARKS 0
#endif

namespace loridex {

namespace {

// The kinds of bytes in one word of 64 bytes, a bit per byte.
struct ByteKinds {
  std::uint64_t ends;       // CR, LF, comma
  std::uint64_t crlf;       // an LF right after a CR of the block
  std::uint64_t space;      // space
  std::uint64_t lead_care;  // star, double quote, TAB
  std::uint64_t barred;     // NUL, 0x1A, an LF not after a CR of the block
};

// What one word's marks pass to the next.
struct Carries {
  std::uint64_t end_before = 1;  // a field end before the word: the block's first byte begins one
  std::uint64_t sum = 0;         // of the sum that finds where values begin
  std::uint8_t endless = 0;      // the words so far that hold no field end
};

// Makes word w of a block's marks from the kinds of its bytes. Bytes past
// the block's count are marked as they are: whatever they hold, they change
// no mark of a byte before them, and the passing never looks past the count.
inline void mark_word(const ByteKinds& k, std::size_t w, Carries& c, BlockMarks& m) {
  // A field begins after each end, but after a CR LF only behind the LF.
  const std::uint64_t starts = (k.ends << 1 | c.end_before) & ~k.crlf;
  // Its value begins at the first byte that is not a space: a start on a
  // space carries through the run of spaces to the byte after it.
  const std::uint64_t partial = k.space + (starts & k.space);
  const std::uint64_t total = partial + c.sum;
  c.sum =
      static_cast<std::uint64_t>(partial < k.space) | static_cast<std::uint64_t>(total < partial);
  const std::uint64_t nonspace = ~k.space;
  const std::uint64_t care_heads = (starts | total) & nonspace & k.lead_care;
  m.ends[w] = k.ends;
  m.nonspace[w] = nonspace;
  m.care_heads[w] = care_heads;
  m.lead_care[w] = k.lead_care;
  m.barred[w] = k.barred;
  c.endless |= static_cast<std::uint8_t>(static_cast<unsigned>(k.ends == 0) << w);
  c.end_before = k.ends >> 63;
}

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
  marks.endless_words = carries.endless;
}

#if LORIDEX_X86_MARKS

// The byte before each of the 16 at `p`, the one before the block's first
// taken as no CR.
inline __m128i bytes_before_sse2(const std::uint8_t* p, bool first) {
  if (!first) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
  return _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 1);
}

void mark_sse2(const std::uint8_t* bytes, BlockMarks& marks) {
  Carries carries;
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), comma = _mm_set1_epi8(',');
  const __m128i space = _mm_set1_epi8(' '), star = _mm_set1_epi8('*'), quote = _mm_set1_epi8('"');
  const __m128i tab = _mm_set1_epi8('\t'), nul = _mm_setzero_si128();
  const __m128i end = _mm_set1_epi8(static_cast<char>(kEndOfData));
  auto bits = [](__m128i v, int shift) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v))) << shift;
  };
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    ByteKinds k{};
    for (int part = 0; part < 4; ++part) {
      const std::uint8_t* p = bytes + 64 * w + 16 * part;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
      const __m128i after_cr = _mm_cmpeq_epi8(bytes_before_sse2(p, w == 0 && part == 0), cr);
      const int shift = 16 * part;
      k.ends |=
          bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), is_lf), _mm_cmpeq_epi8(v, comma)),
               shift);
      k.crlf |= bits(_mm_and_si128(is_lf, after_cr), shift);
      k.space |= bits(_mm_cmpeq_epi8(v, space), shift);
      k.lead_care |=
          bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, star), _mm_cmpeq_epi8(v, quote)),
                            _mm_cmpeq_epi8(v, tab)),
               shift);
      k.barred |= bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, end)),
                                    _mm_andnot_si128(after_cr, is_lf)),
                       shift);
    }
    mark_word(k, w, carries, marks);
  }
  marks.endless_words = carries.endless;
}

// The byte before each of the 32 at `p`, the one before the block's first
// taken as no CR.
__attribute__((target("avx2"))) inline __m256i bytes_before_avx2(const std::uint8_t* p,
                                                                 bool first) {
  if (!first) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
  std::uint8_t shifted[32] = {};
  std::memcpy(shifted + 1, p, 31);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shifted));
}

__attribute__((target("avx2"))) void mark_avx2(const std::uint8_t* bytes, BlockMarks& marks) {
  Carries carries;
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i comma = _mm256_set1_epi8(','), space = _mm256_set1_epi8(' ');
  const __m256i star = _mm256_set1_epi8('*'), quote = _mm256_set1_epi8('"');
  const __m256i tab = _mm256_set1_epi8('\t'), nul = _mm256_setzero_si256();
  const __m256i end = _mm256_set1_epi8(static_cast<char>(kEndOfData));
  for (std::size_t w = 0; w < kMarkWords; ++w) {
    ByteKinds k{};
    for (int part = 0; part < 2; ++part) {
      const std::uint8_t* p = bytes + 64 * w + 32 * part;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i is_lf = _mm256_cmpeq_epi8(v, lf);
      const __m256i after_cr = _mm256_cmpeq_epi8(bytes_before_avx2(p, w == 0 && part == 0), cr);
      const int shift = 32 * part;
      auto bits = [shift](__m256i x) __attribute__((target("avx2"))) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(x)))
               << shift;
      };
      k.ends |= bits(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), is_lf),
                                     _mm256_cmpeq_epi8(v, comma)));
      k.crlf |= bits(_mm256_and_si256(is_lf, after_cr));
      k.space |= bits(_mm256_cmpeq_epi8(v, space));
      k.lead_care |= bits(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, star), _mm256_cmpeq_epi8(v, quote)),
                          _mm256_cmpeq_epi8(v, tab)));
      k.barred |= bits(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, nul), _mm256_cmpeq_epi8(v, end)),
                          _mm256_andnot_si256(after_cr, is_lf)));
    }
    mark_word(k, w, carries, marks);
  }
  marks.endless_words = carries.endless;
}

#endif

}  // namespace

void mark_block(MarkVariant variant, const std::uint8_t* bytes, std::size_t count,
                BlockMarks& marks) {
  marks.count = count;
  switch (variant) {
#if LORIDEX_X86_MARKS
    case MarkVariant::sse2:
      mark_sse2(bytes, marks);
      break;
    case MarkVariant::avx2:
      mark_avx2(bytes, marks);
      break;
#endif
    default:
      mark_portable(bytes, marks);
      break;
  }
  // Where the sparse marks lie, so that the passing need not look through
  // empty words.
  marks.care_head_words = 0;
  marks.first_barred = kBlockSize;
  for (std::size_t w = kMarkWords; w-- > 0;) {
    marks.care_head_words |=
        static_cast<std::uint8_t>(static_cast<unsigned>(marks.care_heads[w] != 0) << w);
    if (marks.barred[w] != 0) {
      marks.first_barred = 64 * w + static_cast<std::size_t>(std::countr_zero(marks.barred[w]));
    }
  }
}

std::span<const MarkVariant> marking_variants() {
#if LORIDEX_X86_MARKS
  static constexpr MarkVariant kAll[] = {MarkVariant::none, MarkVariant::portable,
                                         MarkVariant::sse2, MarkVariant::avx2};
  return {kAll, __builtin_cpu_supports("avx2") ? std::size(kAll) : std::size(kAll) - 1};
#else
  static constexpr MarkVariant kPlain[] = {MarkVariant::none, MarkVariant::portable};
  return kPlain;
#endif
}

MarkVariant fastest_marking() {
  // The plain C++ marks cost more than they save: without vector code the
  // search takes every field on its own.
  const MarkVariant best = marking_variants().back();
  return best == MarkVariant::portable ? MarkVariant::none : best;
}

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
