// The history of runs: one CSV record a run, appended to a file the sysop names, from which the
// counts of periods (since the last run, today, this week...) are worked out. Everything here
// works on bytes and times alone; reading and appending the file is the caller's.
//
// The file's form, which spreadsheets, awk and Python's csv module read as it stands: a header
// line "run_time,start_time,start_date," and the JSON document's count keys in table order
// (ORBELIN.SOP's order, speed_lines before the count derived from it), then one record a line:
// the run's time in ISO 8601 with the host's offset from UTC then ("2027-01-02T23:55:00+01:00"),
// the log's start time and date texts in double quotes (blanks kept, '"' doubled, a line end
// taken as a blank), and every
// count as a whole number. Lines end in CR LF. The file is only ever appended to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/caller_stats.h"
#include "log/event_table.h"

namespace orbelin {

using HistoryCounts = std::array<long long, kEventCount>;

// The place in HistoryCounts of the count of `json_key` ("callers"); requires a key of kEvents.
std::size_t count_index(std::string_view json_key);

// The totals one run found, as a record keeps them.
struct RunTotals {
  std::int64_t time = 0;  // seconds since 1970-01-01T00:00:00Z
  int utc_offset = 0;     // seconds east of UTC of the host's local time at `time`
  std::string start_time;
  std::string start_date;
  HistoryCounts counts{};
};

// The run's totals at `time`; a CR or LF in the start texts (a start line can hold LF) is taken
// as a blank, so that every record is one line.
RunTotals run_totals(const CallerStats& stats, std::int64_t time, int utc_offset);

// The header line, CR LF included.
std::string history_header();

// One record's line, CR LF included.
std::string history_record(const RunTotals& totals);

// "2027-01-02T23:55:00+01:00" ("Z" for an offset of 0 is not written: always "+00:00").
std::string iso_time(std::int64_t time, int utc_offset);

// The time and offset of an ISO 8601 text of the form iso_time writes (or ending in "Z");
// nothing for any other text.
struct IsoTime {
  std::int64_t time = 0;
  int utc_offset = 0;
};
std::optional<IsoTime> parse_iso_time(std::string_view text);

// What a history file holds, as read.
struct HistoryContents {
  // Whether a record may be appended: false for a file whose first line is not this header (a
  // later version's, or no history at all), with the reason in `refusal`.
  bool appendable = true;
  bool needs_header = true;  // empty: the header goes before the first record
  bool torn_end = false;     // the last line has no line end (a write cut short)
  std::string refusal;
  std::vector<RunTotals> records;     // the well-formed records, in file order
  std::vector<std::size_t> lines;     // the line number (from 1) of each record
  std::vector<std::string> warnings;  // one line each, without a line end
};

class PeriodFold;

// Reads a history file's bytes. Never raises: malformed lines are skipped with a warning that
// names their line number, a torn last line is skipped with one that says so. With a `fold`,
// each record goes to it, in file order, instead of into `records`, from the last record before
// the fold's earliest period on: the lines before it are read no further than their date or
// time, and are neither warned about nor handed on.
HistoryContents read_history(std::string_view bytes, PeriodFold* fold = nullptr);

// read_history a piece at a time, for a file read in blocks: feed() each block in order, then
// finish(). Holds no more of the file than a line, and, with a fold, the few last lines before
// the periods.
class HistoryReader {
 public:
  explicit HistoryReader(PeriodFold* fold = nullptr);
  void feed(std::string_view bytes);
  HistoryContents finish();

 private:
  void take_line(std::string_view line);
  bool before_every_period(std::string_view line) const;
  void add_baseline();
  void refuse(std::string_view first_line);

