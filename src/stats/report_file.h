// ORBELIN.BBS: the labelled statistics report, 25 lines, for the sysop to read.
#pragma once

#include <string>
#include <vector>

#include "log/caller_stats.h"

namespace orbelin {

class Channels;

// The 25 lines of the report, without their line ends.
std::vector<std::string> report_lines(const CallerStats& stats);

// Writes the lines into ORBELIN.BBS in the current directory on channel 1, each followed by
// CR LF, and closes it. Raises the open and write errors of the channel layer.
void write_report_file(const std::vector<std::string>& lines, Channels& channels);

}  // namespace orbelin
