// The kernels' line rules, written once over a small vector type of each kernel (its
// vector.h) and compiled by each kernel for its processor: every function here is inlined into
// the kernel's own where the kernel carries a target (AVX2), and is the kernel's operation itself
// where it needs none (generic/operations.h).
//
// A Vector V holds V::kSize bytes and provides:
//   V::load(p)          the kSize bytes at p (any alignment)
//   V::splat(byte)      every byte `byte`
//   V::zero()           every byte 0
//   equal(a, b)         a mark of each byte where a and b agree
//   a | b, a & b        the union and intersection of marks
//   and_not(a, b)       the marks of a that are not marks of b
//   any(v)              whether some byte of v is not 0 (a mark is never 0)
// Marks need not be whole bytes (the portable kernel's are one bit a byte), so they are only
// combined with each other and tested with any(). V::zero() is also the empty set of marks.
#pragma once

#include "kernel/kernel.h"

namespace orbelin::generic {

// KernelOps::skip_nuls.
template <class V>
[[gnu::always_inline]] inline const char* skip_nuls(const char* from, const char* end) {
  for (; end - from >= std::ptrdiff_t{V::kSize}; from += V::kSize) {
    if (any(V::load(from))) break;
  }
  while (from != end && *from == '\0') ++from;
  return from;
}

// KernelOps::plain_chunks_end.
template <class V>
[[gnu::always_inline]] inline const char* plain_chunks_end(const char* from, const char* end,
                                                           const char* line_start) {
  static_assert(kPlainChunk % V::kSize == 0);
  const V returns = V::splat('\r');
  const V feeds = V::splat('\n');
  const V ends_of_file = V::splat('\x1a');
  const V nuls = V::zero();
  for (; end - from > std::ptrdiff_t{kPlainChunk}; from += kPlainChunk) {
    V stops = V::zero();
    V any_return = V::zero();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kPlainChunk; i += V::kSize) {
      const V bytes = V::load(from + i);
      const V before = V::load(from + i - 1);
      const V after = V::load(from + i + 1);
      // An LF that is not the end of a CR LF and has a CR or NUL after it.
      const V stray_feeds = and_not(equal(bytes, feeds), equal(before, returns)) &
                            (equal(after, returns) | equal(after, nuls));
      stops = stops | stray_feeds | equal(bytes, nuls) | equal(bytes, ends_of_file);
      any_return = any_return | equal(bytes, returns);
    }
    if (any(stops)) break;
    if (from + kPlainChunk - line_start > kPlainLongest) break;
    // The line open after this chunk began in it or later.
    if (any(any_return)) line_start = from;
  }
  return from;
}

}  // namespace orbelin::generic
