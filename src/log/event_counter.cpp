#include "log/event_counter.h"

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

void count_line(std::string_view, CallerStats&) {}  // placeholder

CallerStats scan_callers_log(const SiteConfig&, Console&, Channels&) { return {}; }  // placeholder

}  // namespace orbelin
