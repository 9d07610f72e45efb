/*
 * Turns a list of keywords into the tables a kernel searches with, and passes them to that kernel
 * for each text to count. All preparation happens in the constructor; counting only reads the
 * tables, so one matcher serves many texts. Keyword k is bit k of the keyword sets and entry k of
 * the counts, while the prefix tables know only its bucket.
 */
#include "log/keyword_matcher.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace orbelin {
namespace {

std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

KeywordMatcher::KeywordMatcher(std::span<const std::string_view> keywords,
                               std::span<const std::uint8_t> bucket_of)
    : tables_{.keywords = {keywords.begin(), keywords.end()}} {
  assert(!keywords.empty() && keywords.size() <= kMaxKeywords);
  assert(bucket_of.empty() || bucket_of.size() == keywords.size());
  for (std::size_t k = 0; k < size(); ++k) {
    const std::string& keyword = tables_.keywords[k];
    assert(!keyword.empty());
    assert(keyword.find_first_of("\r\n") == std::string::npos);
    const KeywordSet bit = KeywordSet{1} << k;
    const std::size_t bucket = bucket_of.empty() ? k % kBuckets : bucket_of[k];
    assert(bucket < kBuckets);
    const std::uint8_t bucket_bit = static_cast<std::uint8_t>(1u << bucket);
    KeywordWindow& window = tables_.windows[k];
    const std::size_t window_size = std::min(keyword.size(), kWindow);
    char bytes[kWindow] = {};
    char mask[kWindow] = {};
    std::memcpy(bytes, keyword.data(), window_size);
    // A mask byte left at 0 takes its text byte out of the comparison: for "300" only the first
    // three bytes matter.
    std::memset(mask, 0xFF, window_size);
    for (std::size_t w = 0; w < kWindowWords; ++w) {
      window.words[w] = word_at(bytes + 8 * w);
      window.masks[w] = word_at(mask + 8 * w);
    }
    // Past the end of a text the window holds NUL bytes, so a keyword holding one is checked
    // against the text itself, as is one longer than the window.
    if (keyword.size() > kWindow || keyword.find('\0') != std::string::npos)
      tables_.checked_whole |= bit;
    for (std::size_t i = 0; i < kPrefix; ++i) {
      if (i < keyword.size()) {
        const std::uint8_t byte = byte_at(keyword, i);
        // With "2400" and "9600" in one bucket, "2600" passes these two tables as well. The sets
        // per byte below keep the keywords apart: neither has both '2' first and '6' second.
        tables_.prefix.low[i][byte & 0x0F] |= bucket_bit;
        tables_.prefix.high[i][byte >> 4] |= bucket_bit;
        tables_.byte_sets[i][byte] |= bit;
      } else {
        // A keyword shorter than the prefix accepts any byte in the places it lacks, as "300" does
        // in the fourth; otherwise its starts would never be marked.
        for (std::uint8_t& buckets : tables_.prefix.low[i]) buckets |= bucket_bit;
        for (std::uint8_t& buckets : tables_.prefix.high[i]) buckets |= bucket_bit;
        for (KeywordSet& set : tables_.byte_sets[i]) set |= bit;
      }
    }
  }
  fill_prefix_bytes(tables_.prefix);
}

std::uint64_t KeywordMatcher::count_lines(std::string_view text, std::span<std::uint64_t> counts,
                                          const KernelOps& kernel) const {
  assert(counts.size() == size());
  return kernel.count_keywords(tables_, text, counts);
}

}  // namespace orbelin
