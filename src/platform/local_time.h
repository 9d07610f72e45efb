// The host's local time, as its time zone rules give it (TZ honoured where the host reads it).
#pragma once

#include <cstdint>
#include <ctime>

namespace orbelin {

// The local calendar fields of `time` (seconds since the epoch) and their offset from UTC in
// seconds (east positive). False, the fields and offset left as given, where the host cannot
// tell. Never raises.
bool local_time(std::int64_t time, std::tm& fields, int& utc_offset);

}  // namespace orbelin
