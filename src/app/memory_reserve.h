// Running out of memory without losing the failure stop. A block of memory is set aside at start;
// the first allocation that fails gives it back and raises std::bad_alloc, so that the stop that
// follows (its report, the line on standard error, the JSON error document) has room to run.
// Where even that is not enough (the runtime cannot allocate the exception itself), the last
// stop ends the process without allocating anything.
#pragma once

#include "platform/run_error.h"

namespace orbelin {

// Sets the reserve aside and installs the new handler that gives it back, and a terminate handler
// that ends the process through last_stop. Call once, first thing in main. Never raises: when the
// reserve cannot be had, there is no memory for a run at all, and the process ends through
// last_stop at once.
void hold_memory_reserve() noexcept;

enum class RunStep;

// What the last stop says: the step in progress (`step` is read when the stop comes, so it must
// live until the process ends or be taken back with nullptr) and whether standard output
// carries JSON.
void set_last_stop_step(const RunStep* step) noexcept;
void set_last_stop_json(bool json) noexcept;

// Ends the process with exit status `number`, allocating nothing: removes the temporary files
// of unfinished outputs and hands the terminal back (as a signal does), writes the report line
// (or, for JSON, the error document) to standard output and the line naming the step to
// standard error.
[[noreturn]] void last_stop(int number, Location where) noexcept;

}  // namespace orbelin
