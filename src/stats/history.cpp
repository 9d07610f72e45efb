/*
 * Turns the totals of successive runs into CSV history lines and back, and works out from them
 * what happened in given periods. Bytes go through HistoryReader, which cuts them into lines,
 * checks the header and parses records; these go on to a PeriodFold where one is given, else into
 * HistoryContents. The fold keeps a running sum of the steps between neighbouring runs, and a
 * period's counts are the difference of two such sums. Both classes carry state between calls, so
 * blocks and records must come in file order, with finish() last. Writer and parser both follow
 * kEvents' order, which ties each column to its count.
 */
#include "stats/history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/local_time.h"

namespace orbelin {

namespace {

// HistoryReader::take_line cuts two characters off the header to compare it, so this must stay two
// characters long or that code must change with it.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kTextFields = 3;  // run_time, start_time, start_date
constexpr std::size_t kFields = kTextFields + kEventCount;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // The year is taken to begin on 1 March, which puts the leap day at its end. 1970-01-01 becomes
  // day 306 of year 1969: era 4, year of era 369, day of era 135080, and 4 * 146097 + 135080 -
  // 719468 = 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // The divisions take the leap days out first, so that the last day of a leap cycle stays in its
  // year: day 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, where a plain division by 365 would
  // give 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

// Rounds down where C++ division rounds toward zero: -1 by 86400 gives -1, not 0, so a second
// before 1970 falls on the day before it.
std::int64_t floor_div(std::int64_t value, std::int64_t by) {
  return value / by - (value % by != 0 && (value < 0) != (by < 0));
}

std::string quoted_field(std::string_view text) {
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

// The lines of a text, each without its line end (LF, or CR LF). A record holds no line end of
// its own (see run_totals), so a stray quote cannot run one line into the next. `torn` says whether
// the last line had no line end.
std::vector<std::string_view> csv_lines(std::string_view bytes, bool& torn) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', start)) {
    std::size_t end = at;
    // Only a CR right before the LF goes. The test against `start` keeps an empty line from
    // looking at the byte of the line before it.
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.push_back(bytes.substr(start, end - start));
    start = at + 1;
  }
  torn = start < bytes.size();
  if (torn) lines.push_back(bytes.substr(start));
  return lines;
}

// One CSV field at the start of `line`, taken off it with the comma after it: a quoted field
// without its quotes and with each doubled quote as one. False when a quoted field is not
// closed or has text after its closing quote, or when there is no field left.
bool next_field(std::string_view& line, bool& more, std::string& field) {
  field.clear();
  std::size_t at = 0;
  if (!line.empty() && line.front() == '"') {
    for (at = 1;; ++at) {
      if (at >= line.size()) return false;
      if (line[at] != '"') {
        // A doubled quote stands for one and the field goes on; a single quote closes it. From
        // "a""b",5 the field is a"b and the line left is 5.
        field += line[at];
      } else if (at + 1 < line.size() && line[at + 1] == '"') {
        field += '"';
        ++at;
      } else {
        ++at;
        break;
      }
    }
    if (at < line.size() && line[at] != ',') return false;
  } else {
    at = std::min(line.find(','), line.size());
    field.assign(line.substr(0, at));
  }
  // `more` records that a comma followed, which an empty rest of the line cannot tell: "7," holds
  // two fields, the second empty, while "7" holds one. The min keeps remove_prefix within the view
  // when no comma was found.
  more = at < line.size();
  line.remove_prefix(std::min(at + 1, line.size()));
  return true;
}

// The same for a field that is never quoted, as a view into the line.
std::string_view next_plain_field(std::string_view& line, bool& more) {
  const std::size_t at = std::min(line.find(','), line.size());
  const std::string_view field = line.substr(0, at);
  more = at < line.size();
  line.remove_prefix(std::min(at + 1, line.size()));
  return field;
}

// A whole number of at most 18 digits, a '-' before it or not.
std::optional<long long> whole_number(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Eighteen digits fit a 64-bit number with room to spare, so the loop below cannot overflow. A
  // lone '-' is empty by now and is refused.
  if (text.empty() || text.size() > 18) return {};
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count) {
  // A place beyond the text's end gives nothing, so parse_iso_time can ask for its fields before
  // it has checked the length.
  if (at + count > text.size()) return {};
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return {};
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

// A record's line as totals, or the reason it is not one.
std::optional<RunTotals> parse_record(std::string_view line, std::string& reason) {
  RunTotals totals;
  bool more = true;
  std::size_t fields = 0;
  // Reads the line to its end just to count its fields, so that the warning can tell how many
  // there were.
  const auto count_rest = [&] {
    while (more) {
      next_plain_field(line, more);
      ++fields;
    }
    reason = std::to_string(fields) + " fields, not " + std::to_string(kFields);
  };
  const std::optional<IsoTime> time = parse_iso_time(next_plain_field(line, more));
  ++fields;
  if (!time) {
    count_rest();
    // A wrong number of fields is the reason reported first; the time is blamed only when the line
    // has the right number of them.
    if (fields == kFields) {
      reason = "the run's time is not an ISO 8601 time such as 2027-01-02T23:55:00+01:00";
    }
    return std::nullopt;
  }
  totals.time = time->time;
  totals.utc_offset = time->utc_offset;
  // The two texts are read in the order in which history_record writes them.
  for (std::string* text : {&totals.start_time, &totals.start_date}) {
    if (!more || !next_field(line, more, *text)) {
      reason = "a quoted field is not closed";
      return std::nullopt;
    }
    ++fields;
  }
  for (std::size_t i = 0; i < kEventCount; ++i) {
    // `more` is false once the last field has been taken, so a line that is too short is caught
    // here instead of reading as an empty count.
    if (!more) {
      reason = std::to_string(fields) + " fields, not " + std::to_string(kFields);
      return std::nullopt;
    }
    const std::optional<long long> count = whole_number(next_plain_field(line, more));
    ++fields;
    if (!count) {
      reason = "the count " + std::string(kEvents[i].json_key) + " is not a whole number";
      return std::nullopt;
    }
    totals.counts[i] = *count;
  }
  // A comma after the last count means surplus fields: the line is refused, not cut to size.
  if (more) {
    count_rest();
    return std::nullopt;
  }
  return totals;
}

// Two runs saw the same log when the start texts agree and no searched count fell. Other counts
// may fall without meaning a restart; equal counts are the same log.
bool same_log(const RunTotals& earlier, const RunTotals& later) {
  if (earlier.start_time != later.start_time || earlier.start_date != later.start_date) {
    return false;
  }
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (kEvents[i].searched() && later.counts[i] < earlier.counts[i]) return false;
  }
  return true;
}

// What happened between two runs: the later totals less the earlier, or the later ones alone
// where the log was restarted between them.
HistoryCounts step_between(const RunTotals& earlier, const RunTotals& later) {
  // With a searched count at 120 and then 150 the step is 30. At 120 and then 8 the log was
  // restarted, and all 8 are new.
  if (!same_log(earlier, later)) return later.counts;
  HistoryCounts step{};
  for (std::size_t i = 0; i < kEventCount; ++i) step[i] = later.counts[i] - earlier.counts[i];
  return step;
}

std::array<bool, kEventCount> all_known() {
  std::array<bool, kEventCount> known{};
  known.fill(true);
  return known;
}

// A start text with each CR or LF (which a start line can hold) as a blank, so that every record
// is one line.
std::string without_line_ends(std::string text) {
  // Each character is replaced by itself, so a CR LF becomes two blanks and the text keeps its
  // length.
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

// A key that is not in the table also gives 0, the place of the first count, so callers must pass
// a key they know to be there.
std::size_t count_index(std::string_view json_key) {
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (kEvents[i].json_key == json_key) return i;
  }
  return 0;
}

RunTotals run_totals(const CallerStats& stats, std::int64_t time, int utc_offset) {
  RunTotals totals{time,
                   utc_offset,
                   without_line_ends(stats.start.time),
                   without_line_ends(stats.start.date),
                   {}};
  for (std::size_t i = 0; i < kEventCount; ++i) {
    // Every count is a whole number below 2^25 (or a small negative derived one): exact.
    totals.counts[i] = static_cast<long long>(stats.*kEvents[i].count);
  }
  return totals;
}

// The keys come from kEvents, and take_line wants an exact match. A key added, renamed or moved
// therefore makes files with the old header refused, not read into the wrong counts.
std::string history_header() {
  std::string header = "run_time,start_time,start_date";
  for (const Event& event : kEvents) header.append(",").append(event.json_key);
  return header.append(kLineEnd);
}

std::string history_record(const RunTotals& totals) {
  std::string record = iso_time(totals.time, totals.utc_offset);
  record += "," + quoted_field(totals.start_time) + "," + quoted_field(totals.start_date);
  for (const long long count : totals.counts) record += "," + std::to_string(count);
  return record.append(kLineEnd);
}

std::string iso_time(std::int64_t time, int utc_offset) {
  const std::int64_t local = time + utc_offset;
  // Rounding down keeps `seconds` within 0 to 86399 for times before 1970 too. Time 0 at offset
  // -3600 gives day -1 and 82800 seconds: 1969-12-31T23:00:00-01:00.
  const std::int64_t days = floor_div(local, 86400);
  const std::int64_t seconds = local - days * 86400;
  const CivilDate date = civil_from_days(days);
  // The sign is written on its own, since the hours alone would lose it: -1800 seconds is
  // "-00:30", whose hours are 0.
  const int offset_minutes = (utc_offset < 0 ? -utc_offset : utc_offset) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02d:%02d",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60), utc_offset < 0 ? '-' : '+',
                offset_minutes / 60, offset_minutes % 60);
  return text;
}

