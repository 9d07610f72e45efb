// The kernel for x86-64 processors with AVX2: 32 bytes at a time. Every function is compiled
// for AVX2 and the bit instructions BMI1, BMI2, LZCNT and POPCNT (ORBELIN_AVX2_TARGET), which
// make the keyword count's bit operations shorter: the counts of leading and trailing zeros and
// the clearing of the lowest bit each take one. kernel_ops checks for all of them.
#include "kernel/kernels.h"

#ifdef ORBELIN_BUILD_AVX2

#include <immintrin.h>

#include "kernel/avx2/vector.h"
#include "kernel/generic/keyword_count.h"
#include "kernel/generic/line_rules.h"

namespace orbelin {

namespace avx2 {

namespace {

ORBELIN_AVX2 inline __m256i load_32(const char* bytes) { return Vector::load(bytes).v; }

ORBELIN_AVX2 inline std::uint64_t bits_of(__m256i marks) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(marks));
}

ORBELIN_AVX2 inline __m256i table_of(const std::uint8_t (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

}  // namespace

ORBELIN_AVX2 LineByteMasks line_byte_masks(const char* block) {
  LineByteMasks masks{0, 0, 0};
  for (std::size_t i = 0; i < kKernelBlock; i += 32) {
    const __m256i bytes = load_32(block + i);
    const __m256i returns = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'));
    const __m256i feeds = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'));
    const __m256i others = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
                                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\x1a')));
    masks.returns |= bits_of(returns) << i;
    masks.feeds |= bits_of(feeds) << i;
    masks.others |= bits_of(others) << i;
  }
  return masks;
}

ORBELIN_AVX2 void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                                 KeywordBlock* found) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i returns = _mm256_set1_epi8('\r');
  const __m256i feeds = _mm256_set1_epi8('\n');
  __m256i low[kPrefixPlaces];
  __m256i high[kPrefixPlaces];
  for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
    low[i] = table_of(tables.low[i]);
    high[i] = table_of(tables.high[i]);
  }
  for (std::size_t b = 0; b < blocks; ++b, bytes += kKernelBlock) {
    KeywordBlock block{0, 0, 0};
    for (std::size_t half = 0; half < kKernelBlock; half += 32) {
      __m256i buckets = _mm256_set1_epi8(-1);
      __m256i first = _mm256_setzero_si256();
#pragma GCC unroll 4
      for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
        // The bytes at place i of a keyword starting at each of the 32 positions.
        const __m256i place = load_32(bytes + half + i);
        if (i == 0) first = place;
        const __m256i low_bits = _mm256_and_si256(place, nibble);
        const __m256i high_bits = _mm256_and_si256(_mm256_srli_epi16(place, 4), nibble);
        buckets = _mm256_and_si256(buckets, _mm256_shuffle_epi8(low[i], low_bits));
        buckets = _mm256_and_si256(buckets, _mm256_shuffle_epi8(high[i], high_bits));
      }
      const std::uint64_t empty = bits_of(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256()));
      block.starts |= (~empty & 0xFFFFFFFF) << half;
      block.returns |= bits_of(_mm256_cmpeq_epi8(first, returns)) << half;
      block.feeds |= bits_of(_mm256_cmpeq_epi8(first, feeds)) << half;
    }
    found[b] = block;
  }
}

// The generic operations compiled for AVX2: a template cannot carry the target itself.
ORBELIN_AVX2 const char* skip_nuls(const char* from, const char* end) {
  return generic::skip_nuls<Vector>(from, end);
}

ORBELIN_AVX2 const char* plain_chunks_end(const char* from, const char* end,
                                          const char* line_start) {
  return generic::plain_chunks_end<Vector>(from, end, line_start);
}

ORBELIN_AVX2 std::uint64_t count_keywords(const KeywordTables& tables, std::string_view text,
                                          std::span<std::uint64_t> counts) {
  return generic::count_keywords<keyword_blocks>(tables, text, counts);
}

}  // namespace avx2

constinit const KernelOps kAvx2Kernel{Kernel::kAvx2,        "avx2",          avx2::line_byte_masks,
                                      avx2::keyword_blocks, avx2::skip_nuls, avx2::plain_chunks_end,
                                      avx2::count_keywords};

}  // namespace orbelin

#endif
