/*
 * Converts into a local copy first, so a failed localtime_r leaves the caller's fields and offset
 * untouched.
 */
#include "platform/local_time.h"

namespace orbelin {

bool local_time(std::int64_t time, std::tm& fields, int& utc_offset) {
  const auto host_time = static_cast<std::time_t>(time);
  std::tm local{};
  if (::localtime_r(&host_time, &local) == nullptr) return false;
  fields = local;
  utc_offset = static_cast<int>(local.tm_gmtoff);
  return true;
}

}  // namespace orbelin