std::optional<IsoTime> parse_iso_time(std::string_view text) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // The shortest form is 19 characters and a "Z". This check must come before the next one, which
  // indexes the text directly.
  if (text.size() < 20 || !year || !month || !day || !hour || !minute || !second) return {};
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return {};
  }
  // A second of 60, a leap second, is let in and counts as the first second of the next minute.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return {};
  }
  int offset = 0;
  if (text.substr(19) != "Z") {
    const auto offset_hours = digits(text, 20, 2), offset_minutes = digits(text, 23, 2);
    // The length is tested first, so that text[22] is read only when it exists.
    if (text.size() != 25 || (text[19] != '+' && text[19] != '-') || text[22] != ':' ||
        !offset_hours || !offset_minutes || *offset_hours > 23 || *offset_minutes > 59) {
      return {};
    }
    offset = static_cast<int>(*offset_hours * 3600 + *offset_minutes * 60);
    if (text[19] == '-') offset = -offset;
  }
  const std::int64_t local =
      days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  // The fields are local time, and the offset is east of UTC, so it is taken off: 23:55:00+01:00
  // is 22:55:00 UTC.
  return IsoTime{local - offset, offset};
}

namespace {}  // namespace

// The fold is borrowed, not owned: it must outlive the reader. Its earliest start is read once,
// here.
HistoryReader::HistoryReader(PeriodFold* fold) : fold_(fold) {
  if (fold_ != nullptr) {
    earliest_ = fold_->earliest_start();
    // Dates two days before the earliest start are before it at any offset from UTC.
    surely_before_ = iso_time(earliest_ - 2 * 86400, 0).substr(0, 10);
  }
}

