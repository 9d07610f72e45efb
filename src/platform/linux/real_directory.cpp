// The folder a drive is mapped onto, resolved on Linux: walked first as every path the program
// opens is walked (linux/walk.h), then spelled as the host spells it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/walk.h"
#include "platform/posix/calls.h"
#include "platform/process.h"

namespace orbelin {

std::string real_directory(const std::string& path, std::string& resolved) {
  // Walked first as the program walks every path it opens, so that a drive mapped through a
  // link is refused where a file reached through that link would be.
  const std::string absolute =
      !path.empty() && path[0] == '/' ? path : posix::current_directory() + "/" + path;
  try {
    posix::walk_host_path(absolute, true, {});
  } catch (const RunError& refused) {
    return refused.reason;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::strerror(errno);
  resolved = real;
  std::free(real);
  struct stat status {};
  if (::stat(resolved.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

}  // namespace orbelin
