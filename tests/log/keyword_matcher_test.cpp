#include "log/keyword_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "log/event_counter.h"
#include "support/event_keywords.h"

namespace orbelin {
namespace {

// The plain rule: one substring test for each keyword.
KeywordSet plain_find(std::span<const std::string_view> keywords, std::string_view line) {
  KeywordSet found = 0;
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    if (line.find(keywords[k]) != std::string_view::npos) found |= KeywordSet{1} << k;
  }
  return found;
}

std::vector<std::string_view> event_texts() {
  std::vector<std::string_view> texts;
  for (const EventKeyword& keyword : kEventKeywords) texts.push_back(keyword.text);
  return texts;
}

// The keywords that the matcher's count over lines finds in one line without a CR.
KeywordSet found_in(const KeywordMatcher& matcher, std::string_view line, const KernelOps& kernel) {
  std::vector<std::uint64_t> counts(matcher.size(), 0);
  matcher.count_lines(line, counts, kernel);
  KeywordSet found = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] != 0) found |= KeywordSet{1} << k;
  }
  return found;
}

// The plain rule over many lines: the text cut at every CR, each keyword counted once a line.
std::vector<std::uint64_t> plain_counts(std::span<const std::string_view> keywords,
                                        std::string_view text) {
  std::vector<std::uint64_t> counts(keywords.size(), 0);
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    const KeywordSet found = plain_find(keywords, text.substr(start, end - start));
    for (std::size_t k = 0; k < keywords.size(); ++k) counts[k] += found >> k & 1;
    start = end + 1;
  }
  return counts;
}

// Matches a copy of the line held in a heap block of exactly its size, so that a read past the
// line's end is caught by the address sanitizer, and checks the count over lines with every
// kernel this machine runs against the plain rule, the line alone and as a text of lines cut at
// its CRs.
void expect_plain_result(const KeywordMatcher& matcher, std::span<const std::string_view> keywords,
                         std::string_view line) {
  const std::unique_ptr<char[]> exact(new char[line.size()]);
  std::copy(line.begin(), line.end(), exact.get());
  const std::string_view copy(exact.get(), line.size());
  const KeywordSet expected = plain_find(keywords, line);
  std::vector<std::uint64_t> expected_counts(keywords.size(), 0);
  if (line.find('\r') == std::string_view::npos) {
    for (std::size_t k = 0; k < keywords.size(); ++k) expected_counts[k] = expected >> k & 1;
  } else {
    expected_counts = plain_counts(keywords, line);
  }
  static const std::vector<const KernelOps*> kernels = runnable_kernels();
  for (const KernelOps* kernel : kernels) {
    std::vector<std::uint64_t> counts(keywords.size(), 0);
    matcher.count_lines(copy, counts, *kernel);
    ASSERT_EQ(counts, expected_counts)
        << kernel->name << " text: " << ::testing::PrintToString(line);
  }
}

class EventKeywordMatcherTest : public ::testing::Test {
 protected:
  const KeywordMatcher& matcher_ = event_keyword_matcher();
  const std::vector<std::string_view> keywords_ = event_texts();
  std::mt19937_64 random_{1993};

  void expect_plain(std::string_view line) { expect_plain_result(matcher_, keywords_, line); }

  std::string random_bytes(std::size_t size, std::string_view alphabet = {}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      c = alphabet.empty() ? static_cast<char>(random_() & 0xFF)
                           : alphabet[random_() % alphabet.size()];
    }
    return bytes;
  }
};

TEST_F(EventKeywordMatcherTest, KnownLinesGiveTheirKeywords) {
  auto bit = [&](std::string_view keyword) {
    for (std::size_t k = 0; k < keywords_.size(); ++k) {
      if (keywords_[k] == keyword) return KeywordSet{1} << k;
    }
    ADD_FAILURE() << "no keyword " << keyword;
    return KeywordSet{0};
  };
  const struct {
    std::string_view line;
    KeywordSet expected;
  } cases[] = {
      {"", 0},
      {"CALLER #1300 at 2400 baud.", bit("CALLER #") | bit("300") | bit("2400") | bit("baud.")},
      {"CALLER #12 at 1200 baud.", bit("CALLER #") | bit("1200") | bit("baud.")},
      {"  Non-Public msg entered", bit("Non-Public msg") | bit("Public msg")},
      {"caller #5 at 2400 baud", bit("2400")},
      {"CALLER  # 96 00 baud .", 0},
      {"9600960012001200", bit("9600") | bit("1200")},
      {"DROPPED TO DO", 0},
      {"ANSI Color Graphics Selected", 0},
      {"x", 0},
  };
  for (const KernelOps* kernel : runnable_kernels()) {
    for (const auto& c : cases) {
      EXPECT_EQ(found_in(matcher_, c.line, *kernel), c.expected) << kernel->name << ": " << c.line;
    }
  }
}

