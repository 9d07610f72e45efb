#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/posix/calls.h"
#include "platform/run_lock.h"

namespace orbelin {

namespace {

// How often a waiting run tries the lock again: soon at first, so that it goes on within a
// millisecond or two of a short run ending, then every 10 ms (a flock call each time, nothing a
// machine notices, and runs queued behind each other follow each other closely).
constexpr std::chrono::nanoseconds kFirstPoll = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kLongestPoll = std::chrono::milliseconds(10);

std::string directory_name() {
  const std::string path = posix::current_directory();
  return path.empty() ? "." : path;
}

}  // namespace

RunLock::~RunLock() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

RunLock hold_run_lock(std::chrono::milliseconds patience, const std::function<void()>& on_wait,
                      Location where) {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // flock needs the directory open for reading: a directory that may only be searched (mode
  // 0300, say) cannot be locked, and a run there could meet another one at any step.
  if (fd < 0 && errno == EACCES) {
    raise_error(kPathFileAccessError, where, directory_name(),
                "the directory cannot be read, so no lock can keep another run out of it "
                "(give its owner read permission: chmod u+r)");
  }
  // A directory that cannot be opened otherwise (removed) is met again, with its own error,
  // when ORBELIN.CFG is.
  if (fd < 0) return RunLock();
  RunLock lock(fd);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  bool waiting = false;
  std::chrono::nanoseconds poll = kFirstPoll;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return RunLock();
    if (!waiting && on_wait) on_wait();
    waiting = true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up) {
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(patience).count();
      raise_error(kPermissionDenied, where, directory_name(),
                  seconds == 0 ? std::string("another run holds this directory")
                               : "another run held this directory for " + std::to_string(seconds) +
                                     (seconds == 1 ? " second" : " seconds"));
    }
    posix::sleep_nanoseconds(
        static_cast<long>(std::min<std::chrono::nanoseconds>(poll, give_up - now).count()));
    poll = std::min(poll * 2, kLongestPoll);
  }
  return lock;
}

}  // namespace orbelin
