/*
 * Carries the history file through a run: reads it into period counts, appends this run's record,
 * and words the outcome as warnings and JSON. read_history_run streams the file through a
 * HistoryReader into a PeriodFold and leaves the result in a HistoryRun, which the later functions
 * take as const. append_history_run has to come after it, because it compares the file then at the
 * path with what was noted while reading. Standard error and the JSON document both draw on
 * history_warnings, so they say the same.
 */
#include "app/history_run.h"

#include <functional>
#include <string_view>
#include <vector>

#include "app/dry_run.h"
#include "platform/host_path.h"
#include "stats/numbers_file.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

// Every byte of a file, read through one open and handed to `take` a block at a time; returns
// which file it was.
std::optional<FileIdentity> read_blocks(HostFiles& host, const std::string& path, Location where,
                                        const std::function<void(std::string_view)>& take) {
  std::unique_ptr<InputFile> file = host.open_for_reading(path, where);
  std::vector<char> buffer(64 * 1024);
  // A read of zero bytes ends the loop. The view covers just the bytes got and points into the
  // reused buffer, so `take` must copy what it wants to keep.
  while (const std::size_t got = file->read(buffer.data(), buffer.size(), where)) {
    take(std::string_view(buffer.data(), got));
  }
  file->close(where);
  // Asked of the opened file, not of the path, so it names the file whose bytes were read even if
  // the path has since been given to another.
  return file->identity();
}

std::string whole_file(HostFiles& host, const std::string& path, Location where) {
  std::string bytes;
  read_blocks(host, path, where, [&](std::string_view block) { bytes.append(block); });
  return bytes;
}

std::string absolute_path(HostFiles& host, const std::string& path, Location where) {
  if (is_absolute_host_path(path)) return path;
  const std::string directory = host.working_directory();
  if (directory.empty()) {
    raise_error(kPathNotFound, where, path, "the working directory is not known");
  }
  return absolute_host_path(path, directory);
}

// The numbers file of the previous run, where there is one to read.
std::optional<NumbersFileTotals> previous_numbers(HostFiles& host, Location where) {
  const DosPath name = resolve_dos_name(kNumbersFileName, host.working_directory(), {}, where);
  const std::string path = locate_on_host(name, host, where);
  // Tested before opening, so that a first run without a numbers file gets no value instead of an
  // error.
  if (host.entry_kind(path) != EntryKind::kFile) return std::nullopt;
  return numbers_file_totals(whole_file(host, path, where));
}

// An absent time becomes null; a time of 0 is a time like others and is written as one.
std::string json_time(const std::optional<std::int64_t>& time, int offset) {
  return time ? json_string(iso_time(*time, offset)) : std::string("null");
}

// Two levels of null: the whole period when there is none, or a single count that is not known. A
// known count of zero is written as 0, so a reader can tell "none" from "not known".
std::string json_period(const std::optional<PeriodCounts>& period) {
  if (!period) return "null";
  std::string json =
      "{\"from\": " + json_time(period->from, period->from_offset) + ", \"counts\": {";
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (i > 0) json += ", ";
    json += "\"" + std::string(kEvents[i].json_key) + "\": ";
    json += period->known[i] ? std::to_string(period->counts[i]) : std::string("null");
  }
  return json + "}}";
}

}  // namespace

HistoryRun read_history_run(HostFiles& host, const std::string& path, const CallerStats& stats,
                            std::int64_t now, Location where) {
  HistoryRun history;
  history.host_path = absolute_path(host, path, where);
  const EntryKind kind = host.entry_kind(history.host_path);
  // A FIFO would hold the run up until some program wrote to it.
  if (kind == EntryKind::kOther) {
    raise_error(kPathFileAccessError, where, history.host_path,
                "not a regular file, which a history must be");
  }
  history.existed = kind != EntryKind::kMissing;
  // The totals, the bounds and the days share one `now`, so a clock that moves on during the run
  // cannot put them in different periods.
  history.current = run_totals(stats, now, local_utc_offset(now));
  history.bounds = local_periods(now);
  history.days = local_days(now);
  // The records go straight into the periods: none is kept, however old the history.
  PeriodFold fold(history.bounds, history.days, now);
  if (history.existed) {
    // Blocks end wherever the read did, perhaps within a record, so the reader must see them in
    // order and finish() must follow the last.
    HistoryReader reader(&fold);
    history.identity = read_blocks(host, history.host_path, where,
                                   [&](std::string_view block) { reader.feed(block); });
    history.contents = reader.finish();
  }
  // Asked before this run's own totals go into the fold, so it speaks of the file's records alone.
  const bool no_record = fold.empty();
  history.periods = fold.finish(history.current);
  if (no_record) {
    if (const std::optional<NumbersFileTotals> previous = previous_numbers(host, where)) {
      history.periods.since_last_run = since_numbers_file(*previous, history.current);
    }
  }
  return history;
}

void append_history_run(HostFiles& host, const HistoryRun& history, Location where) {
  if (!history.contents.appendable) return;
  // What stands there now must be what the run read: an output of the run written onto the
  // history's path (under another name) made or replaced the file meanwhile.
  const auto refuse = [&] {
    raise_error(kPathFileAccessError, where, history.host_path,
                "not the history the run read: an output of this run was written there");
  };
  // Looked at before opening, since afterwards a file made by the open could not be told from one
  // that already stood there.
  if (!history.existed && host.entry_kind(history.host_path) != EntryKind::kMissing) refuse();
  std::unique_ptr<OutputFile> file = host.open_for_appending(history.host_path, where);
  const std::optional<FileIdentity> appended = file->identity();
  // Compares the file opened for writing, before a byte goes into it. Where either identity is
  // unknown the comparison is passed over.
  if (history.existed && history.identity && appended && *appended != *history.identity) {
    refuse();
  }
  const std::string bytes = history_append(history.contents, history.current);
  file->write(bytes.data(), bytes.size(), where);
  file->close(where);
}

std::vector<std::string> history_warnings(const HistoryRun& history) {
  std::vector<std::string> warnings = history.contents.warnings;
  warnings.insert(warnings.end(), history.periods.warnings.begin(), history.periods.warnings.end());
  if (!history.contents.appendable) {
    warnings.push_back(history.contents.refusal + ": this run's record is not appended");
  }
  return warnings;
}

std::string history_diagnostics(const HistoryRun& history) {
  std::string lines;
  for (const std::string& warning : history_warnings(history)) {
    lines += "orbelin: history " + quoted_name(history.host_path) + ": " + warning + "\n";
  }
  return lines;
}

std::string history_json_members(const HistoryRun& history) {
  std::string json = "  \"since_last_run\": " + json_period(history.periods.since_last_run) +
                     ",\n  \"periods\": {\n";
  for (std::size_t i = 0; i < history.periods.periods.size(); ++i) {
    // bounds and periods run in parallel: the key at index i names the counts at index i, so their
    // order must stay the same.
    json += "    \"" + std::string(history.bounds[i].key) +
            "\": " + json_period(history.periods.periods[i]);
    json += i + 1 < history.periods.periods.size() ? ",\n" : "\n";
  }
  json += "  },\n  \"history_warnings\": [";
  const std::vector<std::string> warnings = history_warnings(history);
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    json += (i > 0 ? ", " : "") + json_string(warnings[i]);
  }
  return json + "]\n";
}

}  // namespace orbelin
