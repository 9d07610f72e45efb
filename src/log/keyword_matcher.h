// Finding which of a fixed set of keywords occur in a line, all of them in one pass.
//
// The result is always that of one plain substring test per keyword; only the speed differs.
// Each keyword belongs to one of eight buckets. Over many lines, a first pass (a kernel, see
// kernel/kernel.h) looks up the low and the high four bits of four consecutive bytes in small
// per-bucket tables, 64 positions at a time, and so marks the positions where some keyword of a
// bucket may start. Only those positions are compared with the keywords whose first four bytes
// stand there, and a keyword found once is not counted again in the same line. A single line is
// searched with exact per-byte tables of the same four places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kernel.h"

namespace orbelin {

// Keywords by their index: bit i stands for keyword i.
using KeywordSet = std::uint32_t;

class KeywordMatcher {
 public:
  static constexpr std::size_t kMaxKeywords = 32;
  static constexpr std::size_t kBuckets = 8;

  // Requires: 1 to 32 keywords, none of them empty and none holding CR or LF; when `bucket_of`
  // is given, one entry below 8 for each keyword. Without it, keyword i goes into bucket i % 8.
  // The choice of buckets changes only the speed: a bucket of several keywords also lets
  // through mixtures of their first bytes, which then fail the byte comparison.
  explicit KeywordMatcher(std::span<const std::string_view> keywords,
                          std::span<const std::uint8_t> bucket_of = {});

  // The set of keywords that occur anywhere in the line.
  KeywordSet find_in(std::string_view line) const;

  // Many lines at once: `text` is cut at every CR into lines, and for every line and every
  // keyword k found in it, counts[k] grows by one, once per line, exactly as find_in on each
  // line would tell. Requires counts.size() == size().
  void count_lines(std::string_view text, std::span<std::uint64_t> counts,
                   const KernelOps& kernel = chosen_kernel()) const;

  std::size_t size() const { return keywords_.size(); }

 private:
  static constexpr std::size_t kPrefix = kPrefixPlaces;  // bytes of each keyword the pass tests
  // The first kWindow bytes of each keyword are compared with the text in place of a
  // candidate, a word at a time.
  static constexpr std::size_t kWindow = 32;
  static constexpr std::size_t kWindowWords = kWindow / 8;

  KeywordSet confirm(std::string_view line, std::size_t at, KeywordSet candidates) const;
  // The keywords whose prefix (as far as the line goes) starts at `at`.
  KeywordSet prefix_candidates(std::string_view line, std::size_t at) const;
  // Whether keyword k stands in `text` at `at`.
  bool matches_at(std::string_view text, std::size_t at, std::size_t k) const;
  // The same, out of line: count_lines' check of a keyword its window does not prove.
  bool matches_whole(std::string_view text, std::size_t at, std::size_t k) const;
  // Whether the window of keyword k equals the bytes at `bytes` (kWindow of them readable).
  [[gnu::always_inline]] inline bool window_matches(const char* bytes, std::size_t k) const;

  // The state of a count over many lines: where the line open at the block being looked at
  // starts (just after its CR), and for each keyword the start of the line it was last counted
  // in, plus one; 0 before the first.
  struct LineCount {
    std::string_view text;
    std::span<std::uint64_t> counts;
    std::size_t line_start = 0;
    std::array<std::size_t, kMaxKeywords> counted_in;  // the first size() entries are used
  };
  // count_lines' work, compiled into it and into the copy below.
  [[gnu::always_inline]] inline void count_all(std::string_view text,
                                               std::span<std::uint64_t> counts,
                                               const KernelOps& kernel) const;
  // The same compiled for x86-64 processors with AVX2, BMI1, BMI2, LZCNT and POPCNT (for the mark
  // loop's bit operations and window comparison); defined on x86-64 builds with the AVX2 kernel.
  void count_all_avx2(std::string_view text, std::span<std::uint64_t> counts,
                      const KernelOps& kernel) const;

  // Counts the keywords at each marked position of a block: bit j of `marks` and of `returns`
  // (the CRs) stands for position at + j. `block` holds the bytes from `at`, kWindow more than
  // the block.
  [[gnu::always_inline]] inline void count_marks(LineCount& count, std::size_t at,
                                                 const char* block, std::uint64_t marks,
                                                 std::uint64_t returns) const;

  std::vector<std::string> keywords_;
  KeywordSet all_ = 0;
  PrefixTables prefix_tables_{};
  // For byte i of a keyword's prefix: the keywords that hold the given byte there (or are
  // shorter than i + 1 bytes).
  std::array<std::array<KeywordSet, 256>, kPrefix> byte_sets_{};
  // The first kWindow bytes of each keyword, NUL after a short one, with a mask of the bytes it
  // holds, word by word, and the number of words that hold any.
  struct Window {
    std::array<std::uint64_t, kWindowWords> words{};
    std::array<std::uint64_t, kWindowWords> masks{};
    std::size_t used = 0;
  };
  std::array<Window, kMaxKeywords> windows_{};
  // The keywords that a window does not prove: longer than it, or holding NUL.
  KeywordSet checked_whole_ = 0;
};

}  // namespace orbelin
