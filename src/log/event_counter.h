// Counting the events of the callers log: nineteen keywords, each found as an exact byte
// substring anywhere in a line, each adding 1.0 at most once per line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kernel/kernel.h"
#include "log/caller_stats.h"
#include "log/keyword_matcher.h"
#include "log/site_config.h"
#include "textio/channels.h"

namespace orbelin {

struct EventKeyword {
  std::string_view text;
  float CallerStats::*count;
};

// The keyword table, in the order of the counts of CallerStats.
extern const std::array<EventKeyword, 19> kEventKeywords;

// The matcher for the texts of kEventKeywords, bit i for entry i; built on first use.
const KeywordMatcher& event_keyword_matcher();

// How many lines held each keyword of kEventKeywords, by index, as whole numbers: parts of a
// log are tallied apart and their tallies added before they become counts.
using EventTally = std::array<std::uint64_t, 19>;

// Adds one to the tally of every keyword that occurs in the line.
void tally_line(std::string_view line, EventTally& tally,
                const KernelOps& kernel = chosen_kernel());

// Adds to the tally what tally_line adds for each line of `lines`: whole lines, each followed
// by its CR or CR LF end, as Channels::read_plain_lines hands them out.
void tally_lines(std::string_view lines, EventTally& tally,
                 const KernelOps& kernel = chosen_kernel());

// Adds the tally to the counts as that many additions of 1.0 each would: a count stops growing
// at 16,777,216.
void add_tally(const EventTally& tally, CallerStats& stats);

// Adds 1.0 to the count of every keyword that occurs in the line.
void count_line(std::string_view line, CallerStats& stats);

// Adds to the counts what count_line adds for each line of `lines` (as tally_lines).
void count_lines(std::string_view lines, CallerStats& stats);

// Opens log_directory + "\CALLERS.LOG" on channel 1, cuts the start stamp
// from the first line, counts every further line (at least one must follow: 62 otherwise), sets
// unknown_speed_calls and closes the channel. A regular log of more than a few MiB is counted
// in pieces on `threads` threads (0: one per core, up to a cap; 1: in one pass through the
// channel), with the same result. Raises the open and read errors of the channel layer and
// those of the start stamp.
CallerStats scan_callers_log(const SiteConfig& config, Channels& channels, unsigned threads = 0);

}  // namespace orbelin