  PeriodFold* fold_;
  std::int64_t earliest_ = 0;
  std::string surely_before_;
  HistoryContents contents_;
  std::string pending_;  // the start of a line that the next block goes on with
  std::size_t number_ = 0;
  bool in_window_ = false;
  std::vector<std::pair<std::size_t, std::string>> earlier_;  // the last lines before it
};

// The bytes that append `totals` to a file read as `contents` (appendable): the header first for
// an empty file, a line end first after a torn last line (so that the record starts a line of its
// own and the torn bytes stay as they were), then the record.
std::string history_append(const HistoryContents& contents, const RunTotals& totals);

// One span of time, [from, to), in seconds since the epoch, with its key in the JSON document.
struct PeriodBounds {
  std::string_view key;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The periods at `now` in the host's local time (TZ honoured): today, yesterday, this week (from
// Monday), this month, the last 7 and the last 30 days (from the same local time that many days
// before); each but yesterday ends at `now`.
std::vector<PeriodBounds> local_periods(std::int64_t now);

// The 30 local calendar days that end with today, oldest first; today's ends at `now`.
std::vector<PeriodBounds> local_days(std::int64_t now);

// The local time's offset from UTC at `time`, in seconds east.
int local_utc_offset(std::int64_t time);

// "2027-01-02 23:55": the date and time of day of `time` at the offset, for people to read.
std::string shown_time(std::int64_t time, int utc_offset);

// How a period is named to people: "Since the last run", "Today", "Yesterday", "This week",
// "This month", "In the last 7 days", "In the last 30 days"; the key itself for any other.
std::string_view period_name(std::string_view key);

// What happened in a period: the counts and the time they count from, which is the period's
// start, or the first record's time where the history begins inside the period.
struct PeriodCounts {
  std::string_view key;
  std::optional<std::int64_t> from;  // nothing when the previous run's time is not known
  int from_offset = 0;
  HistoryCounts counts{};
  // For a count the baseline did not hold (the numbers file has no speed_lines): false.
  std::array<bool, kEventCount> known{};
};

// The history's account of the runs with this one at the end.
struct HistoryPeriods {
  std::optional<PeriodCounts> since_last_run;
  // One for each bound given, in order; nothing where no run falls in the period, or the
  // history cannot tell (no record before or in it).
  std::vector<std::optional<PeriodCounts>> periods;
  // Calls a day, one for each day given; nothing for a day without a run.
  std::vector<std::optional<long long>> daily_calls;
  std::vector<std::string> warnings;
};

// The periods worked out one record at a time, so that a history of any age is read without
// keeping its records: add() each in file order, then finish() with this run's totals. The rules
// are those of history_periods.
class PeriodFold {
 public:
  PeriodFold(std::vector<PeriodBounds> periods, std::vector<PeriodBounds> days, std::int64_t now);
  void add(const RunTotals& run, std::size_t line);
  HistoryPeriods finish(const RunTotals& current);
  bool empty() const { return !last_.has_value(); }
  // The earliest start of any period: no record before the last one earlier than it is needed.
  std::int64_t earliest_start() const;

 private:
  // The running counts at a run, and that run's time.
  struct Mark {
    HistoryCounts sum;
    std::int64_t time;
    int utc_offset;
  };
  // One period as the runs go by: the counts at the last run before it, at its first run and at
  // its last run.
  struct Span {
    PeriodBounds bounds;
    std::optional<HistoryCounts> before;
    std::optional<Mark> first;
    std::optional<HistoryCounts> last;
    enum Stage { kBefore, kInside, kAfter } stage = kBefore;  // where the runs so far stand
  };
  void fold(const RunTotals& run, std::int64_t time, std::size_t line);
  static std::optional<PeriodCounts> counts_of(const Span& span);

  std::int64_t now_;
  std::vector<Span> spans_;
  std::size_t period_count_ = 0;
  HistoryCounts sum_{};  // since the first run, restarts counted from zero
  std::optional<RunTotals> last_;
  std::int64_t latest_ = 0;  // the latest time so far
  std::size_t last_line_ = 0;
  std::vector<std::string> warnings_;
};

// Works out the periods over `records` (in file order) with `current`, this run's totals, as
// the latest. Between two runs, the counts are the later totals less the earlier; where the log
// was restarted in between (its start texts changed, or a searched count went down), the later
// totals count from zero. A record earlier than one before it (a clock set back) or later than
// this run is warned about and counted as if it came at the latest time before it, so that
// no count goes negative and every record lies in one period only.
HistoryPeriods history_periods(const std::vector<RunTotals>& records,
                               const std::vector<std::size_t>& lines, const RunTotals& current,
                               const std::vector<PeriodBounds>& periods,
                               const std::vector<PeriodBounds>& days);

// The previous run's totals from the numbers file it wrote (ORBELIN.SOP's bytes): its start
// texts and the counts it shows; nothing when it is not 21 lines of that form. speed_lines,
// which the file does not hold, is left unknown.
struct NumbersFileTotals {
  RunTotals totals;
  std::array<bool, kEventCount> known{};
};
std::optional<NumbersFileTotals> numbers_file_totals(std::string_view bytes);

// Since the run that wrote `previous`, where it counted the same log (same start texts, no
// searched count lower): this run's counts less those; nothing otherwise. Its time is not known.
std::optional<PeriodCounts> since_numbers_file(const NumbersFileTotals& previous,
                                               const RunTotals& current);

}  // namespace orbelin
