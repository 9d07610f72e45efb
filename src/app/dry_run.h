// What a dry run prints instead of writing files: the report as the rehearsed run wrote
// ORBELIN.BBS, or the statistics as one JSON document.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "log/caller_stats.h"
#include "log/event_table.h"
#include "platform/rehearsal_host_files.h"
#include "platform/terminal.h"

namespace orbelin {

// The terminal as a dry run uses it: standard output carries the data, so it counts as no
// terminal at all; nothing is drawn, echo is left alone and no key is awaited. Bytes written still
// go to standard output (the report of a stop among them), and to standard error.
class DataOutputTerminal final : public Terminal {
 public:
  // Requires: `terminal` outlives this one.
  explicit DataOutputTerminal(Terminal& terminal) : terminal_(terminal) {}
  bool input_is_terminal() const override { return false; }
  bool output_is_terminal() const override { return false; }
  void write(std::string_view bytes) override { terminal_.write(bytes); }
  void write_error(std::string_view bytes) override { terminal_.write_error(bytes); }
  void set_echo(bool) override {}
  void wait_for_key() override {}

 private:
  Terminal& terminal_;
};

// After a run rehearsed over `rehearsal` that ended without a stop: for RunMode::kDryRun the
// bytes it wrote to ORBELIN.BBS, those a plain run writes; for RunMode::kJson,
// json_document(stats, warnings, more_members). Requires a dry-run mode.
std::string dry_run_output(const CallerStats& stats, RehearsalHostFiles& rehearsal, RunMode mode,
                           std::span<const std::string> warnings = {},
                           const std::string& more_members = "");

// One JSON object, ending in a line feed:
//   {"start_time": ..., "start_date": ..., "counts": {"callers": {"label": ..., "value": 8}, ...}}
// The texts are those of the report, blanks kept; "counts" is json_counts(kEvents, stats). With
// warnings, "warnings" follows "counts" (json_warnings); `more_members`, lines indented by two
// blanks and ending in a line end, follow them.
std::string json_document(const CallerStats& stats, std::span<const std::string> warnings = {},
                          const std::string& more_members = "");

// The member that follows the last one of a document when there are warnings:
//   ,\n  "warnings": [\n    "...",\n    "..."\n  ]
// (each a JSON string, ASCII); empty when there are none.
std::string json_warnings(std::span<const std::string> warnings);

// The bytes as a JSON string, quotes included, in ASCII only: code page 437 bytes above 7Fh as
// \uXXXX escapes of the Unicode characters they stand for, control bytes and 7Fh as \u00XX
// (or \b \f \n \r \t), '"' and '\' escaped.
std::string json_string(std::string_view bytes);

// The members of the "counts" object, one a line, indented by four blanks: for each event of
// the table, in table order (for kEvents the order of the numbers file, with speed_lines before
// the count derived from it), its key, its report label ("Total Callers  :"; null for a count
// the report does not show) and its value as a whole number.
std::string json_counts(std::span<const Event> table, const CallerStats& stats);

}  // namespace orbelin
