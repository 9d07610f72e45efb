// The events of the callers log, one row each: the keyword that marks it in a line, where its
// count is kept, and how each output shows it (the report's label, the JSON key, the bulletin's
// sentence and colour). The counter, the report, the numbers file, the JSON document and the
// bulletins are all written over this table; every count of rows, lines or slots comes from it.
//
// Adding an event is adding a row (and the float it counts into, in CallerStats): its place in
// the table is its line in the numbers file and the report, its key's place in the JSON
// document and its sentence's place in the bulletins. Every field of a row is written out (the
// build's missing-initializer warning is an error), and well_formed below refuses a row that an
// output could not use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "log/bulletin_colour.h"
#include "log/caller_stats.h"

namespace orbelin {

// A bulletin's sentence about a count: the words before the value and after it. The blanks
// between the words and the value belong to the value's text.
struct BulletinSentence {
  std::string_view before;
  std::string_view after;
  BulletinColour colour = BulletinColour::kRed;
};

// One event: where its count is kept, how the log marks it and how each output shows it.
struct Event {
  float CallerStats::*count = nullptr;
  // The key of the count in the JSON document. Scripts depend on it: never rename one.
  std::string_view json_key;
  // Found as an exact byte substring anywhere in a line, counted once a line. Empty for a count
  // the scan derives from others once the log is read.
  std::string_view keyword;
  // The keyword matcher's bucket (below 8): it changes only the speed (see event_counter.cpp).
  std::uint8_t bucket = 0;
  // Joined directly to the count's number text in the report. Empty for a count that the files
  // and the bulletins do not show.
  std::string_view report_label;
  BulletinSentence sentence;

