#include "log/keyword_matcher.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "log/event_counter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORBELIN_HAVE_AVX2_PASS 1
// The instructions the AVX2 pass may use.
#define ORBELIN_AVX2_PASS __attribute__((target("avx2,popcnt,bmi,bmi2")))
#endif

namespace orbelin {
namespace {

std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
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
    const KeywordSet bit = KeywordSet{1} << k;
    const std::size_t bucket = bucket_of.empty() ? k % kBuckets : bucket_of[k];
    assert(bucket < kBuckets);
    const std::uint8_t bucket_bit = static_cast<std::uint8_t>(1u << bucket);
    assert(keyword.find('\r') == std::string::npos);
    Window& window = windows_[k];
    const std::size_t window_size = std::min(keyword.size(), kWindow);
    std::memcpy(window.bytes, keyword.data(), window_size);
    window.mask = window_size == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << window_size) - 1;
    // Past the end of a text the window holds NUL bytes, so a keyword holding one is checked
    // against the text itself, as is one longer than the window.
    if (keyword.size() > kWindow || keyword.find('\0') != std::string::npos) checked_whole_ |= bit;
    all_ |= bit;
    bucket_members_[bucket] |= bit;
    for (std::size_t i = 0; i < kPrefix; ++i) {
      if (i < keyword.size()) {
        const std::uint8_t byte = byte_at(keyword, i);
        low_bits_[i][byte & 0x0F] |= bucket_bit;
        high_bits_[i][byte >> 4] |= bucket_bit;
        byte_sets_[i][byte] |= bit;
      } else {
        for (std::uint8_t& buckets : low_bits_[i]) buckets |= bucket_bit;
        for (std::uint8_t& buckets : high_bits_[i]) buckets |= bucket_bit;
        for (KeywordSet& set : byte_sets_[i]) set |= bit;
      }
    }
  }
}

namespace {

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

inline bool KeywordMatcher::matches_at(std::string_view text, std::size_t at, std::size_t k) const {
  const std::string& keyword = keywords_[k];
  const std::size_t size = keyword.size();
  const std::size_t left = text.size() - at;
  const char* bytes = text.data() + at;
  if (left < sizeof(std::uint64_t)) {
    return left >= size && std::memcmp(bytes, keyword.data(), size) == 0;
  }
  // The first eight bytes at once: the window holds them, NUL after a shorter keyword.
  const std::uint64_t head_mask =
      size >= sizeof(std::uint64_t) ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * size) - 1;
  if ((word_at(bytes) & head_mask) != word_at(windows_[k].bytes)) return false;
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

KeywordSet KeywordMatcher::confirm(std::string_view line, std::size_t at,
                                   KeywordSet candidates) const {
  KeywordSet found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    if (matches_at(line, at, k)) found |= KeywordSet{1} << k;
  }
  return found;
}

std::uint8_t KeywordMatcher::buckets_left(KeywordSet found) const {
  std::uint8_t buckets = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    if ((bucket_members_[b] & ~found) != 0) buckets |= static_cast<std::uint8_t>(1u << b);
  }
  return buckets;
}

KeywordSet KeywordMatcher::prefix_candidates(std::string_view line, std::size_t at) const {
  if (line.size() - at >= kPrefix) {
    KeywordSet candidates = byte_sets_[0][byte_at(line, at)];
    for (std::size_t i = 1; i < kPrefix; ++i) candidates &= byte_sets_[i][byte_at(line, at + i)];
    return candidates;
  }
  KeywordSet candidates = all_;
  for (std::size_t i = 0; i < kPrefix && at + i < line.size(); ++i) {
    candidates &= byte_sets_[i][byte_at(line, at + i)];
  }
  return candidates;
}

void KeywordMatcher::confirm_marks(Search& search, std::size_t at, std::uint32_t marks) const {
  for (; marks != 0; marks &= marks - 1) {
    const std::size_t position = at + std::countr_zero(marks);
    const KeywordSet candidates = prefix_candidates(search.line, position) & ~search.found;
    if (candidates == 0) continue;
    const KeywordSet hits = confirm(search.line, position, candidates);
    if (hits != 0) {
      search.found |= hits;
      search.buckets = buckets_left(search.found);
      if (search.buckets == 0) return;
    }
  }
}

KeywordSet KeywordMatcher::find_in_portably(std::string_view line) const {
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

void KeywordMatcher::count_lines_portably(std::string_view text, std::span<float> counts) const {
  assert(counts.size() == size());
  for (;;) {
    const std::size_t end = text.find('\r');
    for (KeywordSet found = find_in_portably(text.substr(0, end)); found != 0; found &= found - 1) {
      counts[std::countr_zero(found)] += 1.0f;
    }
    if (end == text.npos) return;
    text.remove_prefix(end + 1);
  }
}

#ifdef ORBELIN_HAVE_AVX2_PASS

// The first pass's tables, one copy in each 128-bit lane.
struct Avx2Tables {
  __m256i low[KeywordMatcher::kPrefix];
  __m256i high[KeywordMatcher::kPrefix];
};

namespace {

// Every instruction set the pass is compiled for: a virtual machine may report AVX2 and hide
// the others.
bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                          __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has;
}

// The positions of a bucket block that have a bucket, as bits.
ORBELIN_AVX2_PASS __attribute__((always_inline)) inline std::uint32_t marked_positions(
    __m256i buckets) {
  return ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256())));
}

