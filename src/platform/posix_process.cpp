#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_calls.h"
#include "platform/process.h"

namespace orbelin {

std::string enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {};
  return std::strerror(errno);
}

bool write_standard_output(std::string_view bytes) {
  return posix::write_all(STDOUT_FILENO, bytes);
}

bool write_standard_error(std::string_view bytes) { return posix::write_all(STDERR_FILENO, bytes); }

}  // namespace orbelin
