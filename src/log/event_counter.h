// Counting the events of the callers log: the keywords of the event table, each found as an
// exact byte substring anywhere in a line, each adding 1.0 at most once per line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/kernel.h"
#include "log/caller_stats.h"
#include "log/event_table.h"
#include "log/keyword_matcher.h"
#include "log/site_config.h"
#include "textio/channels.h"

namespace orbelin {

struct EventKeyword {
  std::string_view text;
  float CallerStats::*count;
};

// The searched events of kEvents, in table order: the keyword table.
inline constexpr std::array<EventKeyword, kSearchedEvents> kEventKeywords = [] {
  std::array<EventKeyword, kSearchedEvents> keywords{};
  std::size_t k = 0;
  for (const Event& event : kEvents) {
    if (event.searched()) keywords[k++] = {event.keyword, event.count};
  }
  return keywords;
}();

// The matcher for the keywords of a table's searched events, bit k for the k-th of them, in their
// buckets.
template <class Stats>
KeywordMatcher keyword_matcher_for(std::span<const BasicEvent<Stats>> table) {
  std::vector<std::string_view> texts;
  std::vector<std::uint8_t> buckets;
  for (const BasicEvent<Stats>& event : table) {
    if (!event.searched()) continue;
    texts.push_back(event.keyword);
    buckets.push_back(event.bucket);
  }
  return KeywordMatcher(texts, buckets);
}

// The matcher for kEventKeywords; built on first use.
const KeywordMatcher& event_keyword_matcher();

// How many lines held each keyword of kEventKeywords, by index, as whole numbers: parts of a
// log are tallied apart and their tallies added before they become counts.
using EventTally = std::array<std::uint64_t, kSearchedEvents>;

// Adds one to the tally of every keyword that occurs in the line.
void tally_line(std::string_view line, EventTally& tally,
                const KernelOps& kernel = chosen_kernel());

// Adds to the tally what tally_line adds for each line of `lines`: whole lines, each followed
// by its CR or CR LF end, as Channels::read_plain_lines hands them out.
void tally_lines(std::string_view lines, EventTally& tally,
                 const KernelOps& kernel = chosen_kernel());

// Adds `lines` to the count as that many additions of 1.0 each would: a count stops growing at
// 16,777,216.
void add_to_count(float& count, std::uint64_t lines);

// Adds the tally of a table's searched events (entry k for the k-th of them) to their counts, as
// add_to_count does. Requires tally.size() == searched_events(table).
template <class Stats>
void add_tally(std::span<const BasicEvent<Stats>> table, std::span<const std::uint64_t> tally,
               Stats& stats) {
  std::size_t k = 0;
  for (const BasicEvent<Stats>& event : table) {
    if (event.searched()) add_to_count(stats.*event.count, tally[k++]);
  }
}

// add_tally over kEvents.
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