// For each of the 32 bytes of `bytes` and each byte i of the prefix: the buckets that allow
// that byte at place i of a keyword, one vector for each i. The nibbles are split once for all
// four places.
struct PrefixBuckets {
  __m256i at[KeywordMatcher::kPrefix];
};

ORBELIN_AVX2_PASS __attribute__((always_inline)) inline PrefixBuckets prefix_buckets(
    __m256i bytes, const Avx2Tables& tables) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(bytes, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
  PrefixBuckets buckets;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < KeywordMatcher::kPrefix; ++i) {
    buckets.at[i] = _mm256_and_si256(_mm256_shuffle_epi8(tables.low[i], low),
                                     _mm256_shuffle_epi8(tables.high[i], high));
  }
  return buckets;
}

// The 32 bytes that start N bytes into `current`, the rest taken from `next`.
template <int N>
ORBELIN_AVX2_PASS __attribute__((always_inline)) inline __m256i shifted_by(__m256i current,
                                                                           __m256i next) {
  const __m256i middle = _mm256_permute2x128_si256(current, next, 0x21);
  return _mm256_alignr_epi8(middle, current, N);
}

// The buckets that may start at each of 32 positions, from the prefix buckets of those 32
// bytes and of the 32 after them.
ORBELIN_AVX2_PASS __attribute__((always_inline)) inline __m256i start_buckets(
    const PrefixBuckets& current, const PrefixBuckets& next) {
  static_assert(KeywordMatcher::kPrefix == 4);
  __m256i starts = current.at[0];
  starts = _mm256_and_si256(starts, shifted_by<1>(current.at[1], next.at[1]));
  starts = _mm256_and_si256(starts, shifted_by<2>(current.at[2], next.at[2]));
  return _mm256_and_si256(starts, shifted_by<3>(current.at[3], next.at[3]));
}

ORBELIN_AVX2_PASS __attribute__((always_inline)) inline __m256i load_32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The CRs among 32 bytes, as bits.
ORBELIN_AVX2_PASS __attribute__((always_inline)) inline std::uint32_t returns_in(__m256i bytes) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'))));
}

// The bytes of `text` from `at` as far as a block and its look-ahead reach: in place, or near
// the end a copy padded with NUL bytes in `rest`.
template <std::size_t N>
const char* block_at(std::string_view text, std::size_t at, char (&rest)[N]) {
  if (text.size() - at >= N) return text.data() + at;
  std::memset(rest, 0, N);
  std::memcpy(rest, text.data() + at, text.size() - at);
  return rest;
}

// The positions of a block of up to 64 from `at` that lie inside a text of `n` bytes.
std::uint64_t positions_before(std::size_t n, std::size_t at) {
  return n - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - at)) - 1;
}

}  // namespace

ORBELIN_AVX2_PASS inline void KeywordMatcher::count_marks(LineCount& count, std::size_t at,
                                                          const char* block, std::uint64_t marks,
                                                          std::uint64_t returns) const {
  for (; marks != 0; marks &= marks - 1) {
    const unsigned j = static_cast<unsigned>(std::countr_zero(marks));
    const std::size_t line = count.line + std::popcount(_bzhi_u64(returns, j)) + 1;
    // The exact sets of the prefix bytes drop the mixtures that the buckets let through.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block + j);
    const KeywordSet candidates = byte_sets_[0][bytes[0]] & byte_sets_[1][bytes[1]] &
                                  byte_sets_[2][bytes[2]] & byte_sets_[3][bytes[3]];
    if (candidates == 0) continue;
    // One comparison of 32 bytes tells every candidate that is not longer.
    const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + j));
    for (KeywordSet left = candidates; left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      if (count.counted_in[k] == line) continue;
      const auto equal = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
          window, _mm256_load_si256(reinterpret_cast<const __m256i*>(windows_[k].bytes)))));
      if ((equal & windows_[k].mask) != windows_[k].mask) continue;
      if ((checked_whole_ >> k & 1) != 0 && !matches_whole(count.text, at + j, k)) continue;
      count.counts[k] += 1.0f;
      count.counted_in[k] = line;
    }
  }
}

ORBELIN_AVX2_PASS Avx2Tables KeywordMatcher::avx2_tables() const {
  Avx2Tables tables;
  for (std::size_t i = 0; i < kPrefix; ++i) {
    tables.low[i] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(low_bits_[i].data())));
    tables.high[i] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(high_bits_[i].data())));
  }
  return tables;
}

