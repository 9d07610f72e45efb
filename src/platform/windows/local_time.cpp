#include "platform/local_time.h"

namespace orbelin {

bool local_time(std::int64_t time, std::tm& fields, int& utc_offset) {
  const auto host_time = static_cast<std::time_t>(time);
  std::tm local{};
  if (::localtime_s(&local, &host_time) != 0) return false;
  // The local fields read back as if they were UTC: how far they stand from the time itself.
  std::tm as_utc = local;
  const std::time_t shifted = ::_mkgmtime(&as_utc);
  if (shifted == static_cast<std::time_t>(-1)) return false;
  fields = local;
  utc_offset = static_cast<int>(shifted - host_time);
  return true;
}

}  // namespace orbelin
