// The event table is the one place that makes an event: a row of the table is counted and shown
// in the report, the numbers file, the JSON counts and the bulletins as the row says, with
// nothing else changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/dry_run.h"
#include "bulletin/statistic_sentences.h"
#include "log/event_counter.h"
#include "log/event_table.h"
#include "stats/numbers_file.h"
#include "stats/report_file.h"

namespace orbelin {
namespace {

// kEvents with its last row, the drops to DOS, given over to another event: the log-offs,
// counted into the same field under their own keyword, key, label and sentence.
constexpr auto kWithLogoffs = [] {
  std::array<Event, kEventCount> rows{};
  std::copy(kEvents.begin(), kEvents.end(), rows.begin());
  rows.back() = {.count = &CallerStats::dos_drops,
                 .json_key = "logoffs",
                 .keyword = "Logged off",
                 .bucket = 1,
                 .report_label = "Log-offs  :",
                 .sentence = {"Callers have logged off", "times.", BulletinColour::kRed}};
  return rows;
}();
constexpr std::span<const Event> kTable{kWithLogoffs};
static_assert(well_formed(kTable));
static_assert(searched_events(kTable) == kSearchedEvents);
static_assert(shown_events(kTable) == kShownEvents);
static_assert(kEvents.back().json_key == "dos_drops");

TEST(EventTable, ARowIsCountedAndShownInEveryOutputAsTheTableSays) {
  CallerStats stats;
  stats.start = {" 14:05:33 ", " 03-21-93"};
  const KeywordMatcher matcher = keyword_matcher_for(kTable);
  std::vector<std::uint64_t> tally(matcher.size());
  matcher.count_lines("CALLER #7 Logged off\rLogged off Logged off\rDROPPED TO DOS\r", tally);
  add_tally(kTable, tally, stats);
  EXPECT_EQ(stats.dos_drops, 2.0f) << "the log-offs, and not the drop to DOS";
  EXPECT_EQ(stats.callers, 1.0f);

  const std::vector<std::string> report = statistics_report_lines(kTable, stats);
  ASSERT_EQ(report.size(), kShownEvents);
  EXPECT_EQ(report.front(), "Total Callers  : 1 ");
  EXPECT_EQ(report.back(), "Log-offs  : 2 ");

  const std::vector<std::string> numbers = numbers_file_lines(kTable, stats);
  ASSERT_EQ(numbers.size(), kNumbersFileLineCount);
  EXPECT_EQ(numbers[2], " 1 ");
  EXPECT_EQ(numbers.back(), " 2 ");

  const std::string json = json_counts(kTable, stats);
  EXPECT_TRUE(json.ends_with("    \"logoffs\": {\"label\": \"Log-offs  :\", \"value\": 2}\n"))
      << json;
  EXPECT_EQ(json.find("dos_drops"), std::string::npos) << json;

  const std::vector<StatisticSentence> sentences = statistic_sentences(kTable, numbers);
  ASSERT_EQ(sentences.size(), kShownEvents);
  EXPECT_EQ(sentences.front().text, "There have been a total of 1 calls since then.");
  EXPECT_EQ(sentences.back().text, "Callers have logged off 2 times.");
  EXPECT_EQ(sentences.back().colour, BulletinColour::kRed);
}

TEST(EventTable, ATableWithAFaultyRowIsNotWellFormed) {
  const auto with_last_row = [](Event row) {
    std::array<Event, kEventCount> rows = kWithLogoffs;
    rows.back() = row;
    return well_formed(std::span<const Event>(rows));
  };
  const Event good = kWithLogoffs.back();
  Event no_count = good;
  no_count.count = nullptr;
  Event shared_count = good;
  shared_count.count = &CallerStats::callers;
  Event shared_key = good;
  shared_key.json_key = "callers";
  Event bad_bucket = good;
  bad_bucket.bucket = 8;
  Event keyword_with_cr = good;
  keyword_with_cr.keyword = "Logged\roff";
  Event shown_without_sentence = good;
  shown_without_sentence.sentence = {};
  EXPECT_TRUE(with_last_row(good));
  for (const Event& row :
       {no_count, shared_count, shared_key, bad_bucket, keyword_with_cr, shown_without_sentence}) {
    EXPECT_FALSE(with_last_row(row)) << row.json_key;
  }
}

}  // namespace
}  // namespace orbelin
