// The keyword matcher's count over many lines, written once over a kernel's keyword_blocks and
// compiled by each kernel (kernels.h) for its processor: every function here is inlined into
// the kernel's count_keywords (the instance of count_keywords below, or the AVX2 kernel's
// wrapper of it, which carries that kernel's target).
//
// The first pass (keyword_blocks) marks, 64 positions at a time, where some keyword of a bucket
// may start. Only those positions are compared with the keywords whose first four bytes stand
// there, and a keyword found once is not counted again in the same line.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

#include "kernel/kernel.h"

namespace orbelin::generic {

namespace keyword_count_detail {

[[gnu::always_inline]] inline std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The bytes of `text` from `at` as far as a block and its look-ahead reach: in place, or near
// the end a copy padded with NUL bytes in `rest`.
template <std::size_t N>
[[gnu::always_inline]] inline const char* block_at(std::string_view text, std::size_t at,
                                                   char (&rest)[N]) {
  static constexpr char kZeros[N] = {};
  const std::size_t left = text.size() - at;
  if (left >= N) return text.data() + at;
  // Cleared by a copy of zeros, which the compiler writes as a few vector moves: for a memset
  // it picks a string store, whose start-up cost weighs on the short runs of lines between
  // lines that need the exact rules.
  std::memcpy(rest, kZeros, N);
  std::memcpy(rest, text.data() + at, left);
  return rest;
}

// The positions of a block of up to 64 from `at` that lie inside a text of `n` bytes.
[[gnu::always_inline]] inline std::uint64_t positions_before(std::size_t n, std::size_t at) {
  return n - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - at)) - 1;
}

// Whether the window of keyword k equals the bytes at `bytes` (kKeywordWindow of them readable).
[[gnu::always_inline]] inline bool window_matches(const KeywordTables& tables, const char* bytes,
                                                  std::size_t k) {
  // All four words without a branch between them: the masks of words past the keyword are 0.
  const KeywordWindow& window = tables.windows[k];
  std::uint64_t differ = 0;
  for (std::size_t w = 0; w < KeywordWindow::kWords; ++w) {
    differ |= (word_at(bytes + 8 * w) & window.masks[w]) ^ window.words[w];
  }
  return differ == 0;
}

// Whether keyword k stands in `text` at `at`: the check of a keyword its window does not prove,
// out of line so that the compiler does not prepare it on the path of every candidate, where it
// is almost never needed.
[[gnu::noinline, gnu::cold]] inline bool stands_whole(const KeywordTables& tables,
                                                      std::string_view text, std::size_t at,
                                                      std::size_t k) {
  const std::string& keyword = tables.keywords[k];
  return text.size() - at >= keyword.size() &&
         std::memcmp(text.data() + at, keyword.data(), keyword.size()) == 0;
}

// The state of a count over many lines: where the line open at the block being looked at
// starts (just after its CR), and for each keyword the start of the line it was last counted
// in, plus one; 0 before the first.
struct LineCount {
  std::string_view text;
  std::span<std::uint64_t> counts;
  std::size_t line_start = 0;
  std::array<std::size_t, kMaxKeywords> counted_in;  // the first keywords.size() entries are used
};

// Counts the keywords at each marked position of a block: bit j of `marks` and of `returns`
// (the CRs) stands for position at + j. `block` holds the bytes from `at`, kKeywordWindow more
// than the block.
[[gnu::always_inline]] inline void count_marks(const KeywordTables& tables, LineCount& count,
                                               std::size_t at, const char* block,
                                               std::uint64_t marks, std::uint64_t returns) {
  for (; marks != 0; marks &= marks - 1) {
    const unsigned j = static_cast<unsigned>(std::countr_zero(marks));
    // A line is known by its start, just after the CR before it, plus one.
    const std::uint64_t before = returns & ((std::uint64_t{1} << j) - 1);
    const std::size_t line =
        1 + (before == 0 ? count.line_start
                         : at + static_cast<std::size_t>(64 - std::countl_zero(before)));
    // The exact sets of the prefix bytes drop the mixtures that the buckets let through.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block + j);
    const KeywordSet candidates = tables.byte_sets[0][bytes[0]] & tables.byte_sets[1][bytes[1]] &
                                  tables.byte_sets[2][bytes[2]] & tables.byte_sets[3][bytes[3]];
    for (KeywordSet left = candidates; left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      if (count.counted_in[k] == line) continue;
      if (!window_matches(tables, block + j, k)) continue;
      if ((tables.checked_whole >> k & 1) != 0 && !stands_whole(tables, count.text, at + j, k)) {
        continue;
      }
      count.counts[k] += 1;
      count.counted_in[k] = line;
    }
  }
}

}  // namespace keyword_count_detail

// KernelOps::count_keywords over the kernel's keyword_blocks.
template <void (*KeywordBlocks)(const char*, std::size_t, const PrefixTables&, KeywordBlock*)>
[[gnu::always_inline]] inline std::uint64_t count_keywords(const KeywordTables& tables,
                                                           std::string_view text,
                                                           std::span<std::uint64_t> counts) {
  using namespace keyword_count_detail;
  LineCount count;
  count.text = text;
  count.counts = counts;
  // Cleared at a run-time size, which takes a library call rather than a string store (see
  // block_at).
  std::memset(count.counted_in.data(), 0, tables.keywords.size() * sizeof(std::size_t));
  // The LFs that no CR stands right before, within the block or as the last byte of the one
  // before (the padding of the last block holds neither).
  std::uint64_t lone_feeds = 0;
  std::uint64_t return_before = 0;
  const auto count_block = [&](std::size_t at, const char* block, KeywordBlock found)
      __attribute__((always_inline)) {
    lone_feeds += static_cast<std::uint64_t>(
        std::popcount(found.feeds & ~((found.returns << 1) | return_before)));
    return_before = found.returns >> 63;
    const std::uint64_t marks = found.starts & positions_before(text.size(), at);
    if (marks != 0) count_marks(tables, count, at, block, marks, found.returns);
    if (found.returns != 0) {
      count.line_start = at + static_cast<std::size_t>(64 - std::countl_zero(found.returns));
    }
  };
  // The blocks whose candidates' windows lie inside the text, in place, a batch at a time.
  constexpr std::size_t kBatch = 64;
  KeywordBlock found[kBatch];
  std::size_t at = 0;
  while (text.size() - at >= kKernelBlock + kKeywordWindow) {
    const std::size_t blocks = std::min(kBatch, (text.size() - at - kKeywordWindow) / kKernelBlock);
    KeywordBlocks(text.data() + at, blocks, tables.prefix, found);
    for (std::size_t b = 0; b < blocks; ++b, at += kKernelBlock) {
      count_block(at, text.data() + at, found[b]);
    }
  }
  // The last ones from a copy padded with NUL bytes, which holds no CR and no keyword.
  char rest[kKernelBlock + kKeywordWindow];
  for (; at < text.size(); at += kKernelBlock) {
    const char* block = block_at(text, at, rest);
    KeywordBlocks(block, 1, tables.prefix, found);
    count_block(at, block, found[0]);
  }
  return lone_feeds;
}

}  // namespace orbelin::generic
