// The memory set aside for the failure stop: once memory has run out, with every block the run
// took still held, the reserve given back must serve the stop's next request.
#include "app/memory_reserve.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <vector>

#include "app/earlier_run.h"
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

TEST(MemoryReserve, ServesTheFirstRequestAfterMemoryRanOut) {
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
    // Blocks of 64 KiB until none is left: the reserve goes back at the first that fails.
    constexpr std::size_t kBlock = 64 * 1024;
    try {
      while (kept.size() < kept.capacity()) kept.push_back(::operator new(kBlock));
      _exit(11);
    } catch (const std::bad_alloc&) {
    }
    // Larger than any piece left over, smaller than the reserve given back.
    try {
      void* report = ::operator new(80 * 1024);
      _exit(report != nullptr ? 0 : 12);
    } catch (const std::bad_alloc&) {
      _exit(13);
    }
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: memory never ran out, 13: no reserve";
}

}  // namespace
}  // namespace orbelin::testing
