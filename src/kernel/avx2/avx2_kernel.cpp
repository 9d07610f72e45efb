// The kernel for x86-64 processors with AVX2: 32 bytes at a time. Every function is compiled
// for AVX2 alone, which is what kernel_ops checks for.
#include "kernel/kernels.h"

#ifdef ORBELIN_BUILD_AVX2

#include <immintrin.h>

#define ORBELIN_AVX2 __attribute__((target("avx2")))

namespace orbelin::avx2 {

namespace {

ORBELIN_AVX2 inline __m256i load_32(const char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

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

ORBELIN_AVX2 std::uint64_t keyword_starts(const char* block, const PrefixTables& tables) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::uint64_t starts = 0;
  for (std::size_t half = 0; half < kKernelBlock; half += 32) {
    __m256i buckets = _mm256_set1_epi8(-1);
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kPrefixPlaces; ++i) {
      // The bytes at place i of a keyword starting at each of the 32 positions.
      const __m256i bytes = load_32(block + half + i);
      const __m256i low = _mm256_and_si256(bytes, nibble);
      const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
      buckets = _mm256_and_si256(buckets, _mm256_shuffle_epi8(table_of(tables.low[i]), low));
      buckets = _mm256_and_si256(buckets, _mm256_shuffle_epi8(table_of(tables.high[i]), high));
    }
    const std::uint64_t empty = bits_of(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256()));
    starts |= (~empty & 0xFFFFFFFF) << half;
  }
  return starts;
}

ORBELIN_AVX2 const char* skip_nuls(const char* from, const char* end) {
  for (; end - from >= 32; from += 32) {
    const __m256i bytes = load_32(from);
    if (!_mm256_testz_si256(bytes, bytes)) break;
  }
  while (from != end && *from == '\0') ++from;
  return from;
}

}  // namespace orbelin::avx2

#endif
