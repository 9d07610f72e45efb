// The kernel for AArch64 processors, which all have NEON: 16 bytes at a time.
#include "kernel/kernels.h"

#ifdef ORBELIN_BUILD_NEON

#include <arm_neon.h>

namespace orbelin::neon {

namespace {

uint8x16_t load_16(const char* bytes) { return vld1q_u8(reinterpret_cast<const uint8_t*>(bytes)); }

// The marks (bytes of all ones or zero) of four vectors of 16 as 64 bits, bit i for byte i.
std::uint64_t bits_of(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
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

template <typename Mark>
std::uint64_t marks_of(const Block& block, Mark mark) {
  return bits_of(mark(block.part[0]), mark(block.part[1]), mark(block.part[2]),
                 mark(block.part[3]));
}

// The buckets allowed at each of 16 positions by the bytes from `bytes` on.
uint8x16_t start_buckets(const char* bytes, const PrefixTables& tables) {
  const uint8x16_t nibble = vdupq_n_u8(0x0F);
  uint8x16_t buckets = vdupq_n_u8(0xFF);
  for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
    const uint8x16_t place = load_16(bytes + i);
    const uint8x16_t low = vqtbl1q_u8(vld1q_u8(tables.low[i]), vandq_u8(place, nibble));
    const uint8x16_t high = vqtbl1q_u8(vld1q_u8(tables.high[i]), vshrq_n_u8(place, 4));
    buckets = vandq_u8(buckets, vandq_u8(low, high));
  }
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
  for (std::size_t i = 0; i < blocks; ++i, bytes += kKernelBlock) {
    const std::uint64_t starts =
        bits_of(start_buckets(bytes, tables), start_buckets(bytes + 16, tables),
                start_buckets(bytes + 32, tables), start_buckets(bytes + 48, tables));
    const std::uint64_t returns =
        marks_of(load_block(bytes), [](uint8x16_t b) { return vceqq_u8(b, vdupq_n_u8('\r')); });
    found[i] = {starts, returns};
  }
}

const char* skip_nuls(const char* from, const char* end) {
  for (; end - from >= 16; from += 16) {
    if (vmaxvq_u8(load_16(from)) != 0) break;
  }
  while (from != end && *from == '\0') ++from;
  return from;
}

const char* plain_chunks_end(const char* from, const char* end, const char* line_start) {
  for (; end - from > std::ptrdiff_t{kPlainChunk}; from += kPlainChunk) {
    uint8x16_t stops = vdupq_n_u8(0);
    uint8x16_t any_return = vdupq_n_u8(0);
    for (std::size_t i = 0; i < kPlainChunk; i += 16) {
      const uint8x16_t bytes = load_16(from + i);
      const uint8x16_t before = load_16(from + i - 1);
      const uint8x16_t after = load_16(from + i + 1);
      const uint8x16_t after_return_or_nul =
          vorrq_u8(vceqq_u8(after, vdupq_n_u8('\r')), vceqzq_u8(after));
      const uint8x16_t stray_feeds =
          vandq_u8(vbicq_u8(vceqq_u8(bytes, vdupq_n_u8('\n')), vceqq_u8(before, vdupq_n_u8('\r'))),
                   after_return_or_nul);
      stops = vorrq_u8(stops, vorrq_u8(stray_feeds, vceqzq_u8(bytes)));
      stops = vorrq_u8(stops, vceqq_u8(bytes, vdupq_n_u8('\x1a')));
      any_return = vorrq_u8(any_return, vceqq_u8(bytes, vdupq_n_u8('\r')));
    }
    if (vmaxvq_u8(stops) != 0) break;
    if (from + kPlainChunk - line_start > kPlainLongest) break;
    if (vmaxvq_u8(any_return) != 0) line_start = from;
  }
  return from;
}

}  // namespace orbelin::neon

#endif
