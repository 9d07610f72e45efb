// The kernel for AArch64 processors, which all have NEON: 16 bytes at a time.
#include "kernel/kernels.h"

#ifdef ORBELIN_BUILD_NEON

#include <arm_neon.h>

#include "kernel/generic/operations.h"
#include "kernel/neon/vector.h"

namespace orbelin {

namespace neon {

namespace {

uint8x16_t load_16(const char* bytes) { return Vector::load(bytes).v; }

// The marks (bytes of all ones or zero) of four vectors of 16 as 64 bits, bit i for byte i.
std::uint64_t bits_of(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
  // Each mark keeps the bit of its place within its group of eight, and three rounds of pairwise
  // adds fold each group into one byte. The weights of a group are distinct and sum to 255 at
  // most, so no add overflows. A mark on byte 17 alone is lane 1 of m1, keeps 2, moves to lane 8,
  // then 4, then 2, and so comes out as bit 17.
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t sum01 = vpaddq_u8(vandq_u8(m0, weights), vandq_u8(m1, weights));
  const uint8x16_t sum23 = vpaddq_u8(vandq_u8(m2, weights), vandq_u8(m3, weights));
  const uint8x16_t sum = vpaddq_u8(sum01, sum23);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(sum, sum)), 0);
}

struct Block {
  uint8x16_t part[4];
};

Block load_block(const char* block) {
  return {{load_16(block), load_16(block + 16), load_16(block + 32), load_16(block + 48)}};
}

// `mark` must give bytes of all ones or zero, since bits_of takes a different bit from each lane.
template <typename Mark>
std::uint64_t marks_of(const Block& block, Mark mark) {
  return bits_of(mark(block.part[0]), mark(block.part[1]), mark(block.part[2]),
                 mark(block.part[3]));
}

// The keyword matcher's tables, loaded once for a batch of blocks.
struct PrefixVectors {
  uint8x16_t low[kPrefixPlaces];
  uint8x16_t high[kPrefixPlaces];
};

PrefixVectors load_tables(const PrefixTables& tables) {
  PrefixVectors vectors;
  for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
    vectors.low[i] = vld1q_u8(tables.low[i]);
    vectors.high[i] = vld1q_u8(tables.high[i]);
  }
  return vectors;
}

// Marks the positions of the 16 from `bytes` on where some bucket allows the four bytes there.
uint8x16_t start_marks(const char* bytes, const PrefixVectors& tables) {
  const uint8x16_t nibble = vdupq_n_u8(0x0F);
  uint8x16_t buckets = vdupq_n_u8(0xFF);
  for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
    // Lane j holds byte j + i, so the rounds line up on the same start. The last round reads three
    // bytes past the 16, and for the last quarter of a block past the block itself: they must be
    // readable.
    const uint8x16_t place = load_16(bytes + i);
    // The lookup gives 0 for an index above 15, so the high four bits are cleared first: 'C'
    // (0x43) takes entry 3 here and entry 4 of the high table.
    const uint8x16_t low = vqtbl1q_u8(tables.low[i], vandq_u8(place, nibble));
    const uint8x16_t high = vqtbl1q_u8(tables.high[i], vshrq_n_u8(place, 4));
    buckets = vandq_u8(buckets, vandq_u8(low, high));
  }
  // A bucket byte such as 0x10 would be lost under the weight 1 in bits_of, so whatever is not
  // zero becomes all ones.
  return vtstq_u8(buckets, buckets);
}

}  // namespace

LineByteMasks line_byte_masks(const char* block) {
  const Block bytes = load_block(block);
  return {
      marks_of(bytes, [](uint8x16_t b) { return vceqq_u8(b, vdupq_n_u8('\r')); }),
      marks_of(bytes, [](uint8x16_t b) { return vceqq_u8(b, vdupq_n_u8('\n')); }),
      marks_of(
          bytes,
          [](uint8x16_t b) { return vorrq_u8(vceqzq_u8(b), vceqq_u8(b, vdupq_n_u8('\x1a'))); }),
  };
}

void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                    KeywordBlock* found) {
  const PrefixVectors vectors = load_tables(tables);
  for (std::size_t b = 0; b < blocks; ++b, bytes += kKernelBlock) {
    const std::uint64_t starts =
        bits_of(start_marks(bytes, vectors), start_marks(bytes + 16, vectors),
                start_marks(bytes + 32, vectors), start_marks(bytes + 48, vectors));
    const Block block = load_block(bytes);
    const std::uint64_t returns =
        marks_of(block, [](uint8x16_t v) { return vceqq_u8(v, vdupq_n_u8('\r')); });
    const std::uint64_t feeds =
        marks_of(block, [](uint8x16_t v) { return vceqq_u8(v, vdupq_n_u8('\n')); });
    found[b] = {starts, returns, feeds};
  }
}

}  // namespace neon

// constinit fails the build unless the table is a compile-time constant, so no static initializer
// can see it unfilled.
constinit const KernelOps kNeonKernel =
    generic::operations<neon::Vector, neon::line_byte_masks, neon::keyword_blocks>(Kernel::kNeon,
                                                                                   "neon");

}  // namespace orbelin

#endif
