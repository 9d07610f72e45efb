// The event table is the one place that makes an event: a table with one more row counts it and
// shows it in the report, the numbers file, the JSON counts and the bulletins, with nothing else
// changed.
#include <gtest/gtest.h>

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

// Deriving adds a counter without touching CallerStats, and the inherited fields stay reachable
// through the same rows.
struct StatsWithLogoffs : CallerStats {
  float logoffs = 0;
};
using LogoffEvent = BasicEvent<StatsWithLogoffs>;

// kEvents and one more row, after the drops to DOS.
constexpr auto kWithLogoffs = [] {
  std::array<LogoffEvent, kEventCount + 1> rows{};
  // A pointer to a member of CallerStats also fits the derived struct, so the existing rows can
  // stand in one array with the new one.
  for (std::size_t i = 0; i < kEventCount; ++i) rows[i] = kEvents[i].as<StatsWithLogoffs>();
  rows[kEventCount] = {.count = &StatsWithLogoffs::logoffs,
                       .json_key = "logoffs",
                       .keyword = "Logged off",
                       .bucket = 1,
                       .report_label = "Log-offs  :",
                       .sentence = {"Callers have logged off", "times.", BulletinColour::kRed}};
  return rows;
}();
// The array has static storage, so a constexpr span may point at it and the checks below can run
// at compile time.
constexpr std::span<const LogoffEvent> kTable{kWithLogoffs};
static_assert(well_formed(kTable));
// The new row has both a keyword and a label with its sentence, so it raises the searched and the
// shown count by one each.
static_assert(searched_events(kTable) == kSearchedEvents + 1);
static_assert(shown_events(kTable) == kShownEvents + 1);

TEST(EventTable, ARowMoreIsCountedAndShownInEveryOutput) {
  StatsWithLogoffs stats;
  stats.start = {" 14:05:33 ", " 03-21-93"};
  const KeywordMatcher matcher = keyword_matcher_for(kTable);
  std::vector<std::uint64_t> tally(matcher.size());
  matcher.count_lines("CALLER #7 Logged off\rLogged off Logged off\rDROPPED TO DOS\r", tally);
  add_tally(kTable, tally, stats);
  EXPECT_EQ(stats.logoffs, 2.0f);
  EXPECT_EQ(stats.callers, 1.0f);
  EXPECT_EQ(stats.dos_drops, 1.0f);

  const std::vector<std::string> report = statistics_report_lines(kTable, stats);
  // Fatal on a mismatch, because the indexing and back() below rely on this size.
  ASSERT_EQ(report.size(), kShownEvents + 1);
  EXPECT_EQ(report.front(), "Total Callers  : 1 ");
  EXPECT_EQ(report[kShownEvents - 1], "Dropped to DOS  : 1 ");
  EXPECT_EQ(report.back(), "Log-offs  : 2 ");

  const std::vector<std::string> numbers = numbers_file_lines(kTable, stats);
  ASSERT_EQ(numbers.size(), kNumbersFileLineCount + 1);
  // The former last line keeps its place: a row at the end of the table appends a line and shifts
  // none.
  EXPECT_EQ(numbers[kNumbersFileLineCount - 1], " 1 ");
  EXPECT_EQ(numbers.back(), " 2 ");

  const std::string json = json_counts(kTable, stats);
  EXPECT_TRUE(
      json.ends_with("    \"dos_drops\": {\"label\": \"Dropped to DOS  :\", \"value\": 1},\n"
                     "    \"logoffs\": {\"label\": \"Log-offs  :\", \"value\": 2}\n"))
      << json;

  // The sentences are built from the numbers file's lines, not from the stats, so " 2 " must end
  // up as "off 2 times." with single spaces.
  const std::vector<StatisticSentence> sentences = statistic_sentences(kTable, numbers);
  ASSERT_EQ(sentences.size(), kShownEvents + 1);
  EXPECT_EQ(sentences.front().text, "There have been a total of 1 calls since then.");
  EXPECT_EQ(sentences.back().text, "Callers have logged off 2 times.");
  EXPECT_EQ(sentences.back().colour, BulletinColour::kRed);
}

// Each of the faults that would break an output is refused at compile time for kEvents.
TEST(EventTable, ATableWithAFaultyRowIsNotWellFormed) {
  // Swaps the last row in a copy of the table, so that well_formed can be asked at run time about
  // rows that a static_assert would refuse to compile.
  const auto with_last_row = [](LogoffEvent row) {
    std::array<LogoffEvent, kEventCount + 1> rows = kWithLogoffs;
    rows.back() = row;
    return well_formed(std::span<const LogoffEvent>(rows));
  };
  const LogoffEvent good = kWithLogoffs.back();
  LogoffEvent no_count = good;
  no_count.count = nullptr;
  LogoffEvent shared_count = good;
  // The first row of the report already counts into callers, so two rows would add to one field.
  shared_count.count = &StatsWithLogoffs::callers;
  LogoffEvent shared_key = good;
  shared_key.json_key = "callers";
  LogoffEvent bad_bucket = good;
  bad_bucket.bucket = 8;
  LogoffEvent keyword_with_cr = good;
  // A carriage return ends a log line, so no single line could contain this keyword.
  keyword_with_cr.keyword = "Logged\roff";
  LogoffEvent shown_without_sentence = good;
  // The report label stays, leaving a row that is shown in the report but has no words for the
  // bulletins.
  shown_without_sentence.sentence = {};
  // The unchanged row must pass first; each row below differs from it in one field, so that field
  // alone explains the refusal.
  EXPECT_TRUE(with_last_row(good));
  for (const LogoffEvent& row :
       {no_count, shared_count, shared_key, bad_bucket, keyword_with_cr, shown_without_sentence}) {
    EXPECT_FALSE(with_last_row(row)) << row.json_key;
  }
}

}  // namespace
}  // namespace orbelin
