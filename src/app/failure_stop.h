// The one place a failed run ends: the report line, every channel closed (an output not yet
// finished is discarded, its old file left as it was), a key wait when a user is at the
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/run_error.h"
#include "platform/terminal.h"

namespace orbelin {

class Channels;
class Console;

// The report line without its line ends, e.g.
// "File not found in module ORBELIN  at address 1F00:3A7C".
std::string failure_report(const RunError& error);

// The line for standard error that says what failed, without its line end:
// "orbelin: <activity>: <DOS name> (<host path>): <reason>", e.g.
// "orbelin: reading the callers log: 'LOGS\CALLERS.LOG' ('/srv/bbs/LOGS/CALLERS.LOG'): No such
// file or directory". The names are quoted (run_error.h's quoted). Each part that the error
// leaves empty is left out with its punctuation; without a reason of its own the line ends in the
// error's message.
std::string failure_diagnostic(const RunError& error, std::string_view activity);

// What a --json run prints when it stops, instead of the report line: one JSON object ending in
// a line feed,
//   {"error": {"number": 76, "message": "Path not found", "address": "1F00:2C56",
//              "activity": ..., "dos_name": ..., "host_path": ..., "reason": ...}}
// with "activity" (the step, as on standard error), "dos_name", "host_path", "reason" and
// "config_lines" (the lines of ORBELIN.CFG the failure comes from, as an array of numbers) only
// where known, and after "error" the run's warnings where there are any (json_warnings). ASCII
// only: the DOS name as code page 437, the host path and reason as UTF-8 where they are valid
// UTF-8 (code page 437 byte by byte where not), as \u escapes.
std::string failure_json(const RunError& error, std::string_view activity,
                         std::span<const std::string> warnings = {});

// For the last stop (memory_reserve.h), which may allocate nothing: the same texts for an error
// without a file, written into `buffer` (of `size` bytes, cut short if too small) and returned
// as a view of it. The report with its line ends; the JSON document; the line for standard error
// with its line end.
std::string_view failure_report_without_memory(char* buffer, std::size_t size, int number,
                                               const Location& where) noexcept;
std::string_view failure_json_without_memory(char* buffer, std::size_t size, int number,
                                             const Location& where,
                                             std::string_view activity) noexcept;
std::string_view failure_diagnostic_without_memory(char* buffer, std::size_t size, int number,
                                                   std::string_view activity) noexcept;

// The statement part of the address: the same statement always gives the same value, different
// statements (almost always) different ones.
std::uint16_t statement_address(const Location& where);

// Writes CR LF, the report line and CR LF through the console; closes every channel (outputs
// still open are discarded: see Channels::abandon_all) and calls `after_closing` (the run lets
// go of its directory then: nothing is written after the stop, and a sysop who never presses
// the key must not hold up every later run); writes the run's warnings, one a line, and the line
// that says what failed (failure_diagnostic, with `activity`) for standard error (drawn below
// the report when standard error is the terminal: Console::write_error); then, when standard
// input and output are both the terminal, prompts "Hit any key to return to system" and waits
// for one key. Returns the exit status: the error number.
int failure_stop(const RunError& error, std::string_view activity, Console& console,
                 Channels& channels, Terminal& terminal, std::span<const std::string> warnings = {},
                 const std::function<void()>& after_closing = {});

}  // namespace orbelin
