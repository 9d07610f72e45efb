// The portable kernel's vector for the generic algorithms (kernel/generic/line_rules.h): the
// eight bytes of a 64-bit word; a mark is the high bit of its byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orbelin::portable {

inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

// The high bit of each byte of `word` that is zero, exactly (no carry crosses bytes).
inline std::uint64_t zero_bytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

struct Vector {
  static constexpr std::size_t kSize = 8;
  std::uint64_t v;

  static Vector load(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return {word};
  }
  static Vector splat(char byte) {
    return {std::uint64_t{0x0101010101010101} * static_cast<unsigned char>(byte)};
  }
  static Vector zero() { return {0}; }
};

// Byte i of each word stands in the same place whatever the byte order, so the marks do too.
inline Vector equal(Vector a, Vector b) { return {zero_bytes(a.v ^ b.v)}; }
inline Vector operator|(Vector a, Vector b) { return {a.v | b.v}; }
inline Vector operator&(Vector a, Vector b) { return {a.v & b.v}; }
inline Vector and_not(Vector a, Vector b) { return {a.v & ~b.v}; }
inline bool any(Vector a) { return a.v != 0; }

}  // namespace orbelin::portable
