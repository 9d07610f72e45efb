// The log phase counted in pieces on several threads against the log read line by line through
// its channel: the same counts, the same error. The first four input bytes choose the thread
// count, the size of a piece, the channel buffer and the kernel; the rest follows the start
// line as the body of the callers log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kernel/kernel.h"
#include "log/event_counter.h"
#include "log/log_pieces.h"
#include "log/start_stamp.h"
#include "platform/run_error.h"
#include "support/event_keywords.h"
#include "support/memory_host_files.h"
#include "textio/channels.h"

namespace {

using orbelin::CallerStats;

struct Outcome {
  CallerStats stats;
  int error = 0;
};

template <typename Scan>
Outcome scan_log(const std::string& log, std::size_t buffer_size, Scan scan) {
  orbelin::testing::MemoryHostFiles host;
  host.set_working_directory("/bbs");
  host.add_file("/bbs/CALLERS.LOG", log);
  orbelin::Channels channels(host, buffer_size);
  orbelin::SiteConfig config;
  config.log_directory = ".";
  Outcome outcome;
  try {
    outcome.stats = scan(config, channels);
  } catch (const orbelin::RunError& error) {
    outcome.error = error.number;
  }
  return outcome;
}

// Every line by read_line, each searched with the single-line search.
CallerStats line_by_line(const orbelin::SiteConfig& config, orbelin::Channels& channels) {
  channels.open_for_input(config.log_directory + "\\CALLERS.LOG", 1);
  CallerStats stats;
  stats.start = orbelin::read_start_stamp(channels);
  do {
    orbelin::count_line(channels.read_line(1), stats);
  } while (!channels.at_end(1));
  stats.unknown_speed_calls = stats.callers - stats.speed_lines;
  return stats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  orbelin::PieceSettings settings;
  settings.threads = 1 + data[0] % 8;
  settings.piece_bytes = 1 + data[1];
  settings.smallest_split = 0;
  settings.buffer_bytes = 1 + data[2] % 128;
  const auto kernels = orbelin::runnable_kernels();
  settings.kernel = kernels[data[3] % kernels.size()];
  const std::string log = ">>> This callers log was started at 12:34:56 01-02-93.\r\n" +
                          std::string(reinterpret_cast<const char*>(data) + 4, size - 4);

  const Outcome pieces =
      scan_log(log, settings.buffer_bytes,
               [&](const orbelin::SiteConfig& config, orbelin::Channels& channels) {
                 return orbelin::scan_callers_log(config, channels, settings);
               });
  const Outcome plain = scan_log(log, settings.buffer_bytes, line_by_line);
  FUZZ_CHECK(pieces.error == plain.error);
  if (plain.error != 0) return 0;
  for (const orbelin::EventKeyword& keyword : orbelin::kEventKeywords) {
    FUZZ_CHECK(pieces.stats.*keyword.count == plain.stats.*keyword.count);
  }
  FUZZ_CHECK(pieces.stats.unknown_speed_calls == plain.stats.unknown_speed_calls);
  return 0;
}
