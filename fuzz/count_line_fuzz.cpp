// count_line over any bytes equals nineteen plain substring tests: each keyword adds 1.0 to its
// own count when its bytes occur in a row anywhere in the line, at most once per line. The input
// is also cut at every CR into several lines counted one after another, and counted so in one
// pass by the multi-keyword matcher with every kernel, which must find exactly the keywords the
// plain tests find.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "log/caller_stats.h"
#include "log/event_counter.h"
#include "log/keyword_matcher.h"
#include "support/event_keywords.h"

namespace {

using orbelin::CallerStats;

struct ReferenceKeyword {
  const char* text;
  float CallerStats::*count;
};

// Written out again here, apart from the program's table, so that a slip in either shows.
constexpr ReferenceKeyword kReference[] = {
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
};

// The plainest substring test there is: try every start position.
bool occurs_in(std::string_view line, const char* keyword) {
  const std::size_t length = std::strlen(keyword);
  for (std::size_t start = 0; start + length <= line.size(); ++start) {
    if (std::memcmp(line.data() + start, keyword, length) == 0) return true;
  }
  return false;
}

void reference_count(std::string_view line, CallerStats& stats) {
  for (const ReferenceKeyword& keyword : kReference) {
    if (occurs_in(line, keyword.text)) stats.*keyword.count += 1.0f;
  }
}

void check_same(const CallerStats& got, const CallerStats& want) {
  for (const ReferenceKeyword& keyword : kReference) {
    FUZZ_CHECK(got.*keyword.count == want.*keyword.count);
  }
  FUZZ_CHECK(got.unknown_speed_calls == 0.0f);  // derived at the end of a scan, not per line
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  CallerStats whole;
  CallerStats expected_whole;
  orbelin::count_line(input, whole);
  reference_count(input, expected_whole);
  check_same(whole, expected_whole);

  CallerStats pieces;
  CallerStats expected_pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = input.find('\r', start);
    const std::string_view line =
        input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    orbelin::count_line(line, pieces);
    reference_count(line, expected_pieces);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  check_same(pieces, expected_pieces);

  // The same lines counted in one pass over the whole input, with every kernel this machine
  // runs.
  const orbelin::KeywordMatcher& matcher = orbelin::event_keyword_matcher();
  for (const orbelin::KernelOps* kernel : orbelin::runnable_kernels()) {
    std::uint64_t counts[std::size(kReference)] = {};
    matcher.count_lines(input, counts, *kernel);
    for (std::size_t i = 0; i < std::size(kReference); ++i) {
      FUZZ_CHECK(static_cast<float>(counts[i]) == expected_pieces.*kReference[i].count);
    }
  }
  return 0;
}
