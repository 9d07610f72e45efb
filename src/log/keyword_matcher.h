// Finding which of a fixed set of keywords occur in a line, all of them in one pass.
//
// The result is always that of one plain substring test per keyword; only the speed differs.
// Each keyword belongs to one of eight buckets. A first pass, 32 positions at a time with AVX2
// where the processor has it, looks up the low and the high four bits of four consecutive
// bytes in small per-bucket tables, and so marks the positions where some keyword of a bucket
// may start. Only those positions are compared with the keywords whose first four bytes stand
// there (over many lines, 32 bytes in one step), and a keyword found once is not looked for
// again in the same line. Without AVX2 a portable loop does the same with exact per-byte tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// Keywords by their index: bit i stands for keyword i.
using KeywordSet = std::uint32_t;

struct Avx2Tables;

class KeywordMatcher {
 public:
  static constexpr std::size_t kMaxKeywords = 32;
  static constexpr std::size_t kBuckets = 8;
  static constexpr std::size_t kPrefix = 4;  // bytes of each keyword the first pass looks at

  // Requires: 1 to 32 keywords, none of them empty; when `bucket_of` is given, one entry below
  // 8 for each keyword. Without it, keyword i goes into bucket i % 8. The choice of buckets
  // changes only the speed: a bucket of several keywords also lets through mixtures of their
  // first bytes, which then fail the byte comparison.
  explicit KeywordMatcher(std::span<const std::string_view> keywords,
                          std::span<const std::uint8_t> bucket_of = {});

  // The set of keywords that occur anywhere in the line.
  KeywordSet find_in(std::string_view line) const;

  // The same, without the AVX2 pass, on any processor.
  KeywordSet find_in_portably(std::string_view line) const;

  // Many lines at once: `text` is cut at every CR into lines (none of the keywords may hold a
  // CR), and for every line and every keyword k found in it, counts[k] grows by 1.0f, once per
  // line, exactly as find_in on each line would tell. Requires counts.size() == size().
  void count_lines(std::string_view text, std::span<float> counts) const;

  // The same, without the AVX2 pass.
  void count_lines_portably(std::string_view text, std::span<float> counts) const;

  std::size_t size() const { return keywords_.size(); }

 private:
  static constexpr std::size_t kBlock = 32;       // positions the AVX2 pass marks at a time
  static constexpr std::size_t kCountBlock = 64;  // positions count_lines looks at a time

  // The state of one line's search: the keywords found so far and the buckets that still hold
  // keywords not found.
  struct Search {
    std::string_view line;
    KeywordSet found;
    std::uint8_t buckets;
  };

  KeywordSet confirm(std::string_view line, std::size_t at, KeywordSet candidates) const;
  std::uint8_t buckets_left(KeywordSet found) const;
  // The keywords whose prefix (as far as the line goes) starts at `at`.
  KeywordSet prefix_candidates(std::string_view line, std::size_t at) const;
  // Confirms the keywords not yet found at each marked position of a block: bit j of `marks`
  // stands for position at + j.
  void confirm_marks(Search& search, std::size_t at, std::uint32_t marks) const;
  Avx2Tables avx2_tables() const;
  KeywordSet find_with_avx2(std::string_view line) const;
  void count_lines_with_avx2(std::string_view text, std::span<float> counts) const;
  // Whether keyword k stands in `text` at `at`.
  bool matches_at(std::string_view text, std::size_t at, std::size_t k) const;
  // The same, out of line: count_lines' check of a keyword its window does not prove.
  bool matches_whole(std::string_view text, std::size_t at, std::size_t k) const;

  // The state of a count over many lines: the number of CRs before the block being looked at,
  // and for each keyword the line (by its number of CRs before it) it was last counted in, plus
  // one; 0 before the first.
  struct LineCount {
    std::string_view text;
    std::span<float> counts;
    std::size_t line = 0;
    std::array<std::size_t, kMaxKeywords> counted_in{};
  };
  // Counts the keywords at each marked position of a block: bit j of `marks` and of `returns`
  // (the CRs) stands for position at + j. `block` holds the bytes from `at`, kWindow more than
  // the block.
  void count_marks(LineCount& count, std::size_t at, const char* block, std::uint64_t marks,
                   std::uint64_t returns) const;

  std::vector<std::string> keywords_;
  KeywordSet all_ = 0;
  std::array<KeywordSet, kBuckets> bucket_members_{};
  // For byte i of a keyword's prefix: the buckets whose keywords may hold a byte with the given
  // low (or high) four bits there. A keyword shorter than the prefix allows any byte beyond it.
  alignas(16) std::array<std::array<std::uint8_t, 16>, kPrefix> low_bits_{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, kPrefix> high_bits_{};
  // For byte i of a keyword's prefix: the keywords that hold the given byte there (or are
  // shorter than i + 1 bytes).
  std::array<std::array<KeywordSet, 256>, kPrefix> byte_sets_{};
  // The first kWindow bytes of each keyword, NUL after a short one, and the mask of the bytes
  // it holds: count_lines compares a candidate with the text in one step, matches_at its first
  // eight bytes.
  static constexpr std::size_t kWindow = 32;
  struct Window {
    alignas(32) char bytes[kWindow] = {};
    std::uint32_t mask = 0;
  };
  std::array<Window, kMaxKeywords> windows_{};
  // The keywords that a window does not prove: longer than it, or holding NUL.
  KeywordSet checked_whole_ = 0;
};

// The matcher for the texts of kEventKeywords (log/event_counter.h), bit i for entry i; built
// on first use.
const KeywordMatcher& event_keyword_matcher();

}  // namespace orbelin
