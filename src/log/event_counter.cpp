#include "log/event_counter.h"

#include "log/log_pieces.h"
#include "log/start_stamp.h"

namespace orbelin {

const std::array<EventKeyword, 19> kEventKeywords = {{
    {"CALLER #", &CallerStats::callers},
    {"ANSI Color Graphics Selected!", &CallerStats::ansi_selections},
    {"NEW USER ADDED", &CallerStats::new_users},
    {"Incorrect password", &CallerStats::password_failures},
    {"Executed Door", &CallerStats::door_runs},
    {"Non-Public msg", &CallerStats::private_messages},
    {"Public msg", &CallerStats::public_messages},
    {"Message deleted", &CallerStats::deleted_messages},
    {"Downloaded", &CallerStats::downloads},
    {"Uploaded", &CallerStats::uploads},
    {"added to BBS listing", &CallerStats::bbs_list_additions},
    {"Comment left for Sysop", &CallerStats::sysop_comments},
    {"Requested CHAT", &CallerStats::chat_requests},
    {"300", &CallerStats::calls_300},
    {"1200", &CallerStats::calls_1200},
    {"2400", &CallerStats::calls_2400},
    {"9600", &CallerStats::calls_9600},
    {"baud.", &CallerStats::speed_lines},
    {"DROPPED TO DOS", &CallerStats::dos_drops},
}};

const KeywordMatcher& event_keyword_matcher() {
  // The bucket of each keyword, in table order. A bucket lets through any mixture of its
  // keywords' leading bytes, so the buckets are chosen so that such mixtures seldom occur in a
  // log: the speeds, whose digits fill every log (times, dates, sizes), in buckets of their own
  // or shared only with a speed of other digits, and the words grouped so that mixtures of their
  // starts are neither common words ("Conn", "adde") nor digits. (Found by counting the marks on
  // generated logs, bench/generate_log.)
  static constexpr std::array<std::uint8_t, kEventKeywords.size()> kBucketOf = {
      5,  // CALLER #
      5,  // ANSI Color Graphics Selected!
      3,  // NEW USER ADDED
      6,  // Incorrect password
      6,  // Executed Door
      6,  // Non-Public msg
      7,  // Public msg
      6,  // Message deleted
      6,  // Downloaded
      7,  // Uploaded
      4,  // added to BBS listing
      4,  // Comment left for Sysop
      4,  // Requested CHAT
      0,  // 300
      1,  // 1200
      2,  // 2400
      2,  // 9600
      7,  // baud.
      3,  // DROPPED TO DOS
  };
  static const KeywordMatcher matcher = [] {
    std::array<std::string_view, kEventKeywords.size()> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) texts[k] = kEventKeywords[k].text;
    return KeywordMatcher(texts, kBucketOf);
  }();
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

void add_tally(const EventTally& tally, CallerStats& stats) {
  // Every whole number up to 2^24 is a float, and 2^24 + 1.0f rounds back to 2^24.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 24;
  for (std::size_t k = 0; k < tally.size(); ++k) {
    float& count = stats.*kEventKeywords[k].count;
    if (count >= static_cast<float>(kLimit)) continue;
    const std::uint64_t sum = static_cast<std::uint64_t>(count) + tally[k];
    count = static_cast<float>(sum < kLimit ? sum : kLimit);
  }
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
