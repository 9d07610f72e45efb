/*
 * Wraps POSIX calls so that callers neither free buffers nor handle interruptions: sleeping and
 * writing resume after EINTR, and a guard closes the descriptor it holds.
 */
#include "platform/posix/calls.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orbelin::posix {

std::string current_directory() {
  char* path = ::getcwd(nullptr, 0);  // sized by the C library, so no length limit
  if (!path) return "";
  std::string result = path;
  std::free(path);
  return result;
}

unsigned effective_user() {
  static const uid_t user = ::geteuid();
  return user;
}

unsigned effective_group() {
  static const gid_t group = ::getegid();
  return group;
}

void sleep_nanoseconds(long nanoseconds) {
  struct timespec left {
    0, nanoseconds
  };
  // An interrupted nanosleep stores the time remaining in `left`, so each retry sleeps only the
  // rest.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a stale value would pass for the reason.
      if (n == 0) errno = 0;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // The other guard lets go first, so the descriptor never has two owners.
  if (this != &other) reset(other.release());
  return *this;
}

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace orbelin::posix
