// The kernel for any processor: eight bytes at a time in a 64-bit word where the rules allow.
#include <cstring>

#include "kernel/kernels.h"

namespace orbelin::portable {

namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is zero, exactly (no carry crosses bytes).
std::uint64_t zero_bytes(std::uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); }

// Eight high bits, one per byte, gathered into bit i for byte i.
std::uint64_t gather(std::uint64_t high_bits) {
  return ((high_bits >> 7) * 0x0102040810204080) >> 56;
}

std::uint64_t spread(unsigned char byte) { return 0x0101010101010101 * byte; }

// Byte i of the native word is the byte at address i on a little-endian processor; on a
// big-endian one the masks are gathered byte by byte instead.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

LineByteMasks line_byte_masks(const char* block) {
  LineByteMasks masks{0, 0, 0};
  if constexpr (kLittleEndian) {
    for (std::size_t i = 0; i < kKernelBlock; i += 8) {
      const std::uint64_t word = word_at(block + i);
      masks.returns |= gather(zero_bytes(word ^ spread('\r'))) << i;
      masks.feeds |= gather(zero_bytes(word ^ spread('\n'))) << i;
      masks.others |= gather(zero_bytes(word) | zero_bytes(word ^ spread('\x1a'))) << i;
    }
  } else {
    for (std::size_t i = 0; i < kKernelBlock; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (block[i] == '\r') masks.returns |= bit;
      if (block[i] == '\n') masks.feeds |= bit;
      if (block[i] == '\0' || block[i] == '\x1a') masks.others |= bit;
    }
  }
  return masks;
}

namespace {

KeywordBlock keyword_block(const char* block, const PrefixTables& tables) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block);
  std::uint64_t starts = 0;
  for (std::size_t j = 0; j < kKernelBlock; ++j) {
    // Most positions fail at the first place already.
    std::uint8_t buckets = tables.bytes[0][bytes[j]];
    if (buckets == 0) continue;
    buckets &= tables.bytes[1][bytes[j + 1]] & tables.bytes[2][bytes[j + 2]] &
               tables.bytes[3][bytes[j + 3]];
    if (buckets != 0) starts |= std::uint64_t{1} << j;
  }
  return {starts, line_byte_masks(block).returns};
}

}  // namespace

void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                    KeywordBlock* found) {
  for (std::size_t b = 0; b < blocks; ++b)
    found[b] = keyword_block(bytes + b * kKernelBlock, tables);
}

const char* skip_nuls(const char* from, const char* end) {
  for (; end - from >= 8; from += 8) {
    if (word_at(from) != 0) break;
  }
  while (from != end && *from == '\0') ++from;
  return from;
}

const char* plain_chunks_end(const char* from, const char* end, const char* line_start) {
  for (; end - from > std::ptrdiff_t{kPlainChunk}; from += kPlainChunk) {
    std::uint64_t stops = 0;
    std::uint64_t any_return = 0;
    for (std::size_t i = 0; i < kPlainChunk; i += 8) {
      const std::uint64_t word = word_at(from + i);
      // The words one byte before and after it: byte i of each stands in the same place as
      // byte i of the word, whatever the byte order.
      const std::uint64_t before = word_at(from + i - 1);
      const std::uint64_t after = word_at(from + i + 1);
      const std::uint64_t feeds = zero_bytes(word ^ spread('\n'));
      const std::uint64_t returns_before = zero_bytes(before ^ spread('\r'));
      const std::uint64_t return_or_nul_after =
          zero_bytes(after ^ spread('\r')) | zero_bytes(after);
      stops |= (feeds & ~returns_before & return_or_nul_after) | zero_bytes(word) |
               zero_bytes(word ^ spread('\x1a'));
      any_return |= zero_bytes(word ^ spread('\r'));
    }
    if (stops != 0) break;
    if (from + kPlainChunk - line_start > kPlainLongest) break;
    if (any_return != 0) line_start = from;
  }
  return from;
}

}  // namespace orbelin::portable