void HistoryReader::feed(std::string_view bytes) {
  // An empty block must not clear needs_header, or an empty file would get its first record
  // without a header.
  if (bytes.empty()) return;
  contents_.needs_header = false;
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (!pending_.empty()) {
      pending_.append(line);
      // `line` now views pending_ itself, which is why pending_ is cleared only after take_line
      // has returned.
      line = pending_;
    }
    // The CR is taken off after the pieces are joined, because a block can end between the CR and
    // the LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(line);
    pending_.clear();
  }
  pending_.append(bytes);
}

void HistoryReader::take_line(std::string_view line) {
  ++number_;
  if (number_ == 1) {
    const std::string header = history_header();
    if (line != std::string_view(header).substr(0, header.size() - 2)) refuse(line);
    return;
  }
  // After a refused header the remaining lines are counted but not read.
  if (!contents_.appendable) return;
  // Once a line falls in the periods this test is over for good. A later line with an earlier time
  // is then parsed like any other, and PeriodFold::add deals with its time.
  if (fold_ != nullptr && !in_window_) {
    if (before_every_period(line)) {
      // Kept in case it is the last record before the periods; a few, for malformed ones.
      constexpr std::size_t kKept = 16;
      if (earlier_.size() == kKept) earlier_.erase(earlier_.begin());
      earlier_.push_back({number_, std::string(line)});
      return;
    }
    in_window_ = true;
    // The baseline has to reach the fold before this line's record, because the fold works on the
    // step from one run to the next.
    add_baseline();
  }
  std::string reason;
  std::optional<RunTotals> record = parse_record(line, reason);
  if (!record) {
    contents_.warnings.push_back("line " + std::to_string(number_) + " is not a record (" + reason +
                                 "): skipped");
    return;
  }
  if (fold_ != nullptr) {
    fold_->add(*record, number_);
    return;
  }
  contents_.records.push_back(std::move(*record));
  contents_.lines.push_back(number_);
}

