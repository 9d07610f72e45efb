#include "platform/run_lock.h"

#include <algorithm>
#include <thread>

#include "platform/run_lock_wait.h"

namespace orbelin {

namespace {

// How often a waiting run tries the lock again: soon at first, so that it goes on within a
// millisecond or two of a short run ending, then every 10 ms (a flock call each time, nothing a
// machine notices, and runs queued behind each other follow each other closely).
constexpr std::chrono::nanoseconds kFirstPoll = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kLongestPoll = std::chrono::milliseconds(10);

}  // namespace

RunLock::~RunLock() {
  if (handle_ != kNone) release(handle_);
}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) release(handle_);
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

bool wait_for_run_lock(std::chrono::milliseconds patience, const std::function<void()>& on_wait,
                       const std::function<LockAttempt()>& attempt,
                       const std::function<std::string()>& directory_name, Location where) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  bool waiting = false;
  std::chrono::nanoseconds poll = kFirstPoll;
  for (;;) {
    const LockAttempt result = attempt();
    if (result != LockAttempt::kHeldByAnotherRun) return result == LockAttempt::kTaken;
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
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(poll, give_up - now));
    poll = std::min(poll * 2, kLongestPoll);
  }
}

}  // namespace orbelin
