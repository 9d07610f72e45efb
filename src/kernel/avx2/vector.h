// The AVX2 kernel's vector for the generic algorithms (kernel/generic/line_rules.h): 32 bytes,
// marks of whole bytes.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "kernel/kernels.h"

// The intrinsics can be inlined only into functions whose target includes AVX2, so each function
// here carries it.
#define ORBELIN_AVX2 ORBELIN_AVX2_TARGET

namespace orbelin::avx2 {

struct Vector {
  static constexpr std::size_t kSize = 32;
  __m256i v;

  // Unaligned, because keyword_blocks loads at successive byte offsets.
  ORBELIN_AVX2 static Vector load(const char* bytes) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes))};
  }
  ORBELIN_AVX2 static Vector splat(char byte) { return {_mm256_set1_epi8(byte)}; }
  ORBELIN_AVX2 static Vector zero() { return {_mm256_setzero_si256()}; }
};

ORBELIN_AVX2 inline Vector equal(Vector a, Vector b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
ORBELIN_AVX2 inline Vector operator|(Vector a, Vector b) { return {_mm256_or_si256(a.v, b.v)}; }
ORBELIN_AVX2 inline Vector operator&(Vector a, Vector b) { return {_mm256_and_si256(a.v, b.v)}; }
// The intrinsic inverts its first operand, hence the swap: the result is a with the bits of b
// cleared.
ORBELIN_AVX2 inline Vector and_not(Vector a, Vector b) { return {_mm256_andnot_si256(b.v, a.v)}; }
// testz gives 1 when the AND is all zero, so a single set bit makes this true.
ORBELIN_AVX2 inline bool any(Vector a) { return !_mm256_testz_si256(a.v, a.v); }

}  // namespace orbelin::avx2
