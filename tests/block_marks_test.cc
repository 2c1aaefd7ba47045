// The block marks: every vector variant this CPU runs gives the plain C++
// variant's marks, on blocks with each byte that has a mark at every offset
// (the vectors' seams at 16, 32 and 64 bytes among them) and on random blocks
// of those bytes; and the plain marks say what the field rules say on a few
// blocks worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "runtime/block_marks.h"

namespace loridex::testing {
namespace {

using Block = std::array<std::uint8_t, kBlockSize>;

BlockMarks marks_of(MarkVariant variant, const Block& block, std::size_t count = kBlockSize) {
  BlockMarks m;
  mark_block(variant, block.data(), count, m);
  return m;
}

// False, with the differing variant named, when a variant's marks are not
// the plain ones.
bool all_variants_agree(const Block& block, const std::string& what) {
  const BlockMarks plain = marks_of(MarkVariant::portable, block);
  for (const MarkVariant variant : marking_variants()) {
    if (variant == MarkVariant::none) continue;
    const bool same = marks_of(variant, block) == plain;
    EXPECT_TRUE(same) << what << ": " << variant_name(variant) << " differs";
    if (!same) return false;
  }
  return true;
}

Block filled(char c) {
  Block b;
  b.fill(static_cast<std::uint8_t>(c));
  return b;
}

bool bit(const BlockBits& bits, std::size_t i) { return (bits[i / 64] >> (i % 64) & 1) != 0; }

const char kMarked[] = {'\r', '\n', ',', ' ', '*', '"', '\t', '\0', '\x1A'};

TEST(BlockMarks, EveryVariantAgreesAtEveryOffset) {
  for (const char background : {'a', ' '}) {
    for (const char c : kMarked) {
      for (std::size_t at = 0; at < kBlockSize; ++at) {
        Block block = filled(background);
        block[at] = static_cast<std::uint8_t>(c);
        // A CR before it, so that an LF is a line end's; and a field end
        // after it, so that values begin right behind it.
        if (at > 0) block[at - 1] = '\r';
        if (at + 1 < kBlockSize) block[at + 1] = ',';
        if (!all_variants_agree(block, "byte " + std::to_string(static_cast<unsigned char>(c)) +
                                           " at " + std::to_string(at))) {
          return;
        }
      }
    }
  }
}

TEST(BlockMarks, EveryVariantAgreesOnRandomBlocks) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 3000; ++round) {
    Block block;
    for (std::uint8_t& b : block) {
      const unsigned pick = random() % 16;
      b = pick < std::size(kMarked) ? static_cast<std::uint8_t>(kMarked[pick])
                                    : static_cast<std::uint8_t>('a' + pick);
    }
    if (!all_variants_agree(block, "round " + std::to_string(round))) return;
  }
}

TEST(BlockMarks, SayWhereFieldsEndAndValuesBegin) {
  Block block = filled('x');
  const std::string text = "ab\r\n  *c,\"d\r\n\n\t*\x1A";
  std::copy(text.begin(), text.end(), block.begin());
  const BlockMarks m = marks_of(MarkVariant::portable, block, text.size());
  // Field ends: the CR, the LF after it, the comma, the CR, LF and lone LF.
  for (const std::size_t end : {2, 3, 8, 11, 12, 13}) EXPECT_TRUE(bit(m.ends, end)) << end;
  EXPECT_FALSE(bit(m.ends, 0));
  // Values that need a look: the star after two spaces, the quote after the
  // comma, the TAB after the lone LF; not the star after the TAB.
  for (const std::size_t head : {6, 9, 14}) EXPECT_TRUE(bit(m.care_heads, head)) << head;
  EXPECT_FALSE(bit(m.care_heads, 15));
  // Barred: the lone LF and 0x1A; not the LF of the CR LF.
  EXPECT_TRUE(bit(m.barred, 13));
  EXPECT_TRUE(bit(m.barred, 16));
  EXPECT_FALSE(bit(m.barred, 3));
  EXPECT_FALSE(bit(m.barred, 12));
  EXPECT_EQ(m.count, text.size());
}

TEST(BlockMarks, WordsWithNoFieldEndAreTold) {
  Block block = filled('x');
  block[70] = ',';
  block[300] = '\r';
  const BlockMarks m = marks_of(MarkVariant::portable, block);
  // Words 1 (bytes 64 to 127) and 4 (256 to 319) hold an end.
  EXPECT_EQ(m.endless_words, 0xFF & ~(1u << 1 | 1u << 4));
}

TEST(BlockMarks, TheRunUsesTheFastestVariantHere) {
  const auto here = marking_variants();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.front(), MarkVariant::none);
  const MarkVariant fastest = fastest_marking();
  EXPECT_NE(fastest, MarkVariant::portable);
#if defined(__x86_64__)
  // SSE2 is part of every x86-64 CPU.
  EXPECT_TRUE(fastest == MarkVariant::sse2 || fastest == MarkVariant::avx2);
#elif defined(__aarch64__)
  // NEON is part of every AArch64 CPU.
  EXPECT_EQ(fastest, MarkVariant::neon);
#endif
}

}  // namespace
}  // namespace loridex::testing
