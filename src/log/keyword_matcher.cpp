#include "log/keyword_matcher.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

// On x86-64 the mark loop is compiled a second time for the processors the AVX2 kernel runs on,
// which have the bit instructions (BMI1, BMI2, LZCNT, POPCNT) that make it shorter: the counts
// of leading and trailing zeros and the clearing of the lowest bit each take one. kernel_ops
// hands out the AVX2 kernel only where the processor has all of them.
#if defined(__x86_64__) && !defined(ORBELIN_PORTABLE_KERNEL)
#define ORBELIN_MATCHER_AVX2 1
#endif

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

// The bytes of `text` from `at` as far as a block and its look-ahead reach: in place, or near
// the end a copy padded with NUL bytes in `rest`.
template <std::size_t N>
const char* block_at(std::string_view text, std::size_t at, char (&rest)[N]) {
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
std::uint64_t positions_before(std::size_t n, std::size_t at) {
  return n - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - at)) - 1;
}

}  // namespace

KeywordMatcher::KeywordMatcher(std::span<const std::string_view> keywords,
                               std::span<const std::uint8_t> bucket_of)
    : keywords_(keywords.begin(), keywords.end()) {
  assert(!keywords.empty() && keywords.size() <= kMaxKeywords);
  assert(bucket_of.empty() || bucket_of.size() == keywords.size());
  for (std::size_t k = 0; k < keywords_.size(); ++k) {
    const std::string& keyword = keywords_[k];
    assert(!keyword.empty());
    assert(keyword.find_first_of("\r\n") == std::string::npos);
    const KeywordSet bit = KeywordSet{1} << k;
    const std::size_t bucket = bucket_of.empty() ? k % kBuckets : bucket_of[k];
    assert(bucket < kBuckets);
    const std::uint8_t bucket_bit = static_cast<std::uint8_t>(1u << bucket);
    Window& window = windows_[k];
    const std::size_t window_size = std::min(keyword.size(), kWindow);
    char bytes[kWindow] = {};
    char mask[kWindow] = {};
    std::memcpy(bytes, keyword.data(), window_size);
    std::memset(mask, 0xFF, window_size);
    window.used = (window_size + 7) / 8;
    for (std::size_t w = 0; w < kWindowWords; ++w) {
      window.words[w] = word_at(bytes + 8 * w);
      window.masks[w] = word_at(mask + 8 * w);
    }
    // Past the end of a text the window holds NUL bytes, so a keyword holding one is checked
    // against the text itself, as is one longer than the window.
    if (keyword.size() > kWindow || keyword.find('\0') != std::string::npos) checked_whole_ |= bit;
    all_ |= bit;
    for (std::size_t i = 0; i < kPrefix; ++i) {
      if (i < keyword.size()) {
        const std::uint8_t byte = byte_at(keyword, i);
        prefix_tables_.low[i][byte & 0x0F] |= bucket_bit;
        prefix_tables_.high[i][byte >> 4] |= bucket_bit;
        byte_sets_[i][byte] |= bit;
      } else {
        for (std::uint8_t& buckets : prefix_tables_.low[i]) buckets |= bucket_bit;
        for (std::uint8_t& buckets : prefix_tables_.high[i]) buckets |= bucket_bit;
        for (KeywordSet& set : byte_sets_[i]) set |= bit;
      }
    }
  }
  fill_prefix_bytes(prefix_tables_);
}

inline bool KeywordMatcher::matches_at(std::string_view text, std::size_t at, std::size_t k) const {
  const std::string& keyword = keywords_[k];
  const std::size_t size = keyword.size();
  const std::size_t left = text.size() - at;
  const char* bytes = text.data() + at;
  if (left < sizeof(std::uint64_t)) {
    return left >= size && std::memcmp(bytes, keyword.data(), size) == 0;
  }
  // The first eight bytes at once: the window holds them, NUL after a shorter keyword.
  const Window& window = windows_[k];
  if ((word_at(bytes) & window.masks[0]) != window.words[0]) return false;
  if (size <= sizeof(std::uint64_t)) return true;
  if (left < size) return false;
  // Eight bytes at a time; the last word may overlap the one before it.
  for (std::size_t i = 8; i + 8 < size; i += 8) {
    if (word_at(bytes + i) != word_at(keyword.data() + i)) return false;
  }
  return word_at(bytes + size - 8) == word_at(keyword.data() + size - 8);
}

// Out of line, so that the compiler does not prepare the comparison on the path of every
// candidate of count_lines, where it is almost never needed.
[[gnu::noinline, gnu::cold]] bool KeywordMatcher::matches_whole(std::string_view text,
                                                                std::size_t at,
                                                                std::size_t k) const {
  return matches_at(text, at, k);
}

bool KeywordMatcher::window_matches(const char* bytes, std::size_t k) const {
  // All four words without a branch between them: the masks of words past the keyword are 0.
  const Window& window = windows_[k];
  std::uint64_t differ = 0;
  for (std::size_t w = 0; w < kWindowWords; ++w) {
    differ |= (word_at(bytes + 8 * w) & window.masks[w]) ^ window.words[w];
  }
  return differ == 0;
}

