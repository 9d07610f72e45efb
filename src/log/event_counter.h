// Counting the events of the callers log: nineteen keywords, each found as an exact byte
// substring anywhere in a line, each adding 1.0 at most once per line.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"
#include "log/caller_stats.h"
#include "log/site_config.h"
#include "textio/channels.h"

namespace orbelin {

struct EventKeyword {
  std::string_view text;
  float CallerStats::*count;
};

// The keyword table, in the order of the counts of CallerStats.
extern const std::array<EventKeyword, 19> kEventKeywords;

// Adds 1.0 to the count of every keyword that occurs in the line.
void count_line(std::string_view line, CallerStats& stats);

// Adds to the counts what count_line adds for each line of `lines`: whole lines, each followed
// by its CR or CR LF end, as Channels::read_plain_lines hands them out.
void count_lines(std::string_view lines, CallerStats& stats);

// Shows the status text, opens log_directory + "\CALLERS.LOG" on channel 1, cuts the start stamp
// from the first line, counts every further line (at least one must follow: 62 otherwise), sets
// unknown_speed_calls and closes the channel. Raises the open and read errors of the channel
// layer and those of the start stamp.
CallerStats scan_callers_log(const SiteConfig& config, Console& console, Channels& channels);

}  // namespace orbelin
