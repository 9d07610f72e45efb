// The run's statistics: the start stamp and the event counts of the callers log.
#pragma once

#include <cstdint>

#include "log/start_stamp.h"

namespace orbelin {

// Counts are single-precision and grow by 1.0, so each stops by itself at 16,777,216.
struct CallerStats {
  StartStamp start;
  float callers = 0;
  float ansi_selections = 0;
  float new_users = 0;
  float password_failures = 0;
  float door_runs = 0;
  float private_messages = 0;
  float public_messages = 0;
  float deleted_messages = 0;
  float downloads = 0;
  float uploads = 0;
  float bbs_list_additions = 0;
  float sysop_comments = 0;
  float chat_requests = 0;
  float calls_300 = 0;
  float calls_1200 = 0;
  float calls_2400 = 0;
  float calls_9600 = 0;
  float speed_lines = 0;
  float dos_drops = 0;
  float unknown_speed_calls = 0;  // callers - speed_lines, set at the end of the scan
  // Not a count of the report: the LF bytes that the log's lines hold, each a line end of LF
  // alone, which ends no line, so that the line after it runs into the one before.
  std::uint64_t lone_line_feeds = 0;
};

}  // namespace orbelin
