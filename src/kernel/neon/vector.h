// The NEON kernel's vector for the generic algorithms (kernel/generic/line_rules.h): 16 bytes,
// marks of whole bytes.
#pragma once

#include <arm_neon.h>

#include <cstddef>

namespace orbelin::neon {

struct Vector {
  static constexpr std::size_t kSize = 16;
  uint8x16_t v;

  static Vector load(const char* bytes) {
    // Needs no alignment, which plain_chunks_end relies on when it loads at one byte before and
    // after each position.
    return {vld1q_u8(reinterpret_cast<const uint8_t*>(bytes))};
  }
  static Vector splat(char byte) { return {vdupq_n_u8(static_cast<uint8_t>(byte))}; }
  static Vector zero() { return {vdupq_n_u8(0)}; }
};

inline Vector equal(Vector a, Vector b) { return {vceqq_u8(a.v, b.v)}; }
inline Vector operator|(Vector a, Vector b) { return {vorrq_u8(a.v, b.v)}; }
inline Vector operator&(Vector a, Vector b) { return {vandq_u8(a.v, b.v)}; }
// The order of operands matters: vbicq_u8 clears in a the bits set in b.
inline Vector and_not(Vector a, Vector b) { return {vbicq_u8(a.v, b.v)}; }
// The largest byte is 0 only when all are, so this serves text bytes as well as marks.
inline bool any(Vector a) { return vmaxvq_u8(a.v) != 0; }

}  // namespace orbelin::neon
