// The nineteen counts that both statistics files carry, in the order the files hold them, each
// with its label in the report. Line n + 2 of the numbers file and line n + 6 of the report hold
// count n of this table.
#pragma once

#include <array>
#include <string_view>

#include "log/caller_stats.h"

namespace orbelin {

struct StatisticsLine {
  std::string_view report_label;  // joined directly to the count's number text
  float CallerStats::*count;
};

// The labels are the report's own text as sysops know it, spelling included.
inline constexpr std::array<StatisticsLine, 19> kStatisticsLines = {{
    {"Total Callers  :", &CallerStats::callers},
    {"Total times ANSI was selected  :", &CallerStats::ansi_selections},
    {"Total new users added  :", &CallerStats::new_users},
    {"Password failures  :", &CallerStats::password_failures},
    {"Door Executions  :", &CallerStats::door_runs},
    {"Non-Public messages entered  :", &CallerStats::private_messages},
    {"Public messages entered  :", &CallerStats::public_messages},
    {"Messages deleted  :", &CallerStats::deleted_messages},
    {"Downloads  :", &CallerStats::downloads},
    {"Uploads  :", &CallerStats::uploads},
    {"BBS's added to list  :", &CallerStats::bbs_list_additions},
    {"Comments left to SYSOP  :", &CallerStats::sysop_comments},
    {"Requests for CHAT  :", &CallerStats::chat_requests},
    {"Number of callers at 300 bps  :", &CallerStats::calls_300},
    {"Number of callers at 1200 bps  :", &CallerStats::calls_1200},
    {"Number of callers at 2400 bps  :", &CallerStats::calls_2400},
    {"Number of callers at 9600 bps  :", &CallerStats::calls_9600},
    {"Number of callers at an unknown or higher baud  :", &CallerStats::unknown_speed_calls},
    {"Dropped to DOS  :", &CallerStats::dos_drops},
}};

}  // namespace orbelin
