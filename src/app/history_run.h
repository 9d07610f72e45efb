// The history of runs in a run (--history=FILE or ORBELIN_HISTORY): read once after the callers
// log, before any output is written; its periods shown by the JSON document and the web page;
// this run's record appended after every other output, by a real run only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log/caller_stats.h"
#include "platform/host_files.h"
#include "stats/history.h"

namespace orbelin {

// The environment variable that names the history for a run from cron or a timer; --history
// wins over it.
inline constexpr std::string_view kHistoryVariable = "ORBELIN_HISTORY";

// The history as this run found it, and what it makes of the periods.
struct HistoryRun {
  std::string host_path;                 // absolute
  bool existed = false;                  // the file was there when it was read
  std::optional<FileIdentity> identity;  // which file was read, where the host tells
  HistoryContents contents;
  RunTotals current;
  std::vector<PeriodBounds> bounds;  // the periods, as local_periods gives them
  std::vector<PeriodBounds> days;    // the last 30 days, as local_days gives them
  HistoryPeriods periods;
};

// Reads the history at `path` (a host path, relative to the working directory unless it starts
// with '/'; a missing file is an empty history) and works out the periods at `now` with this
// run's `stats`. Where the history holds no record yet, since_last_run comes from the numbers
// file the previous run left (ORBELIN.SOP, read before this run replaces it) when it counted the
// same log. Raises as HostFiles::open_for_reading does, 75 for a history that is not a regular
// file (a device or a FIFO), 76 for a relative path when the working directory is unknown.
HistoryRun read_history_run(HostFiles& host, const std::string& path, const CallerStats& stats,
                            std::int64_t now, Location where = Location::current());

// Appends this run's record (HostFiles::open_for_appending: one write, synced) when the history
// may be appended to. Raises 75 when the file is not the one read (or one stands where none was
// read): an output of the run was written onto it; otherwise as open_for_appending and
// OutputFile::write do.
void append_history_run(HostFiles& host, const HistoryRun& history,
                        Location where = Location::current());

// The history's warnings, and why nothing is appended when nothing is, one line each.
std::vector<std::string> history_warnings(const HistoryRun& history);

// What the history says on standard error, one "orbelin: history ..." line each: its warnings,
// and why nothing is appended when nothing is. Empty when all is well.
std::string history_diagnostics(const HistoryRun& history);

// The JSON document's members for the history, each line ending in ",\n" but the last, which
// ends in "\n", indented by two blanks: "since_last_run", "periods" and "history_warnings".
std::string history_json_members(const HistoryRun& history);

}  // namespace orbelin
