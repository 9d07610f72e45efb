// The start-stamp scan over any first line: it gives the two texts or stops with Illegal function
// call (5) or Overflow (6), within the bounded scan, and never does anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "log/start_stamp.h"
#include "platform/run_error.h"

namespace {

std::size_t count_of(std::string_view text, char wanted) {
  std::size_t count = 0;
  for (const char c : text) count += c == wanted;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  try {
    const orbelin::StartStamp stamp = orbelin::cut_start_stamp(line);
    // Every field ends at its stop character, so the line must hold two colons, a blank and a
    // period; the texts are made of the line's bytes plus at most four separators.
    FUZZ_CHECK(count_of(line, ':') >= 2);
    FUZZ_CHECK(count_of(line, '.') >= 1);
    FUZZ_CHECK(!stamp.time.empty() && stamp.time.back() == ' ');
    FUZZ_CHECK(stamp.time.size() + stamp.date.size() <= line.size() + 4);
    const orbelin::StartStamp again = orbelin::cut_start_stamp(line);
    FUZZ_CHECK(again.time == stamp.time && again.date == stamp.date);
  } catch (const orbelin::RunError& error) {
    FUZZ_CHECK(error.number == orbelin::kIllegalFunctionCall || error.number == orbelin::kOverflow);
  }
  return 0;
}
