// Counting the events of the callers log: the keywords of the event table, each found as an
// exact byte substring anywhere in a line, each adding 1.0 at most once per line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kernel/kernel.h"
#include "log/caller_stats.h"
#include "log/event_table.h"
#include "log/keyword_matcher.h"
#include "log/site_config.h"
#include "textio/channels.h"

namespace orbelin {

// The matcher for the keywords of a table's searched events, bit k for the k-th of them, in their
// buckets.
KeywordMatcher keyword_matcher_for(std::span<const Event> table);

// The matcher for the searched events of kEvents; built on first use.
const KeywordMatcher& event_keyword_matcher();

// How many lines held the keyword of each searched event of kEvents (entry k for the k-th of
// them), as whole numbers: parts of a log are tallied apart and their tallies added before they
// become counts.
using EventTally = std::array<std::uint64_t, kSearchedEvents>;

// Adds one to the tally of every keyword that occurs in the line.
void tally_line(std::string_view line, EventTally& tally,
                const KernelOps& kernel = chosen_kernel());

// Adds to the tally what tally_line adds for each line of `lines`: whole lines, each followed
// by its CR or CR LF end, as TextChannel::read_plain_lines hands them out. Returns the LF bytes
// that the lines hold (those with no CR right before them, the first byte included): each a line
// end of LF alone.
std::uint64_t tally_lines(std::string_view lines, EventTally& tally,
                          const KernelOps& kernel = chosen_kernel());

// Adds `lines` to the count as that many additions of 1.0 each would: a count stops growing at
// 16,777,216.
void add_to_count(float& count, std::uint64_t lines);

// Adds the tally of a table's searched events (entry k for the k-th of them) to their counts, as
// add_to_count does. Requires tally.size() == searched_events(table).
void add_tally(std::span<const Event> table, std::span<const std::uint64_t> tally,
               CallerStats& stats);

// add_tally over kEvents.
void add_tally(const EventTally& tally, CallerStats& stats);

// The warning for a log whose lines hold `line_feeds` LF bytes (CallerStats::lone_line_feeds,
// not 0): how many of its lines end in LF alone, what that does to the counts, and the command
// that converts the log.
std::string lone_line_feed_warning(const SiteConfig& config, std::uint64_t line_feeds);

// Opens log_directory + "\CALLERS.LOG" on channel 1, cuts the start stamp
// from the first line, counts every further line (at least one must follow: 62 otherwise), sets
// unknown_speed_calls and lone_line_feeds and closes the channel. A failure of the open that
// comes from line 1 of ORBELIN.CFG says so (blame_config_lines); a log that is empty or holds
// its start line alone says which, and what to do. A regular log of more than a few MiB is counted
// in pieces on `threads` threads (0: one per core, up to a cap; 1: in one pass through the
// channel), with the same result. Raises the open and read errors of the channel layer and
// those of the start stamp.
CallerStats scan_callers_log(const SiteConfig& config, Channels& channels, unsigned threads = 0);

}  // namespace orbelin
