// ORBELIN.BBS: the labelled statistics report, 25 lines, for the sysop to read.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "log/caller_stats.h"
#include "log/event_table.h"

namespace orbelin {

class Channels;

// The report's DOS name, in the current directory.
inline constexpr char kReportFileName[] = "ORBELIN.BBS";

// The report's statistics lines: for each shown event of the table, in order, its label joined to
// its count's number text.
std::vector<std::string> statistics_report_lines(std::span<const Event> table,
                                                 const CallerStats& stats);

// The report, without its line ends: the four header lines, the start time and date, and the
// statistics lines of kEvents.
std::vector<std::string> report_lines(const CallerStats& stats);

// Writes the lines into ORBELIN.BBS in the current directory on channel 1, each followed by
// CR LF, and closes it. Raises the open and write errors of the channel layer.
void write_report_file(const std::vector<std::string>& lines, Channels& channels);

}  // namespace orbelin
