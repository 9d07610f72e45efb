// ORBELIN.BBS: the labelled statistics report, 25 lines, for the sysop to read.
#pragma once

#include "console/console.h"
#include "log/caller_stats.h"
#include "textio/channels.h"

namespace orbelin {

// Shows the status text, writes ORBELIN.BBS in the current directory on channel 1 and closes it.
// Raises the open and write errors of the channel layer.
void write_report_file(const CallerStats& stats, Console& console, Channels& channels);

}  // namespace orbelin