ORBELIN_AVX2_PASS KeywordSet KeywordMatcher::find_with_avx2(std::string_view line) const {
  const Avx2Tables tables = avx2_tables();
  Search search{line, 0, buckets_left(0)};
  // Bytes from a block's start: the block and the 32 after it, whose prefix buckets finish the
  // block's marks.
  char rest[2 * kBlock];
  PrefixBuckets next = prefix_buckets(load_32(block_at(line, 0, rest)), tables);
  for (std::size_t at = 0; at < line.size() && search.buckets != 0; at += kBlock) {
    const PrefixBuckets current = next;
    next = prefix_buckets(load_32(block_at(line, at, rest) + kBlock), tables);
    const __m256i starts = _mm256_and_si256(start_buckets(current, next),
                                            _mm256_set1_epi8(static_cast<char>(search.buckets)));
    const std::uint32_t marks =
        marked_positions(starts) & static_cast<std::uint32_t>(positions_before(line.size(), at));
    if (marks != 0) confirm_marks(search, at, marks);
  }
  return search.found;
}

ORBELIN_AVX2_PASS void KeywordMatcher::count_lines_with_avx2(std::string_view text,
                                                             std::span<float> counts) const {
  assert(counts.size() == size());
  const Avx2Tables tables = avx2_tables();
  LineCount count{text, counts};
  // Bytes from a block's start: the block, the 32 after it whose prefix buckets finish the
  // block's marks, and the rest of the last candidate's window.
  char rest[kCountBlock + kWindow];
  PrefixBuckets next = prefix_buckets(load_32(block_at(text, 0, rest)), tables);
  for (std::size_t at = 0; at < text.size(); at += kCountBlock) {
    const char* block = block_at(text, at, rest);
    const __m256i first_bytes = load_32(block);
    const __m256i second_bytes = load_32(block + 32);
    const PrefixBuckets second_prefixes = prefix_buckets(second_bytes, tables);
    const __m256i first = start_buckets(next, second_prefixes);
    next = prefix_buckets(load_32(block + 64), tables);
    const __m256i second = start_buckets(second_prefixes, next);
    const std::uint64_t marks =
        (marked_positions(first) | std::uint64_t{marked_positions(second)} << 32) &
        positions_before(text.size(), at);
    const std::uint64_t returns =
        (returns_in(first_bytes) | std::uint64_t{returns_in(second_bytes)} << 32);
    if (marks != 0) count_marks(count, at, block, marks, returns);
    count.line += std::popcount(returns);
  }
}

KeywordSet KeywordMatcher::find_in(std::string_view line) const {
  return has_avx2() ? find_with_avx2(line) : find_in_portably(line);
}

void KeywordMatcher::count_lines(std::string_view text, std::span<float> counts) const {
  if (has_avx2()) {
    count_lines_with_avx2(text, counts);
  } else {
    count_lines_portably(text, counts);
  }
}

#else

KeywordSet KeywordMatcher::find_with_avx2(std::string_view line) const {
  return find_in_portably(line);
}

void KeywordMatcher::count_lines_with_avx2(std::string_view text, std::span<float> counts) const {
  count_lines_portably(text, counts);
}

KeywordSet KeywordMatcher::find_in(std::string_view line) const { return find_in_portably(line); }

void KeywordMatcher::count_lines(std::string_view text, std::span<float> counts) const {
  count_lines_portably(text, counts);
}

#endif

const KeywordMatcher& event_keyword_matcher() {
  // A bucket lets through any mixture of its keywords' leading bytes, so the buckets are chosen
  // so that such mixtures seldom occur in a log: the speeds, whose digits fill every log (times,
  // dates, sizes), in buckets of their own or shared only with a speed of other digits, and the
  // words grouped so that mixtures of their starts are neither common words ("Conn", "adde") nor
  // digits. (Found by counting the marks on generated logs, bench/generate_log.)
  static constexpr std::array<std::uint8_t, 19> kBucketOf = {
      5,  // CALLER #
      5,  // ANSI Color Graphics Selected!
      3,  // NEW USER ADDED
      6,  // Incorrect password
      6,  // Executed Door
      6,  // Non-Public msg
      7,  // Public msg
      6,  // Message deleted
      6,  // Downloaded
      7,  // Uploaded
      4,  // added to BBS listing
      4,  // Comment left for Sysop
      4,  // Requested CHAT
      0,  // 300
      1,  // 1200
      2,  // 2400
      2,  // 9600
      7,  // baud.
      3,  // DROPPED TO DOS
  };
  static const KeywordMatcher matcher = [] {
    std::array<std::string_view, kEventKeywords.size()> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) texts[k] = kEventKeywords[k].text;
    return KeywordMatcher(texts, kBucketOf);
  }();
  return matcher;
}

}  // namespace orbelin
