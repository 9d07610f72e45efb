// The processor-specific part of the log scan: a few small functions over blocks of bytes, each
// built for every kind of processor the program runs on (the portable one everywhere, AVX2 on
// x86-64, NEON on AArch64). The line rules of plain_chunks_end, skip_nuls and the keyword
// matcher's count over many lines are written once (kernel/generic/) over each kernel's small
// vector type or its block functions and compiled in each kernel's folder for that processor;
// the line scan and the keyword matcher use the bit masks and results these functions return.
// Every kernel gives the same results; only the speed differs. kernel.cpp alone knows what each
// kernel needs of the processor, and hands it out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

enum class Kernel { kPortable, kAvx2, kNeon };

// The bytes one call of a kernel looks at; bit i of a mask stands for byte i.
inline constexpr std::size_t kKernelBlock = 64;

// The chunks that plain_chunks_end passes over, and the longest line they may hold (that of a
// text, 32,767 bytes).
inline constexpr std::size_t kPlainChunk = 128;
inline constexpr std::ptrdiff_t kPlainLongest = 32767;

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

// What the keyword matcher's first pass finds in a block: bit j of `starts` is set when some
// bucket allows the four bytes from j on at the places 0..3 of a keyword start; `returns` marks
// the CRs and `feeds` the LFs.
struct KeywordBlock {
  std::uint64_t starts;
  std::uint64_t returns;
  std::uint64_t feeds;
};

// Fills PrefixTables::bytes from low and high.
void fill_prefix_bytes(PrefixTables& tables);

// Keywords by their index: bit i stands for keyword i.
using KeywordSet = std::uint32_t;
inline constexpr std::size_t kMaxKeywords = 32;

// The first kKeywordWindow bytes of a keyword, NUL after a short one, with a mask of the bytes it
// holds, word by word.
inline constexpr std::size_t kKeywordWindow = 32;
struct KeywordWindow {
  static constexpr std::size_t kWords = kKeywordWindow / 8;
  std::array<std::uint64_t, kWords> words{};
  std::array<std::uint64_t, kWords> masks{};
};

// What the keyword matcher's count over many lines works from (built by KeywordMatcher).
struct KeywordTables {
  std::vector<std::string> keywords;  // 1 to kMaxKeywords, none empty, none holding CR or LF
  PrefixTables prefix{};
  // For byte i of a keyword's prefix: the keywords that hold the given byte there (or are
  // shorter than i + 1 bytes).
  std::array<std::array<KeywordSet, 256>, kPrefixPlaces> byte_sets{};
  std::array<KeywordWindow, kMaxKeywords> windows{};
  // The keywords that a window does not prove: longer than it, or holding NUL.
  KeywordSet checked_whole = 0;
};

struct KernelOps {
  Kernel kernel;
  std::string_view name;
  // Requires: kKernelBlock readable bytes at `block`.
  LineByteMasks (*line_byte_masks)(const char* block);
  // The first pass over `blocks` consecutive blocks from `bytes`, into found[0..blocks).
  // Requires: blocks * kKernelBlock + 3 readable bytes at `bytes`.
  void (*keyword_blocks)(const char* bytes, std::size_t blocks, const PrefixTables& tables,
                         KeywordBlock* found);
  // The first byte in [from, end) that is not NUL, or end.
  const char* (*skip_nuls)(const char* from, const char* end);
  // The end of the whole chunks of kPlainChunk bytes from `from`, each with a byte after it
  // before `end`, that hold no NUL, no 1Ah and no LF without a CR right before it and a CR or NUL
  // right after it, and in which no line is longer than kPlainLongest bytes when the line open
  // at `from` began at `line_start`. Requires: from > line_start (the byte before `from` is
  // read).
  const char* (*plain_chunks_end)(const char* from, const char* end, const char* line_start);
  // The keyword matcher's count over many lines: `text` is cut at every CR into lines, and for
  // every line and every keyword k of `tables` found in it, counts[k] grows by one, once per
  // line. Returns how many LF bytes of `text` have no CR right before them (the first byte
  // has none). Requires counts.size() == tables.keywords.size().
  std::uint64_t (*count_keywords)(const KeywordTables& tables, std::string_view text,
                                  std::span<std::uint64_t> counts);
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
