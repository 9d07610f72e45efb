// The event table's keywords as the tests, the fuzz targets and the benchmarks see them, and
// the counting of single lines and runs of lines into CallerStats that they compare with the
// plain rule (one substring test per keyword). The program itself tallies the log's lines and
// adds the tally once (log/event_counter.h); these add each tally at once.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "log/caller_stats.h"
#include "log/event_counter.h"
#include "log/event_table.h"

namespace orbelin {

struct EventKeyword {
  std::string_view text;
  float CallerStats::*count;
};

// The searched events of kEvents, in table order: bit and tally entry k stand for the k-th.
inline constexpr std::array<EventKeyword, kSearchedEvents> kEventKeywords = [] {
  std::array<EventKeyword, kSearchedEvents> keywords{};
  std::size_t k = 0;
  for (const Event& event : kEvents) {
    if (event.searched()) keywords[k++] = {event.keyword, event.count};
  }
  return keywords;
}();

// Adds 1.0 to the count of every keyword that occurs in the line.
inline void count_line(std::string_view line, CallerStats& stats) {
  EventTally tally{};
  tally_line(line, tally);
  add_tally(tally, stats);
}

// Adds to the counts what count_line adds for each line of `lines` (as tally_lines).
inline void count_lines(std::string_view lines, CallerStats& stats) {
  EventTally tally{};
  tally_lines(lines, tally);
  add_tally(tally, stats);
}

}  // namespace orbelin
