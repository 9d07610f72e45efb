// The one error type of the program. Every failing operation raises a RunError carrying the
// error number (1..255) and the source location of the statement that called the failing
// operation; nothing catches it except the failure stop at the top of the run.
#pragma once

#include <source_location>
#include <string_view>

namespace orbelin {

// The error numbers the program raises, with the messages of error_message().
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct RunError {
  int number;
  std::source_location where;
};

// Raises RunError{number, where}. Operations that can fail take their caller's location as a
// defaulted `std::source_location where = std::source_location::current()` and pass it here, so
// the report names the statement that called them.
[[noreturn]] void raise_error(int number, std::source_location where);

// The fixed message of an error number; "Unprintable error" for a number the program never raises.
std::string_view error_message(int number);

}  // namespace orbelin