bool HistoryReader::before_every_period(std::string_view line) const {
  // Dates written as YYYY-MM-DD sort as text in date order, so most of the work on an old line is
  // saved: its time is not parsed.
  if (line.substr(0, 10) < surely_before_) return true;
  const std::optional<IsoTime> time = parse_iso_time(line.substr(0, line.find(',')));
  // A line whose time cannot be read counts as early too. It is kept with the others, and
  // add_baseline passes over it.
  return !time || time->time < earliest_;
}

void HistoryReader::add_baseline() {
  std::string reason;
  for (auto kept = earlier_.rbegin(); kept != earlier_.rend(); ++kept) {
    if (std::optional<RunTotals> record = parse_record(kept->second, reason)) {
      fold_->add(*record, kept->first);
      break;
    }
  }
  earlier_.clear();
}

void HistoryReader::refuse(std::string_view first_line) {
  contents_.appendable = false;
  contents_.refusal = first_line.starts_with("run_time,")
                          ? "its header is not this version's (a later version's history?)"
                          : "its first line is not the history's header";
}

HistoryContents HistoryReader::finish() {
  if (!pending_.empty()) {
    contents_.torn_end = true;
    // No line was completed, so take_line has seen nothing and the pending text is the file's
    // first line. It is refused whatever it holds.
    if (number_ == 0) {
      refuse(pending_);
    } else if (contents_.appendable) {
      // The torn line was not counted by take_line, hence the + 1.
      contents_.warnings.push_back("line " + std::to_string(number_ + 1) +
                                   " has no line end (a run cut short while writing it): skipped");
    }
  }
  // When every record is older than the periods, the last one is still needed for the counts since
  // the last run.
  if (fold_ != nullptr && !in_window_) add_baseline();
  // The contents are moved out, so the reader is spent after this call.
  return std::move(contents_);
}

HistoryContents read_history(std::string_view bytes, PeriodFold* fold) {
  HistoryReader reader(fold);
  reader.feed(bytes);
  return reader.finish();
}

std::string history_append(const HistoryContents& contents, const RunTotals& totals) {
  std::string bytes;
  // A reader's contents do not have both flags set: the first byte fed clears needs_header, and
  // only leftover bytes set torn_end.
  if (contents.needs_header) bytes = history_header();
  if (contents.torn_end) bytes.append(kLineEnd);
  return bytes + history_record(totals);
}

int local_utc_offset(std::int64_t time) {
  std::tm local{};
  int offset = 0;
  local_time(time, local, offset);
  return offset;
}

std::string shown_time(std::int64_t time, int utc_offset) {
  const std::string iso = iso_time(time, utc_offset);
  // Cuts by position in iso_time's form: ten characters of date, then five of hours and minutes
  // after the 'T'.
  return iso.substr(0, 10) + " " + iso.substr(11, 5);
}

std::string_view period_name(std::string_view key) {
  constexpr std::array<std::array<std::string_view, 2>, 7> kNames = {{
      {"since_last_run", "Since the last run"},
      {"today", "Today"},
      {"yesterday", "Yesterday"},
      {"this_week", "This week"},
      {"this_month", "This month"},
      {"last_7_days", "In the last 7 days"},
      {"last_30_days", "In the last 30 days"},
  }};
  for (const auto& [name_key, name] : kNames) {
    if (name_key == key) return name;
  }
  // The fallback is the caller's own view, so the result is good only as long as the key's text
  // is.
  return key;
}

