#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/calls.h"
#include "platform/run_lock.h"
#include "platform/run_lock_wait.h"

namespace orbelin {

namespace {

std::string directory_name() {
  const std::string path = posix::current_directory();
  return path.empty() ? "." : path;
}

}  // namespace

void RunLock::release(Handle handle) { ::close(static_cast<int>(handle)); }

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
  const auto attempt = [fd] {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::kTaken;
    return errno == EWOULDBLOCK || errno == EINTR ? LockAttempt::kHeldByAnotherRun
                                                  : LockAttempt::kNotSupported;
  };
  if (!wait_for_run_lock(patience, on_wait, attempt, directory_name, where)) return RunLock();
  return lock;
}

}  // namespace orbelin
