/*
 * Polls a condition against a steady-clock deadline, with pauses that grow by half up to a cap.
 */
#include "support/eventually.h"

#include <algorithm>
#include <thread>

namespace orbelin::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + patience;
  std::chrono::microseconds pause = 1ms;
  while (!condition()) {
    // Checked after the condition, so even zero patience asks once.
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 3 / 2, 50ms);
  }
  return true;
}

}  // namespace orbelin::testing
