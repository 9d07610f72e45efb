// The one error type of the program. Every failing operation raises a RunError carrying the
// error number (1..255) and the source location of the statement that called the failing
// operation; nothing catches it except the failure stop at the top of the run.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbelin {

// The error numbers the program raises, with the messages of error_message().
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kInternalError = 51,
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

// Where a statement of the program stands: the caller's file and line when used as
// `Location where = Location::current()` in a parameter list. There is no column: compilers
// disagree on the column of a call, and the address of a stop must be the same from every build
// of one source. (std::source_location would do, but clang 14 with libstdc++ 12 lacks it.)
class Location {
 public:
  static constexpr Location current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) noexcept {
    return Location(file, line);
  }
  // No statement in particular; for tests that do not look at locations.
  constexpr Location() noexcept : Location("", 0) {}

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr Location(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

struct RunError {
  RunError(int number, Location where, std::string host_path = {}, std::string reason = {})
      : number(number), where(where), host_path(std::move(host_path)), reason(std::move(reason)) {}

  int number;
  Location where;
  // What the failure concerns, for the line on standard error that names it; each may be empty.
  std::string dos_name;   // the file name as the program gave it ("ORBELIN.CFG")
  std::string host_path;  // the host path that name led to, where one was resolved
  std::string reason;     // the host's reason (its errno text), or the program's own
  // The lines of ORBELIN.CFG (from 1) that the failing name or value comes from, where it comes
  // from the configuration.
  std::vector<int> config_lines;
};

// Raises RunError{number, where}. Operations that can fail take their caller's location as a
// defaulted `Location where = Location::current()` and pass it here, so that the report names
// the statement that called them.
[[noreturn]] void raise_error(int number, Location where);

// Raises RunError{number, where} naming the host path concerned and the reason.
[[noreturn]] void raise_error(int number, Location where, std::string host_path,
                              std::string reason);

// Raises RunError{number, where} with the reason, for a value that comes from the lines of
// ORBELIN.CFG given.
[[noreturn]] void raise_config_error(int number, Location where, std::string reason,
                                     std::vector<int> config_lines);

// `text` quoted for a failure line, as GNU's tools quote file names (the shell-escape-always
// style): 'text' in single quotes, so that blanks at either end show; control bytes, bytes above
// 7Fh (a byte-order mark among them) and DEL as $'\ooo' escapes ($'\t', $'\n', $'\r' for tab,
// LF and CR) between the quoted runs; a single quote as \'. The result reads back unchanged in
// a POSIX shell with $'' quoting.
std::string quoted_name(std::string_view text);

// The fixed message of an error number; "Unprintable error" for a number the program never raises.
std::string_view error_message(int number);

}  // namespace orbelin
