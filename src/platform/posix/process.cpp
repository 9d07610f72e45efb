#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/calls.h"
#include "platform/process.h"

namespace orbelin {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : argc), argv + argc);
}

std::string enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {};
  return std::strerror(errno);
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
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
