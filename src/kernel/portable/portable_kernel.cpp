// The kernel for any processor: eight bytes at a time in a 64-bit word where the rules allow.
#include <cstring>

#include "kernel/generic/operations.h"
#include "kernel/kernels.h"
#include "kernel/portable/vector.h"

namespace orbelin {

namespace portable {

namespace {

std::uint64_t word_at(const char* bytes) { return Vector::load(bytes).v; }

// Eight high bits, one per byte, gathered into bit i for byte i.
std::uint64_t gather(std::uint64_t high_bits) {
  return ((high_bits >> 7) * 0x0102040810204080) >> 56;
}

std::uint64_t spread(char byte) { return Vector::splat(byte).v; }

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
  const LineByteMasks masks = line_byte_masks(block);
  return {starts, masks.returns, masks.feeds};
}

}  // namespace

void keyword_blocks(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                    KeywordBlock* found) {
  for (std::size_t b = 0; b < blocks; ++b)
    found[b] = keyword_block(bytes + b * kKernelBlock, tables);
}

}  // namespace portable

constinit const KernelOps kPortableKernel =
    generic::operations<portable::Vector, portable::line_byte_masks, portable::keyword_blocks>(
        Kernel::kPortable, "portable");

}  // namespace orbelin
