// The history of runs as bytes and times: its CSV form read back, the lines it skips and the
// files it will not append to, and the periods worked out by hand over small histories.
#include "stats/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace orbelin::testing {
namespace {

// Builds small histories by hand, takes them through CSV bytes and back, and checks the counts
// worked out for each period. `totals` makes a run, `history_record` its line, and `read_history`
// or `HistoryReader` gives back records with their line numbers; `history_periods` or a
// `PeriodFold` then sets these against the current totals within the bounds from `local_periods`
// and `local_days`. Times are seconds since 1970, mostly counted from `kWednesday`. Tests that
// depend on the calendar use the fixture, because the time zone is a setting of the whole process
// and has to be put back.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Wednesday 2027-01-06T00:00:00Z.
constexpr std::int64_t kWednesday = 1799193600;

// Finds an event by its JSON key, so the tests need not know its position. An unknown key fails
// the test but still returns a valid index, so the caller does not write outside the array.
std::size_t index_of(std::string_view key) {
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (kEvents[i].json_key == key) return i;
  }
  ADD_FAILURE() << key;
  return 0;
}

// Totals of a log started at "09:00" on `date` with `calls` calls and `downloads` downloads.
RunTotals totals(std::int64_t time, long long calls, long long downloads = 0,
                 std::string date = " 01-01-27") {
  // The empty braces set every count to zero before three are filled in. The start date stands for
  // the log's identity: tests that need a restarted log pass another one.
  RunTotals run{time, 0, " 09:00:00 ", std::move(date), {}};
  run.counts[index_of("callers")] = calls;
  run.counts[index_of("downloads")] = downloads;
  run.counts[index_of("speed_lines")] = calls;
  return run;
}

