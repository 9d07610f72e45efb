// Finding which of a fixed set of keywords occur in a line, all of them in one pass.
//
// The result is always that of one plain substring test per keyword; only the speed differs.
// Each keyword belongs to one of eight buckets. Over many lines, the kernel's count (see
// kernel/kernel.h and kernel/generic/keyword_count.h) looks up the low and the high four bits of
// four consecutive bytes in small per-bucket tables, 64 positions at a time, and so marks the
// positions where some keyword of a bucket may start. Only those positions are compared with the
// keywords whose first four bytes stand there, and a keyword found once is not counted again in
// the same line.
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

class KeywordMatcher {
 public:
  static constexpr std::size_t kMaxKeywords = orbelin::kMaxKeywords;
  static constexpr std::size_t kBuckets = 8;

  // Requires: 1 to 32 keywords, none of them empty and none holding CR or LF; when `bucket_of`
  // is given, one entry below 8 for each keyword. Without it, keyword i goes into bucket i % 8.
  // The choice of buckets changes only the speed: a bucket of several keywords also lets
  // through mixtures of their first bytes, which then fail the byte comparison.
  explicit KeywordMatcher(std::span<const std::string_view> keywords,
                          std::span<const std::uint8_t> bucket_of = {});

  // Many lines at once: `text` is cut at every CR into lines, and for every line and every
  // keyword k found in it (as an exact byte substring), counts[k] grows by one, once per line.
  // Returns how many LF bytes of `text` have no CR right before them (the first byte has none).
  // Requires counts.size() == size().
  std::uint64_t count_lines(std::string_view text, std::span<std::uint64_t> counts,
                            const KernelOps& kernel = chosen_kernel()) const;

  std::size_t size() const { return tables_.keywords.size(); }

 private:
  static constexpr std::size_t kPrefix = kPrefixPlaces;  // bytes of each keyword the pass tests
  // The first kWindow bytes of each keyword are compared with the text in place of a
  // candidate, a word at a time.
  static constexpr std::size_t kWindow = kKeywordWindow;
  static constexpr std::size_t kWindowWords = KeywordWindow::kWords;

  KeywordTables tables_;
};

}  // namespace orbelin
