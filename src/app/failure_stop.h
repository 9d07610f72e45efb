// The one place a failed run ends: the report line, every channel closed (an output not yet
// finished is discarded, its old file left as it was), a key wait when a user is at the
// terminal.
#pragma once

#include <cstdint>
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
// "orbelin: reading the callers log: LOGS\CALLERS.LOG (/srv/bbs/LOGS/CALLERS.LOG): No such file
// or directory". Each part that the error leaves empty is left out with its punctuation; without
// a reason of its own the line ends in the error's message.
std::string failure_diagnostic(const RunError& error, std::string_view activity);

// The statement part of the address: the same statement always gives the same value, different
// statements (almost always) different ones.
std::uint16_t statement_address(const Location& where);

// Writes CR LF, the report line and CR LF through the console, closes every channel (outputs
// still open are discarded: see Channels::abandon_all), and, when standard input and output are
// both the terminal, prompts "Hit any key to return to system" and waits for one key. Returns the
// exit status: the error number.
int failure_stop(const RunError& error, Console& console, Channels& channels, Terminal& terminal);

}  // namespace orbelin
