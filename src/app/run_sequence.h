// The whole run: ten steps in a fixed order, from console set-up to the end.
#pragma once

#include "console/console.h"
#include "textio/channels.h"

namespace orbelin {

// Runs steps 1 to 9 (set-up, panel, configuration, callers log, report, numbers file, palette,
// read-back, bulletins) and returns after a successful run; step 10, the exit, is the caller's.
// Any failure raises RunError, which the caller hands to the failure stop.
void run_sequence(Console& console, Channels& channels);

}  // namespace orbelin
