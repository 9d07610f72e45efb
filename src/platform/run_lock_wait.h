// The wait for the run lock that every host shares: the host only says whether its lock could be
// taken. Only the hosts' run_lock.cpp include this.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/run_error.h"

namespace orbelin {

enum class LockAttempt { kTaken, kHeldByAnotherRun, kNotSupported };

// Calls `attempt` until it gives kTaken (true) or kNotSupported (false, to run without the
// lock), soon again at first and then every 10 ms; `on_wait`, when given, once before the first
// pause. Raises 70 naming `directory_name()` once `patience` is over.
bool wait_for_run_lock(std::chrono::milliseconds patience, const std::function<void()>& on_wait,
                       const std::function<LockAttempt()>& attempt,
                       const std::function<std::string()>& directory_name, Location where);

}  // namespace orbelin
