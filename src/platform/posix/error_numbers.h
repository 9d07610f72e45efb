// How the POSIX host files turn an errno value into the program's error number. Only the POSIX
// implementation and its tests use this; the rest of the program sees RunError alone.
#pragma once

namespace orbelin {

// The kinds of host call whose failures the POSIX host files report.
enum class HostCall { kOpenForReading, kOpenForWriting, kRead, kWrite, kClose };

// The error number raised when `call` fails with errno `host_error`. Never raises.
int error_number_for(HostCall call, int host_error);

}  // namespace orbelin