namespace {

// The local time `days` days after the local date of `now` (negative: before), at the given
// time of day, or at the same time of day as `now` when `same_time` is set.
std::int64_t local_time_from(std::int64_t now, int days, bool same_time, int month_day = 0) {
  std::tm local{};
  int offset = 0;
  local_time(now, local, offset);
  if (!same_time) local.tm_hour = local.tm_min = local.tm_sec = 0;
  // The day of the month is set before `days` is added, so the two combine as an offset from that
  // day.
  if (month_day != 0) local.tm_mday = month_day;
  // The day may drop to zero or below; mktime carries it into the month before. 2 March less 7
  // days is day -5, which is 23 February in a common year.
  local.tm_mday += days;
  // Lets mktime work out whether summer time holds on the target date. With the flag of `now`, a
  // start on the other side of a clock change could be an hour off.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

int days_since_monday(std::int64_t now) {
  std::tm local{};
  int offset = 0;
  local_time(now, local, offset);
  // tm_wday counts from Sunday as 0; this turns Monday into 0 and Sunday into 6.
  return (local.tm_wday + 6) % 7;
}

}  // namespace

std::vector<PeriodBounds> local_periods(std::int64_t now) {
  const std::int64_t today = local_time_from(now, 0, false);
  return {
      {"today", today, now},
      {"yesterday", local_time_from(now, -1, false), today},
      {"this_week", local_time_from(now, -days_since_monday(now), false), now},
      {"this_month", local_time_from(now, 0, false, 1), now},
      {"last_7_days", local_time_from(now, -7, true), now},
      {"last_30_days", local_time_from(now, -30, true), now},
  };
}

std::vector<PeriodBounds> local_days(std::int64_t now) {
  std::vector<PeriodBounds> days;
  for (int back = 29; back >= 0; --back) {
    // A day's end is computed as the next day's start, not as 86400 seconds on, so days of 23 or
    // 25 hours leave no gap and no overlap.
    const std::int64_t to = back == 0 ? now : local_time_from(now, -back + 1, false);
    days.push_back({"day", local_time_from(now, -back, false), to});
  }
  return days;
}

PeriodFold::PeriodFold(std::vector<PeriodBounds> periods, std::vector<PeriodBounds> days,
                       std::int64_t now)
    : now_(now) {
  // Periods and days share one list and one set of rules; period_count_ marks where the days
  // begin, and finish() splits the results there.
  for (PeriodBounds& bounds : periods) spans_.push_back({bounds, {}, {}, {}, Span::kBefore});
  for (PeriodBounds& bounds : days) spans_.push_back({bounds, {}, {}, {}, Span::kBefore});
  period_count_ = periods.size();
}

void PeriodFold::add(const RunTotals& run, std::size_t line) {
  std::int64_t time = run.time;
  if (time > now_) {
    warnings_.push_back("line " + std::to_string(line) + " is a record from the future (" +
                        iso_time(time, run.utc_offset) + ", after this run)");
  }
  // Times handed to fold() must not go down, since a span's stage only moves forward. After a run
  // at 1000, one at 900 is folded at 1000.
  if (last_ && time < latest_) {
    warnings_.push_back("line " + std::to_string(line) +
                        " is earlier than the record before it (the clock was set back): "
                        "counted at that record's time");
    time = latest_;
  }
  fold(run, time, line);
}

std::int64_t PeriodFold::earliest_start() const {
  // Starting from now_ gives an answer when there are no spans at all.
  std::int64_t earliest = now_;
  for (const Span& span : spans_) earliest = std::min(earliest, span.bounds.from);
  return earliest;
}

// Adds one run's step to the sum and moves each span along. The first run adds nothing, as what
// came before it is unknown: a searched count of 100, 130 and then 10 after a restart gives sums
// of 0, 30 and 40. A step belongs to the period of the later run, so calls between a run last
// night and one this morning count for today.
void PeriodFold::fold(const RunTotals& run, std::int64_t time, std::size_t line) {
  const HistoryCounts before_run = sum_;
  if (last_) {
    const HistoryCounts step = step_between(*last_, run);
    for (std::size_t c = 0; c < kEventCount; ++c) sum_[c] += step[c];
  }
  // Each period changes only where the runs cross its start or its end.
  for (Span& span : spans_) {
    // A span that reaches up to now_ has no end here. Otherwise the current run, whose time equals
    // that exclusive end, would fall outside it.
    const bool before_end = time < span.bounds.to || span.bounds.to >= now_;
    if (span.stage == Span::kBefore && time >= span.bounds.from) {
      if (last_) span.before = before_run;
      if (before_end) span.first = Mark{sum_, run.time, run.utc_offset};
      // A run can pass over a whole period. The span then goes straight to kAfter without a first
      // run, and counts_of gives nothing for it.
      span.stage = before_end ? Span::kInside : Span::kAfter;
    } else if (span.stage == Span::kInside && !before_end) {
      // This run is past the end, so the sum before its step is the one at the last run inside.
      span.last = before_run;
      span.stage = Span::kAfter;
    }
  }
  latest_ = time;
  last_line_ = line;
  // last_ keeps the run's own time, while latest_ holds the one it was counted at; finish() uses
  // both.
  last_ = run;
}

HistoryPeriods PeriodFold::finish(const RunTotals& current) {
  HistoryPeriods result;
  if (!last_) {
    // A history that holds no run yet tells nothing of any period.
    result.periods.resize(period_count_);
    result.daily_calls.resize(spans_.size() - period_count_);
    return result;
  }
  // A copy, because the call to fold() below replaces last_.
  const RunTotals last = *last_;
  if (current.time < last.time) {
    result.warnings = warnings_;
    // The warnings so far are already in the result; clearing them keeps the insertion at the end
    // from adding them twice.
    warnings_.clear();
    result.warnings.push_back("this run's time is earlier than the last record's (line " +
                              std::to_string(last_line_) + "): the clock is set back");
  }
  result.since_last_run = PeriodCounts{"since_last_run", last.time, last.utc_offset,
                                       step_between(last, current), all_known()};
  // The current run is folded like a record, no earlier than the latest one. It has no line in the
  // file, hence 0.
  fold(current, std::max(current.time, latest_), 0);
  for (Span& span : spans_) {
    // Spans still open end with the sum that includes the current run.
    if (span.stage == Span::kInside) span.last = sum_;
  }
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const std::optional<PeriodCounts> counts = counts_of(spans_[i]);
    if (i < period_count_) {
      result.periods.push_back(counts);
    } else {
      result.daily_calls.push_back(
          counts ? std::optional<long long>(counts->counts[count_index("callers")]) : std::nullopt);
    }
  }
  result.warnings.insert(result.warnings.begin(), warnings_.begin(), warnings_.end());
  return result;
}

