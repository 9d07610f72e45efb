// The processor-specific part of the log scan: a few small functions over blocks of 64 bytes,
// each built for every kind of processor the program runs on (the portable one everywhere,
// AVX2 on x86-64, NEON on AArch64). The algorithms that use them (the line scan, the keyword
// matcher) are written once over the bit masks these functions return, so every kernel gives
// the same results; only the speed differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orbelin {

enum class Kernel { kPortable, kAvx2, kNeon };

// The bytes one call of a kernel looks at; bit i of a mask stands for byte i.
inline constexpr std::size_t kKernelBlock = 64;

// Where the bytes that the line rules care about stand in a block.
struct LineByteMasks {
  std::uint64_t returns;  // CR
  std::uint64_t feeds;    // LF
  std::uint64_t others;   // NUL and 1Ah
};

// The keyword matcher's first-pass tables: for place i (0..3) of a keyword's start, the set of
// buckets (bit b for bucket b) whose keywords allow a byte with the given low, and high, four
// bits there.
inline constexpr std::size_t kPrefixPlaces = 4;
struct PrefixTables {
  alignas(16) std::uint8_t low[kPrefixPlaces][16];
  alignas(16) std::uint8_t high[kPrefixPlaces][16];
  // The same per whole byte, bytes[i][b] == low[i][b & 15] & high[i][b >> 4], for the portable
  // kernel.
  std::uint8_t bytes[kPrefixPlaces][256];
};

// Fills PrefixTables::bytes from low and high.
void fill_prefix_bytes(PrefixTables& tables);

struct KernelOps {
  Kernel kernel;
  std::string_view name;
  // Requires: kKernelBlock readable bytes at `block`.
  LineByteMasks (*line_byte_masks)(const char* block);
  // Bit j is set when some bucket allows the four bytes block[j..j+3] at the places 0..3 of a
  // keyword start. Requires: kKernelBlock + 3 readable bytes at `block`.
  std::uint64_t (*keyword_starts)(const char* block, const PrefixTables& tables);
  // The first byte in [from, end) that is not NUL, or end.
  const char* (*skip_nuls)(const char* from, const char* end);
};

// The kernel every scan uses, decided once: the portable one when the build asks for it
// (ORBELIN_KERNEL=portable), else the fastest this processor runs.
const KernelOps& chosen_kernel();

// The given kernel; nullptr when it is not built into the program or this processor lacks the
// instructions it needs.
const KernelOps* kernel_ops(Kernel kernel);

// Every kernel this program can run on this processor, the portable one first.
std::vector<const KernelOps*> runnable_kernels();

}  // namespace orbelin
