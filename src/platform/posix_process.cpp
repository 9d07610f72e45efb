/*
 * Process-level calls for the working directory, environment and standard streams, reporting
 * failure by return value. The directory functions return an empty string on success, otherwise
 * the reason as text. The stream writers share one helper, return false on failure and give the
 * reason through an optional pointer.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix_calls.h"
#include "platform/posix_walk.h"
#include "platform/process.h"

namespace orbelin {

// Moves the whole process, so relative paths passed to real_directory afterwards start from the
// new directory.
std::string enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {};
  return std::strerror(errno);
}

std::string real_directory(const std::string& path, std::string& resolved) {
  // Walked first as the program walks every path it opens, so that a drive mapped through a
  // link is refused where a file reached through that link would be.
  const std::string absolute =
      !path.empty() && path[0] == '/' ? path : posix::current_directory() + "/" + path;
  try {
    posix::walk_host_path(absolute, posix::LinkRules::kEnforced, true, {});
  } catch (const RunError& refused) {
    return refused.reason;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::strerror(errno);
  // Set before the directory check below, so `resolved` can hold a path even when a reason is
  // returned.
  resolved = real;
  std::free(real);
  struct stat status {};
  if (::stat(resolved.c_str(), &status) != 0) return std::strerror(errno);
  // realpath also accepts a regular file, which is refused here.
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Unset gives nullopt; set but empty gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

bool write_all(int handle, std::string_view bytes, std::string* reason) {
  if (posix::write_all(handle, bytes)) return true;
  if (reason) *reason = errno != 0 ? std::strerror(errno) : "the stream took no more bytes";
  return false;
}

}  // namespace

bool write_standard_output(std::string_view bytes, std::string* reason) {
  return write_all(STDOUT_FILENO, bytes, reason);
}

bool write_standard_error(std::string_view bytes, std::string* reason) {
  return write_all(STDERR_FILENO, bytes, reason);
}

}  // namespace orbelin
