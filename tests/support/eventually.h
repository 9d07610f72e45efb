// Waiting for something a test can see happen (a text on a screen, a file appearing, a process
// ending) instead of sleeping for a time it guesses.
#pragma once

#include <chrono>
#include <functional>

namespace orbelin::testing {

// Asks `condition` until it holds, at first every millisecond, then less and less often (at most
// every 50 ms), for at most `patience`. Returns whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = std::chrono::seconds(10));

}  // namespace orbelin::testing
