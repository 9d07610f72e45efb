/*
 * Turns failures of chdir and write into the host's text for errno instead of raising, and sends
 * both standard streams through one loop that carries on after short writes.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orbelin {

namespace {

bool write_all(int handle, std::string_view bytes, std::string* reason) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle, bytes.data(), bytes.size());
    // A signal came before any byte was taken, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    // Zero fails as well: bytes remain, and retrying could loop without end.
    if (n <= 0) {
      if (reason) *reason = n < 0 ? std::strerror(errno) : "the stream took no more bytes";
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {};
  return std::strerror(errno);
}

bool write_standard_output(std::string_view bytes, std::string* reason) {
  return write_all(STDOUT_FILENO, bytes, reason);
}

bool write_standard_error(std::string_view bytes, std::string* reason) {
  return write_all(STDERR_FILENO, bytes, reason);
}

}  // namespace orbelin
