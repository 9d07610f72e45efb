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
