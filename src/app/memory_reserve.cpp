#include "app/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/failure_stop.h"
#include "app/run_sequence.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace orbelin {

namespace {

// Enough for the failure stop's strings, the exception objects and the JSON error document,
// with room to spare; small enough to stay in the heap when given back.
constexpr std::size_t kReserveBytes = 96 * 1024;

// Taken by the first failed allocation on any thread; the others find it gone.
std::atomic<void*> reserve{nullptr};
const RunStep* last_step = nullptr;
bool last_json = false;

void give_back_reserve() {
  std::free(reserve.exchange(nullptr));
  // From here on a failed allocation raises std::bad_alloc at once.
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// std::terminate is reached without a handler of ours only where the runtime could not even
// allocate an exception, or an exception left a function that may not raise: the first is memory
// running out, the second a fault of the program.
void terminate_through_last_stop() {
  int number = kOutOfStringSpace;
  if (const std::exception_ptr active = std::current_exception()) {
    try {
      std::rethrow_exception(active);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      number = kInternalError;
    }
  }
  last_stop(number, Location::current());
}

}  // namespace

void hold_memory_reserve() noexcept {
  std::set_terminate(terminate_through_last_stop);
  reserve = std::malloc(kReserveBytes);
  if (reserve.load() == nullptr) last_stop(kOutOfStringSpace, Location::current());
  std::set_new_handler(give_back_reserve);
}

void set_last_stop_step(const RunStep* step) noexcept { last_step = step; }

void set_last_stop_json(bool json) noexcept { last_json = json; }

void last_stop(int number, Location where) noexcept {
  remove_temporaries_at_signal();
  hand_back_terminal_at_signal();
  const std::string_view activity = last_step ? step_activity(*last_step) : std::string_view();
  char text[512];
  write_standard_output(
      last_json ? failure_json_without_memory(text, sizeof text, number, where, activity)
                : failure_report_without_memory(text, sizeof text, number, where));
  write_standard_error(failure_diagnostic_without_memory(text, sizeof text, number, activity));
  std::_Exit(number);
}

}  // namespace orbelin