// Every keyword, whole and cut short by one byte, at every offset of lines whose lengths reach
// each path of the count: the padded tail alone (the piece and up to 8 bytes more; one block and
// up to 8 bytes more, which makes two), and an in-place block followed by the tail (a block and
// its 32-byte look-ahead, and up to 8 bytes more). Each length with every distance from 0 to 8
// to the end of the line, over fillers of blanks, of the keywords' own first bytes, and of NUL
// and FFh bytes.
TEST_F(EventKeywordMatcherTest, KeywordsAtEveryOffset) {
  constexpr std::size_t kInPlace = kKernelBlock + kKeywordWindow;
  for (const char filler : {' ', 'C', '3', '9', 'b', '\0', '\xFF'}) {
    for (const std::string_view keyword : keywords_) {
      for (const std::string_view piece : {keyword, keyword.substr(0, keyword.size() - 1)}) {
        for (const std::size_t shortest : {piece.size(), kKernelBlock, kInPlace}) {
          for (std::size_t length = shortest; length <= shortest + 8; ++length) {
            for (std::size_t at = 0; at + piece.size() <= length; ++at) {
              std::string line(length, filler);
              line.replace(at, piece.size(), piece);
              expect_plain(line);
            }
          }
        }
      }
    }
  }
}

// A keyword that the bytes after the line's end would complete is not in the line.
TEST_F(EventKeywordMatcherTest, BytesAfterTheLineDoNotCount) {
  for (const KernelOps* kernel : runnable_kernels()) {
    for (const std::string_view keyword : keywords_) {
      for (std::size_t before = 0; before < 70; ++before) {
        const std::string buffer = std::string(before, '.') + std::string(keyword) + "....";
        for (std::size_t cut = 1; cut < keyword.size(); ++cut) {
          const std::string_view line(buffer.data(), before + cut);
          EXPECT_EQ(found_in(matcher_, line, *kernel), plain_find(keywords_, line)) << kernel->name;
        }
      }
    }
  }
}

// Keywords run together, overlapping, repeated and broken, with stray bytes between them.
TEST_F(EventKeywordMatcherTest, RandomMixturesOfKeywordsAndPieces) {
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const std::size_t pieces = random_() % 40;
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::string_view keyword = keywords_[random_() % keywords_.size()];
      switch (random_() % 5) {
        case 0:
          line += keyword;
          break;
        case 1:
          line += keyword.substr(0, random_() % keyword.size());
          break;
        case 2:
          line += keyword.substr(random_() % keyword.size());
          break;
        case 3:
          line += random_bytes(random_() % 4, "0123469 CAbD#.");
          break;
        default:
          line += random_bytes(random_() % 3);
          break;
      }
    }
    expect_plain(line);
  }
}

TEST_F(EventKeywordMatcherTest, RandomBytes) {
  for (int round = 0; round < 5000; ++round) {
    expect_plain(random_bytes(random_() % 300));
    expect_plain(random_bytes(random_() % 300, "0123469"));
  }
}

// Other keyword sets: short keywords that fit where a three-byte prefix would not, keywords of
// NUL and FFh bytes, shared prefixes, one keyword inside another, keywords around 32 bytes (the
// most one comparison step takes), and all 32 bits in use. Keywords are put into the lines
// whole or without their last byte.
TEST(KeywordMatcherTest, OtherKeywordSetsFollowThePlainRule) {
  std::vector<std::string_view> many;
  static const std::vector<std::string> kNumbered = [] {
    std::vector<std::string> texts;
    for (int i = 0; i < 32; ++i) texts.push_back("k" + std::to_string(i * 37));
    return texts;
  }();
  for (const std::string& text : kNumbered) many.push_back(text);
  static const std::string kLong[] = {std::string(31, 'a') + "b", std::string(32, 'a') + "b",
                                      std::string(33, 'a') + "bc", std::string(40, 'a')};
  const std::vector<std::vector<std::string_view>> sets = {
      {"a"},
      {"ab", "b", "abc", "bca"},
      {std::string_view("\0", 1), "\xFF\xFF", std::string_view("\xFF\0\xFF", 3),
       std::string_view("\xFF\0", 2)},
      {"aaaa", "aaa", "aa", "aab"},
      many,
      {kLong[0], kLong[1], kLong[2], kLong[3]},
  };
  std::mt19937_64 random(7);
  for (const auto& keywords : sets) {
    const KeywordMatcher matcher(keywords);
    std::string alphabet = "abck0123456789 \r";
    alphabet += '\0';
    alphabet += '\xFF';
    for (int round = 0; round < 3000; ++round) {
      std::string line(random() % 120, ' ');
      for (char& c : line) c = alphabet[random() % alphabet.size()];
      if (random() % 2 == 0 && !line.empty()) {
        std::string_view keyword = keywords[random() % keywords.size()];
        if (random() % 4 == 0) keyword.remove_suffix(1);
        line.replace(random() % line.size(), 0, keyword);
      }
      expect_plain_result(matcher, keywords, line);
    }
  }
}

}  // namespace
}  // namespace orbelin
