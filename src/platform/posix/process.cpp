/*
 * Tells the program about its own process and writes to its standard streams. Failures come back
 * as values, such as a reason text, an empty optional or false, and both output functions share
 * one helper that turns errno into words.
 */
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/calls.h"
#include "platform/process.h"

namespace orbelin {

std::vector<std::string> program_arguments(int argc, char** argv) {
  // Skips the program's name; with an argc of 0 both ends are `argv`, giving an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : argc), argv + argc);
}

// An empty result means success; otherwise it is the host's reason.
std::string enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {};
  return std::strerror(errno);
}

// Linux tells the processors a process may run on (taskset, a container's share) in one call;
// other hosts tell those online.
unsigned processors_available() {
#ifdef __linux__
  cpu_set_t allowed;
  // This fails where the kernel's processor mask is larger than cpu_set_t; the count of those
  // online then serves instead.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives nothing, while one set to an empty value gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

bool write_all(int handle, std::string_view bytes, std::string* reason) {
  if (posix::write_all(handle, bytes)) return true;
  // posix::write_all leaves errno 0 when a write took nothing, for which strerror would describe a
  // success.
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
