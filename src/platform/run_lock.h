// One run at a time in a directory. A run holds an exclusive flock(2) lock on its working
// directory (opened read-only) from start to end, so a run started by hand while cron's is still
// going waits for it instead of writing the same outputs at the same time. Runs in different
// directories never wait for each other.
//
// The lock is on the directory, not on one of its files: the program probes its input and
// output files for locks that other programs hold (host_files.h), and flock locks belong to an
// open file, so a run lock on ORBELIN.CFG would look to the run's own probe like another
// program's. Nothing opens the directory itself as a file, and it exists before ORBELIN.CFG is
// looked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/run_error.h"

namespace orbelin {

// The lock, held for as long as the object lives. Movable, not copyable; an empty one holds
// nothing.
class RunLock {
 public:
  // The host's handle of the locked directory (a file descriptor on POSIX); kNone for none.
  using Handle = std::intptr_t;
  static constexpr Handle kNone = -1;

  RunLock() = default;
  explicit RunLock(Handle handle) : handle_(handle) {}
  ~RunLock();
  RunLock(RunLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  RunLock& operator=(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  // Lets go of a held handle: one implementation for each host.
  static void release(Handle handle);

  Handle handle_ = kNone;
};

// How long a run waits for another run of the same directory to end.
constexpr std::chrono::milliseconds kRunLockPatience{30'000};

// Takes the run lock of the working directory, waiting up to `patience` while another run holds
// it (0: not at all); `on_wait`, when given, is called once before the wait begins (to say so on
// the panel). Raises 70 with the reason "another run held this directory for N seconds" when the
// wait is over ("another run holds this directory" when there was none), and 75 when the
// directory cannot be opened for reading (it may only be searched), since no lock can be taken
// then. A host whose file system has no flock locks (some network file systems) is run without
// the lock.
RunLock hold_run_lock(std::chrono::milliseconds patience = kRunLockPatience,
                      const std::function<void()>& on_wait = {},
                      Location where = Location::current());

}  // namespace orbelin
