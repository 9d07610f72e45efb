// The number of the error an action raises, for tests of failing operations.
#pragma once

#include <functional>

#include "platform/run_error.h"

namespace orbelin::testing {

// The number of the RunError that `action` raises; 0 when it raises none.
inline int error_raised_by(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace orbelin::testing
