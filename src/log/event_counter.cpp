#include "log/event_counter.h"

#include <bit>
#include <string>

#include "log/keyword_matcher.h"
#include "log/start_stamp.h"
#include "textio/dos_name.h"

namespace orbelin {

const std::array<EventKeyword, 19> kEventKeywords = {{
    {"CALLER #", &CallerStats::callers},
    {"ANSI Color Graphics Selected!", &CallerStats::ansi_selections},
    {"NEW USER ADDED", &CallerStats::new_users},
    {"Incorrect password", &CallerStats::password_failures},
    {"Executed Door", &CallerStats::door_runs},
    {"Non-Public msg", &CallerStats::private_messages},
    {"Public msg", &CallerStats::public_messages},
    {"Message deleted", &CallerStats::deleted_messages},
    {"Downloaded", &CallerStats::downloads},
    {"Uploaded", &CallerStats::uploads},
    {"added to BBS listing", &CallerStats::bbs_list_additions},
    {"Comment left for Sysop", &CallerStats::sysop_comments},
    {"Requested CHAT", &CallerStats::chat_requests},
    {"300", &CallerStats::calls_300},
    {"1200", &CallerStats::calls_1200},
    {"2400", &CallerStats::calls_2400},
    {"9600", &CallerStats::calls_9600},
    {"baud.", &CallerStats::speed_lines},
    {"DROPPED TO DOS", &CallerStats::dos_drops},
}};

void count_line(std::string_view line, CallerStats& stats) {
  // All nineteen substring tests in one pass over the line; bit k stands for keyword k.
  for (KeywordSet found = event_keyword_matcher().find_in(line); found != 0; found &= found - 1) {
    stats.*kEventKeywords[std::countr_zero(found)].count += 1.0f;
  }
}

void count_lines(std::string_view lines, CallerStats& stats) {
  if (lines.empty()) return;
  std::array<float, kEventKeywords.size()> counts;
  for (std::size_t k = 0; k < counts.size(); ++k) counts[k] = stats.*kEventKeywords[k].count;
  event_keyword_matcher().count_lines(lines, counts);
  for (std::size_t k = 0; k < counts.size(); ++k) stats.*kEventKeywords[k].count = counts[k];
}

CallerStats scan_callers_log(const SiteConfig& config, Console& console, Channels& channels) {
  console.show_status("           Reading CALLERS.LOG            ");
  channels.open_for_input(joined_name(config.log_directory, "\\CALLERS.LOG"), 1);
  CallerStats stats;
  stats.start = read_start_stamp(channels);
  // The read comes before the end test: a log must hold at least one line after its first.
  do {
    count_line(channels.read_line(1), stats);
    // The lines that follow whole in the channel's buffer, in one pass. Between them the end
    // test would find more to read, so testing once after them changes nothing.
    count_lines(channels.read_plain_lines(1), stats);
  } while (!channels.at_end(1));
  stats.unknown_speed_calls = stats.callers - stats.speed_lines;
  channels.close_channel(1);
  return stats;
}

}  // namespace orbelin
