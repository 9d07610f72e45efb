// The run lock of a working directory: taken at once when free, waited for while another run
// holds it, given up with 70 when the wait is over. Each directory holds an ORBELIN.CFG, as a
// BBS directory does (Windows' lock is held on that file).
#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace orbelin {
namespace {

using namespace std::chrono_literals;

// The error a lock attempt in `directory` raises; 0 when it takes the lock (and lets it go).
RunError attempt_in(const std::string& directory) {
  // The lock is the working directory's own, so the test really changes into the directory.
  const testing::ScopedWorkingDirectory in_dir(directory);
  try {
    hold_run_lock(100ms);
  } catch (const RunError& error) {
    return error;
  }
  return RunError(0, Location());
}

TEST(RunLock, OneRunADirectoryForAsLongAsItIsHeld) {
  testing::TempDir busy, other;
  busy.write("ORBELIN.CFG", "");
  other.write("ORBELIN.CFG", "");
  // The lock taken is the working directory's, so the test changes into `busy` to take it.
  std::optional<testing::ScopedWorkingDirectory> in_busy(busy.path());
  RunLock held = hold_run_lock(100ms);
  in_busy.reset();

  const RunError refused = attempt_in(busy.path());
  EXPECT_EQ(refused.number, kPermissionDenied);
  EXPECT_EQ(refused.reason, "another run held this directory for 1 second");
  EXPECT_EQ(refused.host_path, busy.path());
  EXPECT_EQ(attempt_in(other.path()).number, 0) << "other directories are free";

  held = RunLock();
  EXPECT_EQ(attempt_in(busy.path()).number, 0) << "free again once let go";
}

// The waiting run goes on once the other lets go: here the other is let go from the wait's own
// announcement, so the run is known to be waiting when it happens.
TEST(RunLock, AWaitingRunTakesTheLockOnceItIsLetGo) {
  testing::TempDir busy;
  busy.write("ORBELIN.CFG", "");
  const testing::ScopedWorkingDirectory in_busy(busy.path());
  RunLock held = hold_run_lock(0ms);
  int announced = 0;
  const RunLock taken = hold_run_lock(10s, [&] {
    ++announced;
    held = RunLock();
  });
  EXPECT_EQ(announced, 1);
  EXPECT_THROW(hold_run_lock(0ms), RunError) << "the run that waited holds it now";
}

}  // namespace
}  // namespace orbelin
