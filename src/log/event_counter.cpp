#include "log/event_counter.h"

#include "log/log_pieces.h"
#include "log/start_stamp.h"

namespace orbelin {

const KeywordMatcher& event_keyword_matcher() {
  // A bucket lets through any mixture of its keywords' leading bytes, so the buckets of kEvents
  // are chosen so that such mixtures seldom occur in a log: the speeds, whose digits fill every
  // log (times, dates, sizes), in buckets of their own or shared only with a speed of other
  // digits, and the words grouped so that mixtures of their starts are neither common words
  // ("Conn", "adde") nor digits. (Found by counting the marks on generated logs,
  // bench/generate_log.)
  static const KeywordMatcher matcher = keyword_matcher_for(kEvents);
  return matcher;
}

void tally_line(std::string_view line, EventTally& tally, const KernelOps& kernel) {
  // A CR stored after a stored LF cuts the line in parts for count_lines. No keyword holds a
  // CR, so a keyword is in the line when it is in one of the parts, and counts once.
  EventTally in_line{};
  tally_lines(line, in_line, kernel);
  for (std::size_t k = 0; k < tally.size(); ++k) tally[k] += in_line[k] != 0 ? 1 : 0;
}

void tally_lines(std::string_view lines, EventTally& tally, const KernelOps& kernel) {
  if (!lines.empty()) event_keyword_matcher().count_lines(lines, tally, kernel);
}

void add_to_count(float& count, std::uint64_t lines) {
  // Every whole number up to 2^24 is a float, and 2^24 + 1.0f rounds back to 2^24.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 24;
  if (count >= static_cast<float>(kLimit)) return;
  const std::uint64_t sum = static_cast<std::uint64_t>(count) + lines;
  count = static_cast<float>(sum < kLimit ? sum : kLimit);
}

void add_tally(const EventTally& tally, CallerStats& stats) {
  add_tally(kEvents, std::span<const std::uint64_t>(tally), stats);
}

void count_line(std::string_view line, CallerStats& stats) {
  EventTally tally{};
  tally_line(line, tally);
  add_tally(tally, stats);
}

void count_lines(std::string_view lines, CallerStats& stats) {
  EventTally tally{};
  tally_lines(lines, tally);
  add_tally(tally, stats);
}

CallerStats scan_callers_log(const SiteConfig& config, Channels& channels, unsigned threads) {
  return scan_callers_log(config, channels, automatic_pieces(threads));
}

}  // namespace orbelin
