#include "log/keyword_matcher.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "log/event_counter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORBELIN_HAVE_AVX2_PASS 1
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

KeywordSet KeywordMatcher::confirm(std::string_view line, std::size_t at,
                                   KeywordSet candidates) const {
  KeywordSet found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    const std::string& keyword = keywords_[k];
    if (line.size() - at >= keyword.size() &&
        std::memcmp(line.data() + at, keyword.data(), keyword.size()) == 0) {
      found |= KeywordSet{1} << k;
    }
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

#ifdef ORBELIN_HAVE_AVX2_PASS

namespace {

struct Avx2Tables {
  __m256i low[3];
  __m256i high[3];
};

// Marks, as bits, the 32 positions from `p` at which a keyword of `buckets` may start. Reads
// p[0] to p[33].
__attribute__((target("avx2"), always_inline)) inline std::uint32_t mark_block(
    const char* p, const Avx2Tables& tables, std::uint8_t buckets) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i marks = _mm256_set1_epi8(static_cast<char>(buckets));
  for (int i = 0; i < 3; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i low = _mm256_and_si256(bytes, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
    marks = _mm256_and_si256(marks, _mm256_shuffle_epi8(tables.low[i], low));
    marks = _mm256_and_si256(marks, _mm256_shuffle_epi8(tables.high[i], high));
  }
  return ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(marks, _mm256_setzero_si256())));
}

}  // namespace

__attribute__((target("avx2"))) KeywordSet KeywordMatcher::find_with_avx2(
    std::string_view line) const {
  static_assert(kPrefix == 3, "the AVX2 pass looks at three bytes");
  Avx2Tables tables;
  for (std::size_t i = 0; i < kPrefix; ++i) {
    tables.low[i] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(low_bits_[i].data())));
    tables.high[i] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(high_bits_[i].data())));
  }

  Search search{line, 0, buckets_left(0)};
  const std::size_t n = line.size();
  std::size_t at = 0;
  for (; at + kBlock + kPrefix - 1 <= n && search.buckets != 0; at += kBlock) {
    const std::uint32_t marks = mark_block(line.data() + at, tables, search.buckets);
    if (marks != 0) confirm_marks(search, at, marks);
  }
  if (at < n && search.buckets != 0) {
    // The rest is shorter than a block and its look-ahead: mark a copy of it.
    char rest[kBlock + kPrefix - 1] = {};
    std::memcpy(rest, line.data() + at, n - at);
    std::uint32_t marks = mark_block(rest, tables, search.buckets);
    if (n - at < kBlock) marks &= (std::uint32_t{1} << (n - at)) - 1;
    if (marks != 0) confirm_marks(search, at, marks);
  }
  return search.found;
}

KeywordSet KeywordMatcher::find_in(std::string_view line) const {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 ? find_with_avx2(line) : find_in_portably(line);
}

#else

KeywordSet KeywordMatcher::find_with_avx2(std::string_view line) const {
  return find_in_portably(line);
}

KeywordSet KeywordMatcher::find_in(std::string_view line) const { return find_in_portably(line); }

#endif

const KeywordMatcher& event_keyword_matcher() {
  // The speeds, whose digits fill every log (times, dates, sizes), get a bucket each, so that
  // only their exact first three bytes pass the first pass. The words share four buckets,
  // grouped by the case of their first bytes so that mixtures seldom look like text.
  static constexpr std::array<std::uint8_t, 19> kBucketOf = {
      4,  // CALLER #
      4,  // ANSI Color Graphics Selected!
      4,  // NEW USER ADDED
      5,  // Incorrect password
      6,  // Executed Door
      5,  // Non-Public msg
      6,  // Public msg
      6,  // Message deleted
      5,  // Downloaded
      6,  // Uploaded
      7,  // added to BBS listing
      5,  // Comment left for Sysop
      6,  // Requested CHAT
      0,  // 300
      1,  // 1200
      2,  // 2400
      3,  // 9600
      7,  // baud.
      4,  // DROPPED TO DOS
  };
  static const KeywordMatcher matcher = [] {
    std::array<std::string_view, kEventKeywords.size()> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) texts[k] = kEventKeywords[k].text;
    return KeywordMatcher(texts, kBucketOf);
  }();
  return matcher;
}

}  // namespace orbelin