KeywordSet KeywordMatcher::confirm(std::string_view line, std::size_t at,
                                   KeywordSet candidates) const {
  KeywordSet found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    if (matches_at(line, at, k)) found |= KeywordSet{1} << k;
  }
  return found;
}

KeywordSet KeywordMatcher::prefix_candidates(std::string_view line, std::size_t at) const {
  KeywordSet candidates = all_;
  for (std::size_t i = 0; i < kPrefix && at + i < line.size(); ++i) {
    candidates &= byte_sets_[i][byte_at(line, at + i)];
  }
  return candidates;
}

KeywordSet KeywordMatcher::find_in(std::string_view line) const {
  const std::size_t n = line.size();
  KeywordSet found = 0;
  std::size_t at = 0;
  for (; at + kPrefix <= n && found != all_; ++at) {
    KeywordSet candidates = ~found;
    for (std::size_t i = 0; i < kPrefix; ++i) candidates &= byte_sets_[i][byte_at(line, at + i)];
    if (candidates != 0) found |= confirm(line, at, candidates);
  }
  // The last positions, where a prefix would run past the end: only short keywords fit there.
  for (; at < n && found != all_; ++at) {
    const KeywordSet candidates = prefix_candidates(line, at) & ~found;
    if (candidates != 0) found |= confirm(line, at, candidates);
  }
  return found;
}

void KeywordMatcher::count_marks(LineCount& count, std::size_t at, const char* block,
                                 std::uint64_t marks, std::uint64_t returns) const {
  for (; marks != 0; marks &= marks - 1) {
    const unsigned j = static_cast<unsigned>(std::countr_zero(marks));
    // A line is known by its start, just after the CR before it, plus one.
    const std::uint64_t before = returns & ((std::uint64_t{1} << j) - 1);
    const std::size_t line =
        1 + (before == 0 ? count.line_start
                         : at + static_cast<std::size_t>(64 - std::countl_zero(before)));
    // The exact sets of the prefix bytes drop the mixtures that the buckets let through.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block + j);
    const KeywordSet candidates = byte_sets_[0][bytes[0]] & byte_sets_[1][bytes[1]] &
                                  byte_sets_[2][bytes[2]] & byte_sets_[3][bytes[3]];
    for (KeywordSet left = candidates; left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      if (count.counted_in[k] == line) continue;
      if (!window_matches(block + j, k)) continue;
      if ((checked_whole_ >> k & 1) != 0 && !matches_whole(count.text, at + j, k)) continue;
      count.counts[k] += 1;
      count.counted_in[k] = line;
    }
  }
}

void KeywordMatcher::count_all(std::string_view text, std::span<std::uint64_t> counts,
                               const KernelOps& kernel) const {
  LineCount count;
  count.text = text;
  count.counts = counts;
  // Cleared at a run-time size, which takes a library call rather than a string store (see
  // block_at).
  std::memset(count.counted_in.data(), 0, size() * sizeof(std::size_t));
  const auto count_block = [&](std::size_t at, const char* block, KeywordBlock found)
      __attribute__((always_inline)) {
    const std::uint64_t marks = found.starts & positions_before(text.size(), at);
    if (marks != 0) count_marks(count, at, block, marks, found.returns);
    if (found.returns != 0) {
      count.line_start = at + static_cast<std::size_t>(64 - std::countl_zero(found.returns));
    }
  };
  // The blocks whose candidates' windows lie inside the text, in place, a batch at a time.
  constexpr std::size_t kBatch = 64;
  KeywordBlock found[kBatch];
  std::size_t at = 0;
  while (text.size() - at >= kKernelBlock + kWindow) {
    const std::size_t blocks = std::min(kBatch, (text.size() - at - kWindow) / kKernelBlock);
    kernel.keyword_blocks(text.data() + at, blocks, prefix_tables_, found);
    for (std::size_t b = 0; b < blocks; ++b, at += kKernelBlock) {
      count_block(at, text.data() + at, found[b]);
    }
  }
  // The last ones from a copy padded with NUL bytes, which holds no CR and no keyword.
  char rest[kKernelBlock + kWindow];
  for (; at < text.size(); at += kKernelBlock) {
    const char* block = block_at(text, at, rest);
    kernel.keyword_blocks(block, 1, prefix_tables_, found);
    count_block(at, block, found[0]);
  }
}

void KeywordMatcher::count_lines(std::string_view text, std::span<std::uint64_t> counts,
                                 const KernelOps& kernel) const {
  assert(counts.size() == size());
#ifdef ORBELIN_MATCHER_AVX2
  if (kernel.kernel == Kernel::kAvx2) {
    count_all_avx2(text, counts, kernel);
    return;
  }
#endif
  count_all(text, counts, kernel);
}

#ifdef ORBELIN_MATCHER_AVX2
__attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt"))) void KeywordMatcher::count_all_avx2(
    std::string_view text, std::span<std::uint64_t> counts, const KernelOps& kernel) const {
  count_all(text, counts, kernel);
}
#endif

}  // namespace orbelin
