/*
 * Builds lookup tables for a fixed set of keywords and searches text with them. The constructor
 * fills one table structure, which both search paths then only read: find_in walks a single line
 * itself, while count_lines hands the tables to a kernel. In find_in the per-byte sets first
 * narrow the keywords possible at a position, and confirm then compares the survivors in full, so
 * a table bit marks a candidate, not a match.
 */
#include "log/keyword_matcher.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace orbelin {
namespace {

// The cast keeps a byte of 0x80 or above from becoming a negative value, and so a wild table
// index, where char is signed.
std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

// Copies because a text position need not be aligned for a 64-bit load.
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
    std::memset(mask, 0xFF, window_size);
    // Rounds up to whole words: 5 bytes use one, 9 use two.
    window.used = (window_size + 7) / 8;
    for (std::size_t w = 0; w < kWindowWords; ++w) {
      window.words[w] = word_at(bytes + 8 * w);
      window.masks[w] = word_at(mask + 8 * w);
    }
    // Past the end of a text the window holds NUL bytes, so a keyword holding one is checked
    // against the text itself, as is one longer than the window.
    if (keyword.size() > kWindow || keyword.find('\0') != std::string::npos)
      tables_.checked_whole |= bit;
    all_ |= bit;
    for (std::size_t i = 0; i < kPrefix; ++i) {
      if (i < keyword.size()) {
        const std::uint8_t byte = byte_at(keyword, i);
        // Each byte is split into its halves: 'E' (0x45) marks low[i][5] and high[i][4].
        tables_.prefix.low[i][byte & 0x0F] |= bucket_bit;
        tables_.prefix.high[i][byte >> 4] |= bucket_bit;
        tables_.byte_sets[i][byte] |= bit;
      } else {
        // Places past a short keyword's end accept every byte; otherwise "ab" would be lost
        // whenever places 2 and 3 are intersected.
        for (std::uint8_t& buckets : tables_.prefix.low[i]) buckets |= bucket_bit;
        for (std::uint8_t& buckets : tables_.prefix.high[i]) buckets |= bucket_bit;
        for (KeywordSet& set : tables_.byte_sets[i]) set |= bit;
      }
    }
  }
  fill_prefix_bytes(tables_.prefix);
}

inline bool KeywordMatcher::matches_at(std::string_view text, std::size_t at, std::size_t k) const {
  const std::string& keyword = tables_.keywords[k];
  const std::size_t size = keyword.size();
  const std::size_t left = text.size() - at;
  const char* bytes = text.data() + at;
  // Fewer than eight bytes remain, so a word load would run past the text.
  if (left < sizeof(std::uint64_t)) {
    return left >= size && std::memcmp(bytes, keyword.data(), size) == 0;
  }
  // The first eight bytes at once: the window holds them, NUL after a shorter keyword.
  const KeywordWindow& window = tables_.windows[k];
  if ((word_at(bytes) & window.masks[0]) != window.words[0]) return false;
  if (size <= sizeof(std::uint64_t)) return true;
  if (left < size) return false;
  // Eight bytes at a time; the last word may overlap the one before it.
  for (std::size_t i = 8; i + 8 < size; i += 8) {
    if (word_at(bytes + i) != word_at(keyword.data() + i)) return false;
  }
  // For size 20 the loop compares bytes 8 to 15 and this compares 12 to 19; for size 16 the loop
  // does nothing and this covers 8 to 15.
  return word_at(bytes + size - 8) == word_at(keyword.data() + size - 8);
}

KeywordSet KeywordMatcher::confirm(std::string_view line, std::size_t at,
                                   KeywordSet candidates) const {
  KeywordSet found = 0;
  // Each round clears the lowest set bit: 1100 gives k = 2, then 1000 gives k = 3.
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    if (matches_at(line, at, k)) found |= KeywordSet{1} << k;
  }
  return found;
}

// Places beyond the line's end rule nothing out, so keywords too long to fit may remain;
// matches_at rejects them by length.
KeywordSet KeywordMatcher::prefix_candidates(std::string_view line, std::size_t at) const {
  KeywordSet candidates = all_;
  for (std::size_t i = 0; i < kPrefix && at + i < line.size(); ++i) {
    candidates &= tables_.byte_sets[i][byte_at(line, at + i)];
  }
  return candidates;
}

KeywordSet KeywordMatcher::find_in(std::string_view line) const {
  const std::size_t n = line.size();
  KeywordSet found = 0;
  std::size_t at = 0;
  // Written as a sum because n - kPrefix would wrap around for a line shorter than the prefix.
  for (; at + kPrefix <= n && found != all_; ++at) {
    // Also sets bits above the last keyword; the byte sets never hold those, so the intersection
    // clears them.
    KeywordSet candidates = ~found;
    for (std::size_t i = 0; i < kPrefix; ++i)
      candidates &= tables_.byte_sets[i][byte_at(line, at + i)];
    if (candidates != 0) found |= confirm(line, at, candidates);
  }
  // The last positions, where a prefix would run past the end: only short keywords fit there.
  for (; at < n && found != all_; ++at) {
    const KeywordSet candidates = prefix_candidates(line, at) & ~found;
    if (candidates != 0) found |= confirm(line, at, candidates);
  }
  return found;
}

void KeywordMatcher::count_lines(std::string_view text, std::span<std::uint64_t> counts,
                                 const KernelOps& kernel) const {
  assert(counts.size() == size());
  kernel.count_keywords(tables_, text, counts);
}

}  // namespace orbelin