std::optional<PeriodCounts> PeriodFold::counts_of(const Span& span) {
  // No run in the period, or none that it could count from.
  if (!span.first || !span.last) return std::nullopt;
  PeriodCounts counts{
      span.bounds.key, span.bounds.from, local_utc_offset(span.bounds.from), {}, all_known()};
  HistoryCounts baseline = span.first->sum;
  // With a run before the period, the counts start from its sum: 30 before and 75 at the last run
  // give 45. Without one, they start at the first run inside, and `from` moves to that run's time
  // to say so.
  if (span.before) {
    baseline = *span.before;
  } else {
    counts.from = span.first->time;
    counts.from_offset = span.first->utc_offset;
  }
  for (std::size_t c = 0; c < kEventCount; ++c) counts.counts[c] = (*span.last)[c] - baseline[c];
  return counts;
}

HistoryPeriods history_periods(const std::vector<RunTotals>& records,
                               const std::vector<std::size_t>& lines, const RunTotals& current,
                               const std::vector<PeriodBounds>& periods,
                               const std::vector<PeriodBounds>& days) {
  PeriodFold fold(periods, days, current.time);
  // `lines` runs parallel to `records`; at() throws if it is shorter.
  for (std::size_t i = 0; i < records.size(); ++i) fold.add(records[i], lines.at(i));
  return fold.finish(current);
}

std::optional<NumbersFileTotals> numbers_file_totals(std::string_view bytes) {
  bool torn = false;
  std::vector<std::string_view> lines = csv_lines(bytes, torn);
  // Lines beyond the needed ones are ignored. A file cut within the last needed line is refused,
  // because its number may have lost digits: "12" could be the start of "1234".
  if (lines.size() < kNumbersFileLineCount || (torn && lines.size() == kNumbersFileLineCount)) {
    return std::nullopt;
  }
  NumbersFileTotals previous;
  previous.totals.start_time = lines[0];
  previous.totals.start_date = lines[1];
  std::size_t slot = 2;
  for (std::size_t i = 0; i < kEventCount; ++i) {
    // A count that is not shown takes no line, so `slot` stays put and `known` stays false for it.
    if (!kEvents[i].shown()) continue;
    std::string_view text = lines[slot++];
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const std::optional<long long> count = whole_number(text);
    if (!count) return std::nullopt;
    previous.totals.counts[i] = *count;
    previous.known[i] = true;
  }
  return previous;
}

std::optional<PeriodCounts> since_numbers_file(const NumbersFileTotals& previous,
                                               const RunTotals& current) {
  RunTotals comparable = previous.totals;
  for (std::size_t i = 0; i < kEventCount; ++i) {
    // Borrowing this run's value lets an unknown count pass same_log and gives it a step of 0;
    // `known` tells the reader that this 0 is not a finding.
    if (!previous.known[i]) comparable.counts[i] = current.counts[i];
  }
  if (!same_log(comparable, current)) return std::nullopt;
  return PeriodCounts{"since_last_run", std::nullopt, 0, step_between(comparable, current),
                      previous.known};
}

}  // namespace orbelin