// The local time is UTC for the period tests, whatever the machine's.
class InTimeZone : public ::testing::Test {
 protected:
  void use(const char* zone) {
    setenv("TZ", zone, 1);
    // The C library keeps its own copy of the zone; tzset makes it read the changed variable.
    tzset();
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_zone_ = old != nullptr;
    // Copied before `use` changes the variable, since the pointer from getenv may not survive a
    // setenv.
    if (had_zone_) old_zone_ = old;
    use("UTC0");
  }
  void TearDown() override {
    if (had_zone_) {
      setenv("TZ", old_zone_.c_str(), 1);
    } else {
      // An unset TZ means the system's default zone, which an empty string would not restore.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_zone_ = false;
  std::string old_zone_;
};

std::string file_of(const std::vector<RunTotals>& runs) {
  std::string bytes = history_header();
  for (const RunTotals& run : runs) bytes += history_record(run);
  return bytes;
}

TEST(HistoryFile, RecordsReadBackAsWrittenWithTheirTextsQuoted) {
  // The date holds quotes and a comma, the characters that would break a field written without
  // quoting.
  RunTotals run = totals(kWednesday + 5, 12, 3, " 01-\"02\",27");
  // Minus 5:30, or -19800 seconds: 00:00:05 UTC on the 6th is written as 18:30:05 on the 5th.
  run.utc_offset = -(5 * kHour + 30 * 60);
  // A negative count must survive the round trip as well.
  run.counts[index_of("unknown_speed_calls")] = -2;
  const std::string bytes = file_of({run});
  EXPECT_TRUE(bytes.starts_with("run_time,start_time,start_date,callers,ansi_selections,"));
  // Each quote inside a text is doubled and the text is enclosed in quotes, so its comma does not
  // split the field.
  EXPECT_NE(bytes.find("\r\n2027-01-05T18:30:05-05:30,\" 09:00:00 \",\" 01-\"\"02\"\",27\",12,"),
            std::string::npos)
      << bytes;
  const HistoryContents read = read_history(bytes);
  ASSERT_TRUE(read.appendable);
  EXPECT_TRUE(read.warnings.empty());
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.lines, std::vector<std::size_t>{2});
  EXPECT_EQ(read.records[0].time, run.time);
  EXPECT_EQ(read.records[0].utc_offset, run.utc_offset);
  EXPECT_EQ(read.records[0].start_date, run.start_date);
  EXPECT_EQ(read.records[0].counts, run.counts);
  // After a whole last line under a matching header, the record alone is appended.
  EXPECT_EQ(history_append(read, run), history_record(run));
}

TEST(HistoryFile, IsoTimesOfEveryOffsetAndNothingElse) {
  EXPECT_EQ(iso_time(0, 0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(iso_time(kWednesday, 3600), "2027-01-06T01:00:00+01:00");
  EXPECT_EQ(iso_time(kWednesday, -3600), "2027-01-05T23:00:00-01:00");
  for (const char* good :
       {"2027-01-06T01:00:00+01:00", "2027-01-06T00:00:00Z", "2027-01-05T23:00:00-01:00"}) {
    const auto parsed = parse_iso_time(good);
    ASSERT_TRUE(parsed) << good;
    // The three texts name one instant with different offsets, so they must parse to the same
    // second.
    EXPECT_EQ(parsed->time, kWednesday) << good;
  }
  // Each is wrong in one way, such as month 13, an offset without its colon, a one-digit hour, a
  // trailing character or no offset at all.
  for (const char* bad : {"", "2027-01-06", "2027-01-06 01:00:00+01:00", "2027-13-06T01:00:00Z",
                          "2027-01-06T01:00:00+0100", "2027-01-06T01:00:00+01:00x",
                          "2027-01-06T1:00:00Z", "2027-01-06T01:00:00"}) {
    EXPECT_FALSE(parse_iso_time(bad)) << bad;
  }
}

TEST(HistoryFile, MalformedLinesAreSkippedByLineNumberAndATornLastLineIsNeverBuiltOn) {
  const std::string good = history_record(totals(kWednesday, 1));
  const std::string bytes = history_header() + good + "2027-01-06T00:00:00Z,\"x\",\"y\",1,2\r\n" +
                            "\"unclosed,1\r\n" + good +
                            good.substr(0, 30);  // a run killed while writing
  const HistoryContents read = read_history(bytes);
  ASSERT_TRUE(read.appendable);
  // A torn end is reported separately and does not make the file unfit for appending.
  EXPECT_TRUE(read.torn_end);
  EXPECT_EQ(read.lines, (std::vector<std::size_t>{2, 5}));
  ASSERT_EQ(read.warnings.size(), 3u);
  EXPECT_EQ(read.warnings[0], "line 3 is not a record (5 fields, not 23): skipped");
  EXPECT_TRUE(read.warnings[1].starts_with("line 4 is not a record")) << read.warnings[1];
  EXPECT_TRUE(read.warnings[2].starts_with("line 6 has no line end")) << read.warnings[2];
  // The record starts a line of its own; the torn bytes stay as they are.
  EXPECT_EQ(history_append(read, totals(kWednesday, 2)),
            "\r\n" + history_record(totals(kWednesday, 2)));
}

TEST(HistoryFile, ReadInBlocksOfAnySizeAsReadWhole) {
  const std::string good = history_record(totals(kWednesday, 1));
  const std::string bytes = history_header() + good + "junk\r\n" + good + good.substr(0, 9);
  const HistoryContents whole = read_history(bytes);
  // Blocks of one byte part every CR from its LF, and the larger ones cut lines at varying places,
  // so the reader has to carry unfinished lines over from one feed to the next.
  for (const std::size_t block : {1u, 2u, 7u, 64u}) {
    HistoryReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += block) reader.feed(bytes.substr(at, block));
    const HistoryContents read = reader.finish();
    EXPECT_EQ(read.lines, whole.lines) << block;
    EXPECT_EQ(read.warnings, whole.warnings) << block;
    EXPECT_EQ(read.torn_end, whole.torn_end) << block;
  }
  EXPECT_EQ(whole.lines, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(whole.warnings.size(), 2u);
}

TEST(HistoryFile, OnlyAnEmptyFileOrThisHeaderIsAppendedTo) {
  const HistoryContents empty = read_history("");
  EXPECT_TRUE(empty.appendable);
  // An empty file has no header yet, so the first append brings it along.
  EXPECT_EQ(history_append(empty, totals(0, 1)), history_header() + history_record(totals(0, 1)));

  std::string later_header = history_header();
  // Inserted before the final CR LF, so the header stays one line and just gains a column.
  later_header.insert(later_header.size() - 2, ",new_count");
  const struct {
    std::string bytes;
    std::string reason;
  } refused[] = {
      {later_header + "2027-01-06T00:00:00Z\r\n", "its header is not this version's"},
      {"name,value\r\n", "its first line is not the history's header"},
      {history_header().substr(0, 20), "its header is not this version's"},
  };
  for (const auto& c : refused) {
    const HistoryContents read = read_history(c.bytes);
    EXPECT_FALSE(read.appendable) << c.bytes;
    EXPECT_TRUE(read.refusal.starts_with(c.reason)) << read.refusal;
    EXPECT_TRUE(read.records.empty());
  }
}

// Calls (the first count) of each period, -1 where it is not known.
std::vector<long long> period_calls(const HistoryPeriods& periods) {
  std::vector<long long> calls;
  for (const auto& period : periods.periods) calls.push_back(period ? period->counts[0] : -1);
  return calls;
}

TEST_F(InTimeZone, PeriodsAreLatestTotalsLessTheLastRecordBeforeThem) {
  const std::int64_t now = kWednesday + 20 * kHour;  // Wednesday 20:00
  // Runs on Sunday 23:00 (10 calls), Monday 23:00 (15), Tuesday 23:00 (21), today 08:00 (24).
  const std::vector<RunTotals> runs = {
      totals(kWednesday - 2 * kDay - kHour, 10), totals(kWednesday - kDay - kHour, 15),
      totals(kWednesday - kHour, 21), totals(kWednesday + 8 * kHour, 24)};
  const HistoryPeriods periods =
      history_periods(runs, {2, 3, 4, 5}, totals(now, 30), local_periods(now), local_days(now));
  EXPECT_TRUE(periods.warnings.empty());
  // today 30-21, yesterday 21-15, this week (from Monday) 30-10, this month and the last 7 and
  // 30 days from the first record (the history begins inside them).
  EXPECT_EQ(period_calls(periods), (std::vector<long long>{9, 6, 20, 20, 20, 20}));
  // The period starts at midnight although the total subtracted comes from the record of Tuesday
  // 23:00.
  EXPECT_EQ(periods.periods[0]->from, kWednesday);
  // The month began before the first record, so the period is shown from that record's time, from
  // where the counts are known.
  EXPECT_EQ(periods.periods[3]->from, runs[0].time);
  ASSERT_TRUE(periods.since_last_run);
  // 30 less the 24 of today's 08:00 run.
  EXPECT_EQ(periods.since_last_run->counts[0], 6);
  EXPECT_EQ(periods.since_last_run->from, runs[3].time);
  // Days: ... Sunday (from its run: 0), Monday 5, Tuesday 6, today 9; none before Sunday.
  ASSERT_EQ(periods.daily_calls.size(), 30u);
  // The list ends with today at index 29, so Sunday is index 26. Its only record is where counting
  // starts, hence 0 and not unknown.
  EXPECT_EQ(periods.daily_calls[26], std::optional<long long>(0));
  EXPECT_EQ(periods.daily_calls[27], std::optional<long long>(5));
  EXPECT_EQ(periods.daily_calls[28], std::optional<long long>(6));
  EXPECT_EQ(periods.daily_calls[29], std::optional<long long>(9));
  for (std::size_t i = 0; i < 26; ++i) EXPECT_FALSE(periods.daily_calls[i]) << i;
}

TEST_F(InTimeZone, ARestartedLogCountsFromZeroAndNothingGoesNegative) {
  const std::int64_t now = kWednesday + 20 * kHour;
  const std::vector<RunTotals> runs = {
      totals(kWednesday + 1 * kHour, 100, 50),
      totals(kWednesday + 2 * kHour, 104, 52),
      totals(kWednesday + 3 * kHour, 3, 1, " 01-06-27"),      // the log was started again
      totals(kWednesday + 4 * kHour, 5, 0, " 01-06-27"),      // a count went down: again
      totals(kWednesday + 2 * kHour + 1, 7, 1, " 01-06-27"),  // the clock set back
  };
  const HistoryPeriods periods =
      history_periods(runs, {2, 3, 4, 5, 6}, totals(now - 10 * kHour, 9, 1, " 01-06-27"),
                      local_periods(now), local_days(now));
  // From the first record: +4, +3 (restart), +5 (restart), +2, +2.
  EXPECT_EQ(periods.periods[0]->counts[0], 16);
  // Downloads go 50, 52, 1, 0, 1, 1. The fourth record has more calls than the third but fewer
  // downloads, and one falling count is enough to treat the whole record as a new start, which is
  // why its 5 calls count in full.
  EXPECT_EQ(periods.periods[0]->counts[index_of("downloads")], 2 + 1 + 0 + 1 + 0);
  EXPECT_EQ(periods.periods[0]->from, runs[0].time);
  ASSERT_EQ(periods.warnings.size(), 1u);
  // The last record, at 02:00:01, follows one at 04:00. It is warned about but still counted in
  // file order: 5 to 7 calls, then 7 to 9.
  EXPECT_TRUE(periods.warnings[0].starts_with("line 6 is earlier than the record before it"))
      << periods.warnings[0];
  for (const auto& period : periods.periods) {
    if (!period) continue;
    for (const long long count : period->counts) EXPECT_GE(count, 0);
  }
}

// A long history read through the fold reads its old lines only for their times, and gives the
// periods that all its records give.
TEST_F(InTimeZone, AnOldHistoryGivesThePeriodsOfAllItsRecords) {
  const std::int64_t now = kWednesday + 20 * kHour;
  std::vector<RunTotals> runs;
  std::vector<std::size_t> lines;
  std::string bytes = history_header() + "an old line that is no record\r\n";
  for (int day = 400; day >= 1; --day) {
    // The log was started again 200 days ago and 10 days ago.
    const long long calls = day > 200 ? 1000 - day : day > 10 ? 500 - day : 20 - day;
    // Calls run from 600 to 799, then from 300 to 489, then from 10 to 19. The date changes at
    // each drop, as it does when a log is started again.
    runs.push_back(totals(now - day * kDay, calls, 0,
                          day > 200  ? " 01"
                          : day > 10 ? " 02"
                                     : " 03"));
    bytes += history_record(runs.back());
    lines.push_back(runs.size() + 2);
  }
  const RunTotals current = totals(now, 25, 0, " 03");
  const HistoryPeriods all =
      history_periods(runs, lines, current, local_periods(now), local_days(now));
  // Takes the same bounds as the direct calculation above; the two results are comparable only
  // because of that.
  PeriodFold fold(local_periods(now), local_days(now), now);
  const HistoryContents read = read_history(bytes, &fold);
  // The fold takes the records as they are read, so none are kept in the contents.
  EXPECT_TRUE(read.records.empty());
  EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
  const HistoryPeriods folded = fold.finish(current);
  ASSERT_EQ(folded.periods.size(), all.periods.size());
  for (std::size_t i = 0; i < all.periods.size(); ++i) {
    // Both must be known before the lines below look into them.
    ASSERT_TRUE(folded.periods[i] && all.periods[i]) << i;
    EXPECT_EQ(folded.periods[i]->counts, all.periods[i]->counts) << i;
    EXPECT_EQ(folded.periods[i]->from, all.periods[i]->from) << i;
  }
  EXPECT_EQ(folded.daily_calls, all.daily_calls);
  // Today 25 - 19; the last 30 days from day 31's 469: 20 up to day 11, 10 at the restart of
  // day 10, 9 more up to yesterday, then 6.
  EXPECT_EQ(period_calls(folded)[0], 6);
  EXPECT_EQ(period_calls(folded)[5], 20 + 10 + 9 + 6);
}

TEST_F(InTimeZone, ARecordFromTheFutureIsWarnedAbout) {
  const std::int64_t now = kWednesday + 20 * kHour;
  // 400 days after January 2027 falls in February 2028, which the warning names.
  const HistoryPeriods periods =
      history_periods({totals(kWednesday + 1 * kHour, 1), totals(now + 400 * kDay, 2)}, {2, 3},
                      totals(now, 3), local_periods(now), local_days(now));
  ASSERT_FALSE(periods.warnings.empty());
  EXPECT_TRUE(periods.warnings[0].starts_with("line 3 is a record from the future (2028-"))
      << periods.warnings[0];
  // Counting through the future record gives 1 + 1 and passing over it gives 3 - 1, so today's
  // calls are 2 either way.
  EXPECT_EQ(periods.periods[0]->counts[0], 2);
}

TEST_F(InTimeZone, WithoutARecordNoPeriodIsKnown) {
  const HistoryPeriods periods = history_periods({}, {}, totals(kWednesday, 3),
                                                 local_periods(kWednesday), local_days(kWednesday));
  EXPECT_FALSE(periods.since_last_run);
  EXPECT_EQ(period_calls(periods), (std::vector<long long>(6, -1)));
  // The list keeps its 30 days even when none of them is known.
  EXPECT_EQ(periods.daily_calls, std::vector<std::optional<long long>>(30));
}

TEST_F(InTimeZone, PeriodsFollowTheLocalCalendarAcrossMidnightWeeksAndSummerTime) {
  // A POSIX zone rule: one hour ahead of UTC, with summer time from the last Sunday in March to
  // the last Sunday in October. Spelled out, it does not depend on the machine's zone files.
  use("CET-1CEST,M3.5.0,M10.5.0/3");
  // Monday 2027-03-29 00:30 local (+02:00 since Sunday's change): the week begins at its
  // midnight, yesterday was a day of 23 hours, and the month began at +01:00.
  const auto local = [](const char* text) { return parse_iso_time(text)->time; };
  // The expected instants carry their own offsets, so they do not rely on the zone conversion
  // under test.
  const std::int64_t now = local("2027-03-29T00:30:00+02:00");
  const std::vector<PeriodBounds> periods = local_periods(now);
  ASSERT_EQ(periods.size(), 6u);
  EXPECT_EQ(periods[0].from, local("2027-03-29T00:00:00+02:00"));
  EXPECT_EQ(periods[1].from, local("2027-03-28T00:00:00+01:00"));
  EXPECT_EQ(periods[1].to - periods[1].from, 23 * kHour);
  // Today is a Monday, so today and this week start at the same midnight.
  EXPECT_EQ(periods[2].from, periods[0].from);
  EXPECT_EQ(periods[3].from, local("2027-03-01T00:00:00+01:00"));
  // Seven days back keeps the clock time of 00:30, not the number of hours: the change makes the
  // span 167 hours instead of 168.
  EXPECT_EQ(periods[4].from, local("2027-03-22T00:30:00+01:00"));
  EXPECT_EQ(local_utc_offset(now), 2 * 3600);
  // On Sunday the week still began on the Monday before.
  EXPECT_EQ(local_periods(now - kHour)[2].from, local("2027-03-22T00:00:00+01:00"));
  const std::vector<PeriodBounds> days = local_days(now);
  EXPECT_EQ(days.back().from, periods[0].from);
  EXPECT_EQ(days[28].from, periods[1].from);
  // One day's end is the next one's start, so no record can fall between them or into both.
  EXPECT_EQ(days[28].to, periods[0].from);
}

TEST(HistoryFile, SinceTheLastRunFromThePreviousNumbersFile) {
  // A numbers file made by hand: start time, start date, then one count for each shown event, with
  // 10 calls in the first.
  std::string sop = " 09:00:00 \r\n 01-01-27\r\n";
  for (std::size_t i = 0; i < kShownEvents; ++i) sop += i == 0 ? " 10 \r\n" : " 0 \r\n";
  const std::optional<NumbersFileTotals> previous = numbers_file_totals(sop);
  ASSERT_TRUE(previous);
  const std::optional<PeriodCounts> since = since_numbers_file(*previous, totals(kWednesday, 14));
  ASSERT_TRUE(since);
  // The numbers file gives the log's start but not the time of the run that wrote it, so the
  // period has no beginning to show.
  EXPECT_FALSE(since->from);
  EXPECT_EQ(since->counts[0], 4);
  // This count is not among the file's lines, so it is marked unknown instead of being taken as
  // zero.
  EXPECT_FALSE(since->known[index_of("speed_lines")]);
  // Another start date means another log, and 9 calls after 10 mean that the count went down; in
  // both cases there is no difference to give.
  EXPECT_FALSE(since_numbers_file(*previous, totals(kWednesday, 14, 0, " 02-02-27")));
  EXPECT_FALSE(since_numbers_file(*previous, totals(kWednesday, 9)));
  // The last line, \" 0 \\r\\n\", is 5 bytes long; cutting 6 also takes the LF of the line before,
  // and a file that short of its counts is refused as a whole.
  EXPECT_FALSE(numbers_file_totals(sop.substr(0, sop.size() - 6)));
}

}  // namespace
}  // namespace orbelin::testing
