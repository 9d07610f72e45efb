// ORBELIN.BBS: the labelled statistics report, 25 lines, for the sysop to read.
#pragma once

#include <string>
#include <vector>

#include "log/caller_stats.h"

namespace orbelin {

class Channels;
class Console;

// The 25 lines of the report, without their line ends.
std::vector<std::string> report_lines(const CallerStats& stats);

// Shows the status text, writes ORBELIN.BBS in the current directory on channel 1 and closes it.
// Raises the open and write errors of the channel layer.
void write_report_file(const CallerStats& stats, Console& console, Channels& channels);

}  // namespace orbelin
