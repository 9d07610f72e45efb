/*
 * Builds and throws the program's one error type, and makes the text that describes a failure. The
 * three raising functions differ only in how much they put into the error before throwing it. The
 * two text functions keep no state and do not throw errors of that type themselves, so a failure
 * report can call them in either order.
 */
#include "platform/run_error.h"

#include <utility>

namespace orbelin {

void raise_error(int number, Location where) { throw RunError(number, where); }

void raise_error(int number, Location where, std::string host_path, std::string reason) {
  throw RunError(number, where, std::move(host_path), std::move(reason));
}

void raise_config_error(int number, Location where, std::string reason,
                        std::vector<int> config_lines) {
  // The host path stays empty here, and the lines are set afterwards because the constructor has
  // no parameter for them.
  RunError error(number, where, "", std::move(reason));
  error.config_lines = std::move(config_lines);
  throw error;
}

std::string quoted_name(std::string_view text) {
  // Without this case no run would ever open, and an empty name would vanish from the line.
  if (text.empty()) return "''";
  // The run being written: plain bytes in '...', the others in $'...', a single quote bare.
  enum class Run { kNone, kPlain, kEscaped } run = Run::kNone;
  std::string result;
  // Closes the open run before starting another, so a'b gives 'a'\''b'; staying in the same run
  // adds nothing.
  const auto enter = [&](Run next) {
    if (next == run) return;
    if (run != Run::kNone) result += '\'';
    if (next == Run::kEscaped) result += '$';
    if (next != Run::kNone) result += '\'';
    run = next;
  };
  for (const char byte : text) {
    // Plain char may be signed; unsigned keeps bytes from 80h up out of the negative range for the
    // comparisons and shifts below.
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '\'') {
      enter(Run::kNone);
      result += "\\'";
    } else if (code >= 0x20 && code < 0x7F) {
      enter(Run::kPlain);
      result += byte;
    } else {
      enter(Run::kEscaped);
      if (byte == '\t' || byte == '\n' || byte == '\r') {
        result += byte == '\t' ? "\\t" : byte == '\n' ? "\\n" : "\\r";
      } else {
        // Always three octal digits: EFh is 239, giving 3, 5 and 7, so \357.
        result += '\\';
        result += static_cast<char>('0' + (code >> 6));
        result += static_cast<char>('0' + ((code >> 3) & 7));
        result += static_cast<char>('0' + (code & 7));
      }
    }
  }
  // Closes the last run; after a final single quote none is open.
  enter(Run::kNone);
  return result;
}

std::string_view error_message(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfStringSpace:
      return "Out of string space";
    case kDeviceFault:
      return "Device fault";
    case kInternalError:
      return "Internal error";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kBadFileMode:
      return "Bad file mode";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kDiskFull:
      return "Disk full";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kPermissionDenied:
      return "Permission denied";
    case kDiskNotReady:
      return "Disk not ready";
    case kDiskMediaError:
      return "Disk-media error";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

}  // namespace orbelin
