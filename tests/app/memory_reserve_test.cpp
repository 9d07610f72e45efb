// The memory set aside for the failure stop: once memory has run out, with every block the run
// took still held, the reserve given back must be enough for the stop's own work.
#include "app/memory_reserve.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <vector>

#include "app/earlier_run.h"
#include "app/failure_stop.h"
#include "support/program_run.h"

namespace orbelin::testing {
namespace {

// The bytes of address space the process has mapped now.
rlim_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(MemoryReserve, IsEnoughForTheStopAfterMemoryRanOut) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime manages memory of its own";
  if (program_runs_emulated()) {
    GTEST_SKIP() << "under an emulator (as this test runs in a cross build) the address space "
                    "and its limit are the emulator's";
  }
  const pid_t child = fork();
  if (child == 0) {
    hold_memory_reserve();
    std::vector<void*> kept;
    kept.reserve(1 << 16);
    const rlimit limit{mapped_bytes() + (48 << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    // Every size of block, largest first, until the allocator has none left of any (malloc, so
    // that the new handler stays out of it and the reserve is still held) ...
    for (std::size_t block = 64 * 1024; block >= 16; block -= block > 1024 ? block / 2 : 16) {
      while (kept.size() < kept.capacity()) {
        void* taken = std::malloc(block);
        if (taken == nullptr) break;
        kept.push_back(taken);
      }
    }
    if (kept.size() == kept.capacity()) _exit(11);
    // ... then the run's next request fails: the reserve goes back and the request raises.
    try {
      kept.push_back(::operator new(64));
      _exit(11);
    } catch (const std::bad_alloc&) {
    }
    // What the stop does next, with every block the run took still held: a run error raised
    // and caught, and the report, the line for standard error and the JSON error document.
    try {
      try {
        raise_error(kOutOfStringSpace, Location::current(), "/srv/bbs/ORBELIN.SOP",
                    "Cannot allocate memory");
      } catch (const RunError& error) {
        const std::string texts = failure_report(error) + failure_diagnostic(error, "counting") +
                                  failure_json(error, "counting");
        _exit(texts.empty() ? 12 : 0);
      }
    } catch (const std::bad_alloc&) {
      _exit(13);
    }
    _exit(14);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no limit, 11: memory never ran out, 13: the stop ran out of memory";
}

}  // namespace
}  // namespace orbelin::testing
