#include "log/event_counter.h"

#include <vector>

#include "log/log_pieces.h"
#include "log/start_stamp.h"
#include "platform/run_error.h"

namespace orbelin {

KeywordMatcher keyword_matcher_for(std::span<const Event> table) {
  std::vector<std::string_view> texts;
  std::vector<std::uint8_t> buckets;
  for (const Event& event : table) {
    if (!event.searched()) continue;
    texts.push_back(event.keyword);
    buckets.push_back(event.bucket);
  }
  return KeywordMatcher(texts, buckets);
}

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
  // A CR stored after a stored LF cuts the line in parts for the matcher's count. No keyword holds
  // a CR, so a keyword is in the line when it is in one of the parts, and counts once.
  EventTally in_line{};
  tally_lines(line, in_line, kernel);
  for (std::size_t k = 0; k < tally.size(); ++k) tally[k] += in_line[k] != 0 ? 1 : 0;
}

std::uint64_t tally_lines(std::string_view lines, EventTally& tally, const KernelOps& kernel) {
  return lines.empty() ? 0 : event_keyword_matcher().count_lines(lines, tally, kernel);
}

void add_to_count(float& count, std::uint64_t lines) {
  // Every whole number up to 2^24 is a float, and 2^24 + 1.0f rounds back to 2^24.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 24;
  if (count >= static_cast<float>(kLimit)) return;
  const std::uint64_t sum = static_cast<std::uint64_t>(count) + lines;
  count = static_cast<float>(sum < kLimit ? sum : kLimit);
}

void add_tally(std::span<const Event> table, std::span<const std::uint64_t> tally,
               CallerStats& stats) {
  std::size_t k = 0;
  for (const Event& event : table) {
    if (event.searched()) add_to_count(stats.*event.count, tally[k++]);
  }
}

void add_tally(const EventTally& tally, CallerStats& stats) {
  add_tally(kEvents, std::span<const std::uint64_t>(tally), stats);
}

std::string lone_line_feed_warning(const SiteConfig& config, std::uint64_t line_feeds) {
  const std::string log = quoted_name(config.log_directory + "\\CALLERS.LOG");
  const bool one = line_feeds == 1;
  return std::to_string(line_feeds) + (one ? " line" : " lines") + " of the callers log (" + log +
         ") " + (one ? "ends" : "end") +
         " in LF alone, which ends no line in a DOS text file: each is read together with the "
         "line after it, and an event both hold counts once: convert the log to CR LF line ends "
         "(sed -i 's/\\r*$/\\r/' on it, or unix2dos)";
}

CallerStats scan_callers_log(const SiteConfig& config, Channels& channels, unsigned threads) {
  return scan_callers_log(config, channels, automatic_pieces(threads));
}

}  // namespace orbelin