  constexpr bool searched() const { return !keyword.empty(); }
  constexpr bool shown() const { return !report_label.empty(); }
};

// The table, in the order of the numbers file's lines 3 onwards; speed_lines, which only the
// JSON document shows, stands before the count derived from it. The report's labels and the
// bulletins' sentences are the texts sysops and callers know, spelling included.
inline constexpr Event kEventRows[] = {
    {.count = &CallerStats::callers,
     .json_key = "callers",
     .keyword = "CALLER #",
     .bucket = 5,
     .report_label = "Total Callers  :",
     .sentence = {"There have been a total of", "calls since then.", BulletinColour::kGreen}},
    {.count = &CallerStats::ansi_selections,
     .json_key = "ansi_selections",
     .keyword = "ANSI Color Graphics Selected!",
     .bucket = 5,
     .report_label = "Total times ANSI was selected  :",
     .sentence = {"Of them,", "selected color ANSI graphics.", BulletinColour::kCyan}},
    {.count = &CallerStats::new_users,
     .json_key = "new_users",
     .keyword = "NEW USER ADDED",
     .bucket = 3,
     .report_label = "Total new users added  :",
     .sentence = {"There have been", "new users added.", BulletinColour::kBlue}},
    {.count = &CallerStats::password_failures,
     .json_key = "password_failures",
     .keyword = "Incorrect password",
     .bucket = 6,
     .report_label = "Password failures  :",
     .sentence = {"", "callers have entered an incorrect password.", BulletinColour::kMagenta}},
    {.count = &CallerStats::door_runs,
     .json_key = "door_runs",
     .keyword = "Executed Door",
     .bucket = 6,
     .report_label = "Door Executions  :",
     .sentence = {"The callers executed", "individual doors.", BulletinColour::kRed}},
    {.count = &CallerStats::private_messages,
     .json_key = "private_messages",
     .keyword = "Non-Public msg",
     .bucket = 6,
     .report_label = "Non-Public messages entered  :",
     .sentence = {"There has been", "non-public messages entered.", BulletinColour::kGreen}},
    {.count = &CallerStats::public_messages,
     .json_key = "public_messages",
     .keyword = "Public msg",
     .bucket = 7,
     .report_label = "Public messages entered  :",
     .sentence = {"There has been", "public messages entered.", BulletinColour::kCyan}},
    {.count = &CallerStats::deleted_messages,
     .json_key = "deleted_messages",
     .keyword = "Message deleted",
     .bucket = 6,
     .report_label = "Messages deleted  :",
     .sentence = {"A total of", "messages deleted.", BulletinColour::kBlue}},
    {.count = &CallerStats::downloads,
     .json_key = "downloads",
     .keyword = "Downloaded",
     .bucket = 6,
     .report_label = "Downloads  :",
     .sentence = {"There has been a total of", "files DOWNLOADED.", BulletinColour::kMagenta}},
    {.count = &CallerStats::uploads,
     .json_key = "uploads",
     .keyword = "Uploaded",
     .bucket = 7,
     .report_label = "Uploads  :",
     .sentence = {"There has been a total of", "files UPLOADED.", BulletinColour::kRed}},
    {.count = &CallerStats::bbs_list_additions,
     .json_key = "bbs_list_additions",
     .keyword = "added to BBS listing",
     .bucket = 4,
     .report_label = "BBS's added to list  :",
     .sentence = {"", "users have added a BBS to the BBS LIST.", BulletinColour::kGreen}},
    {.count = &CallerStats::sysop_comments,
     .json_key = "sysop_comments",
     .keyword = "Comment left for Sysop",
     .bucket = 4,
     .report_label = "Comments left to SYSOP  :",
     .sentence = {"There has been", "comments left to the SYSOP.", BulletinColour::kCyan}},
    {.count = &CallerStats::chat_requests,
     .json_key = "chat_requests",
     .keyword = "Requested CHAT",
     .bucket = 4,
     .report_label = "Requests for CHAT  :",
     .sentence = {"The SYSOP has been paged", "times.", BulletinColour::kBlue}},
    {.count = &CallerStats::calls_300,
     .json_key = "calls_300",
     .keyword = "300",
     .bucket = 0,
     .report_label = "Number of callers at 300 bps  :",
     .sentence = {"There have been", "calls at 300 baud.", BulletinColour::kMagenta}},
    {.count = &CallerStats::calls_1200,
     .json_key = "calls_1200",
     .keyword = "1200",
     .bucket = 1,
     .report_label = "Number of callers at 1200 bps  :",
     .sentence = {"There have been", "calls at 1200 baud.", BulletinColour::kRed}},
    {.count = &CallerStats::calls_2400,
     .json_key = "calls_2400",
     .keyword = "2400",
     .bucket = 2,
     .report_label = "Number of callers at 2400 bps  :",
     .sentence = {"There have been", "calls at 2400 baud.", BulletinColour::kGreen}},
    {.count = &CallerStats::calls_9600,
     .json_key = "calls_9600",
     .keyword = "9600",
     .bucket = 2,
     .report_label = "Number of callers at 9600 bps  :",
     .sentence = {"There have been", "calls at 9600 baud.", BulletinColour::kCyan}},
    {.count = &CallerStats::speed_lines,
     .json_key = "speed_lines",
     .keyword = "baud.",
     .bucket = 7,
     .report_label = "",  // shown by the JSON document alone
     .sentence = {}},
    {.count = &CallerStats::unknown_speed_calls,
     .json_key = "unknown_speed_calls",
     .keyword = "",  // callers - speed_lines, set by the scan
     .bucket = 0,
     .report_label = "Number of callers at an unknown or higher baud  :",
     .sentence = {"There have been", "calls at a higher baud.", BulletinColour::kBlue}},
    {.count = &CallerStats::dos_drops,
     .json_key = "dos_drops",
     .keyword = "DROPPED TO DOS",
     .bucket = 3,
     .report_label = "Dropped to DOS  :",
     .sentence = {"The SYSOP has dropped to DOS", "times.", BulletinColour::kMagenta}},
};

constexpr std::size_t searched_events(std::span<const Event> table) {
  return static_cast<std::size_t>(
      std::count_if(table.begin(), table.end(), [](const auto& e) { return e.searched(); }));
}

constexpr std::size_t shown_events(std::span<const Event> table) {
  return static_cast<std::size_t>(
      std::count_if(table.begin(), table.end(), [](const auto& e) { return e.shown(); }));
}

// Whether the table is one the program can work with: every row has its count and key, no two
// share either, a searched keyword has a bucket below 8 and no CR or LF, a shown count has a
// bulletin sentence, and there are at most 32 keywords (the matcher's sets).
constexpr bool well_formed(std::span<const Event> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Event& e = table[i];
    if (e.count == nullptr || e.json_key.empty()) return false;
    if (e.searched() && (e.bucket >= 8 || e.keyword.find_first_of("\r\n") != e.keyword.npos)) {
      return false;
    }
    if (e.shown() && e.sentence.after.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (table[j].count == e.count || table[j].json_key == e.json_key) return false;
    }
  }
  return searched_events(table) >= 1 && searched_events(table) <= 32;
}

// The table as the algorithms take it.
inline constexpr std::span<const Event> kEvents{kEventRows};
inline constexpr std::size_t kEventCount = kEvents.size();
inline constexpr std::size_t kSearchedEvents = searched_events(kEvents);
inline constexpr std::size_t kShownEvents = shown_events(kEvents);
static_assert(well_formed(kEvents));

// The numbers file: the start time and date, then one line per shown count.
inline constexpr std::size_t kNumbersFileLineCount = 2 + kShownEvents;

}  // namespace orbelin
