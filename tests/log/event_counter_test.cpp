// Counting the events of the callers log.
#include "log/event_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "log/log_pieces.h"
#include "log_test_host.h"
#include "support/event_keywords.h"

namespace orbelin::testing {
namespace {

using Count = float CallerStats::*;

// One row of the parameterized test: the line goes through count_line, and the result is compared
// with a CallerStats built from the listed member pointers. Listing a member twice would make the
// test expect 2.
struct LineCase {
  // The lambda at the end of the suite turns this into part of the test's name, so GoogleTest
  // needs it unique and made of letters, digits or underscores.
  const char* name;
  std::string line;
  std::vector<Count> counted;  // each adds exactly 1; every other count stays 0
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// LineCase.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class CountLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CountLine, AddsOneToEachKeywordFoundInTheLine) {
  const LineCase& c = GetParam();
  CallerStats stats;
  count_line(c.line, stats);
  CallerStats expected;
  for (const Count count : c.counted) expected.*count += 1.0f;
  // Walking the keyword table instead of the row's own list also catches counts that rose when
  // they should not have. A field that no keyword points to is not compared.
  for (const EventKeyword& keyword : kEventKeywords) {
    EXPECT_EQ(stats.*keyword.count, expected.*keyword.count) << "keyword " << keyword.text;
  }
}

using S = CallerStats;

// Keywords match as case-sensitive substrings with no regard for word boundaries: 123000 feeds
// calls_300 because its third to fifth digits are 300, while "Baud." feeds nothing. The literal
// before "Downloaded" is split because D is a hex digit and would otherwise be read as part of the
// \x0a escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, CountLine,
    ::testing::Values(
        LineCase{"EmptyLine", "", {}}, LineCase{"ShorterThanEveryKeyword", "96", {}},
        LineCase{"KeywordCutShort", "CALLER", {}},
        LineCase{"CallerAtSpeed",
                 "CALLER #12 at 1200 baud.",
                 {&S::callers, &S::calls_1200, &S::speed_lines}},
        // The speed keywords match inside any longer number, a caller number included.
        LineCase{"SpeedDigitsInsideNumbers",
                 "CALLER #1300 at 2400 baud.",
                 {&S::callers, &S::calls_300, &S::calls_2400, &S::speed_lines}},
        LineCase{"TwoSpeedsInOneFileName",
                 "Downloaded 24009600.ZIP",
                 {&S::downloads, &S::calls_2400, &S::calls_9600}},
        LineCase{
            "SpeedInsideAFileSize", "Uploaded GAME.ZIP 123000 bytes", {&S::uploads, &S::calls_300}},
        // One line holding a keyword that holds another keyword feeds both counts.
        LineCase{"NonPublicIsAlsoPublic",
                 "Non-Public msg entered",
                 {&S::private_messages, &S::public_messages}},
        LineCase{"PublicOnly", "Public msg entered", {&S::public_messages}},
        LineCase{"KeywordTwiceCountsOnce", "Downloaded A.ZIP, Downloaded B.ZIP", {&S::downloads}},
        LineCase{"CaseDiffers",
                 "caller #5 Caller # at 9600 Baud. downloaded dropped to dos",
                 {&S::calls_9600}},
        LineCase{"BaudWithoutPeriod", "at 2400 baud", {&S::calls_2400}},
        LineCase{"CallerWithoutNumberSign", "CALLER 5", {}},
        LineCase{"ConnectLines",
                 "ANSI Color Graphics Selected! NEW USER ADDED Incorrect password",
                 {&S::ansi_selections, &S::new_users, &S::password_failures}},
        LineCase{"MessageLines",
                 "Executed Door 3; Message deleted; Requested CHAT",
                 {&S::door_runs, &S::deleted_messages, &S::chat_requests}},
        LineCase{"SysopLines",
                 "added to BBS listing, Comment left for Sysop, DROPPED TO DOS",
                 {&S::bbs_list_additions, &S::sysop_comments, &S::dos_drops}},
        // Bytes outside ASCII and line feeds inside a line do not hide a keyword.
        LineCase{"HighBytesAround",
                 "\xb3\x0a"
                 "Downloaded\xff",
                 {&S::downloads}}),
    [](const auto& info) { return info.param.name; });

// A float holds 24 significant bits, so the next value after 16777216 (2 to the power 24) is
// 16777218. Adding 1 lands halfway and rounds back to 16777216, so the count stays there instead
// of wrapping. A wider count type would change this result.
TEST(CountLine, CountStopsAtTheLimitOfItsPrecision) {
  CallerStats stats;
  stats.callers = 16777216.0f;
  count_line("CALLER #1", stats);
  EXPECT_EQ(stats.callers, 16777216.0f);
}

// Many lines added at once near the limit stop at it too, where a float could still hold the sum
// (16,777,218 is one) but one added at a time could never reach it.
TEST(AddToCount, StopsAtTheLimitHoweverManyLinesComeAtOnce) {
  struct Case {
    float start;
    std::uint64_t lines;
    float expected;
  };
  for (const Case& c :
       {Case{0.0f, 3, 3.0f}, Case{16777214.0f, 1, 16777215.0f}, Case{16777214.0f, 4, 16777216.0f},
        Case{16777216.0f, 1, 16777216.0f}, Case{16777215.0f, 1u << 30, 16777216.0f}}) {
    float count = c.start;
    add_to_count(count, c.lines);
    EXPECT_EQ(count, c.expected) << c.start << " + " << c.lines;
  }
}

// Carries its own CR LF, so whatever a case appends begins the log's second line, the first one
// that can be counted.
const std::string kStartLine = ">>> This callers log was started at 12:34:56 01-02-93.\r\n";

SiteConfig log_directory(std::string directory) {
  SiteConfig config;
  config.log_directory = std::move(directory);
  return config;
}

// A callers log in BBS/CALLERS.LOG of the scratch directory, scanned with log directory "BBS".
CallerStats scan_log(LogTestHost& test, const std::string& bytes) {
  test.directory.write("BBS/CALLERS.LOG", bytes);
  return scan_callers_log(log_directory("BBS"), test.channels);
}

TEST(ScanCallersLog, CutsTheStampAndCountsEveryLaterLine) {
  LogTestHost test;
  // Both later lines hold "CALLER #" and "baud.", so callers and speed_lines reach 2 and the
  // unknown-speed count is 2 - 2 = 0. The 300 comes from caller number 1300, not from a speed.
  const CallerStats stats =
      scan_log(test, kStartLine + "CALLER #1300 at 2400 baud.\r\nCALLER #12 at 1200 baud.\r\n");
  EXPECT_EQ(stats.start.time, " 12:34:56 ");
  EXPECT_EQ(stats.start.date, " 01-02-93");
  EXPECT_EQ(stats.callers, 2);
  EXPECT_EQ(stats.calls_300, 1);
  EXPECT_EQ(stats.calls_1200, 1);
  EXPECT_EQ(stats.calls_2400, 1);
  EXPECT_EQ(stats.speed_lines, 2);
  EXPECT_EQ(stats.unknown_speed_calls, 0);
  // The channel is free again.
  EXPECT_EQ(error_raised_by([&] { test.channels.open_for_input("BBS\\CALLERS.LOG", 1); }), 0);
}

// The difference is taken over the whole log, not call by call: three callers and one speed line
// give 3 - 1 = 2. It is not held at zero, so two speed lines without a caller give 0 - 2 = -2.
TEST(ScanCallersLog, UnknownSpeedCallsAreCallersLessSpeedLines) {
  struct Case {
    std::string lines;
    float unknown;
  };
  for (const Case& c : std::vector<Case>{
           {"CALLER #1\r\nCALLER #2\r\nCALLER #3 at 2400 baud.\r\n", 2},
           {"at 2400 baud.\r\nat 9600 baud.\r\n", -2},
       }) {
    LogTestHost test;
    EXPECT_EQ(scan_log(test, kStartLine + c.lines).unknown_speed_calls, c.unknown) << c.lines;
  }
}

// Ctrl-Z ends the log even when more bytes follow, so CALLER #2 behind it is not counted. A last
// line without CR LF still counts. One empty line after the start line is enough for a valid scan
// with no callers, whereas no line at all is an error, as the Failures test shows.
TEST(ScanCallersLog, WhereTheCountingEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    float callers;
  };
  for (const Case& c : std::vector<Case>{
           // The first line is the start line even when it holds a keyword.
           {"FirstLineNeverCounted", "CALLER #5 10:15:20 02-03-93.\r\nCALLER #6\r\n", 1},
           {"LastLineWithoutLineEnd", kStartLine + "CALLER #1\r\nCALLER #2", 2},
           {"EmptyLastLine", kStartLine + "CALLER #1\r\n\r\n", 1},
           {"CtrlZAfterTheLastLine", kStartLine + "CALLER #1\r\n\x1a", 1},
           {"CtrlZInsideTheLog",
            kStartLine + "CALLER #1\r\n\x1a"
                         "CALLER #2\r\n",
            1},
           {"OnlyAnEmptyLineAfterTheFirst", kStartLine + "\r\n", 0},
       }) {
    LogTestHost test;
    EXPECT_EQ(scan_log(test, c.bytes).callers, c.callers) << c.name;
  }
}

TEST(ScanCallersLog, Failures) {
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  // A log needs a start line and at least one line after it before any Ctrl-Z. The two rows with a
  // malformed stamp therefore add a line "x", so that the error can come only from cutting the
  // stamp: no digit gives kIllegalFunctionCall, no closing period gives kOverflow.
  for (const Case& c : std::vector<Case>{
           {"EmptyLog", "", kInputPastEndOfFile},
           {"StartLineOnly", kStartLine, kInputPastEndOfFile},
           {"StartLineWithoutLineEnd", ">>> This callers log was started at 12:34:56 01-02-93.",
            kInputPastEndOfFile},
           {"CtrlZRightAfterTheStartLine",
            kStartLine + "\x1a"
                         "CALLER #1\r\n",
            kInputPastEndOfFile},
           // Line feeds alone end no line: the whole log is its start line.
           {"LineFeedsOnly", ">>> This callers log was started at 12:34:56 01-02-93.\nCALLER #1\n",
            kInputPastEndOfFile},
           {"StartLineWithoutDigits", ">>> This callers log was started at noon\r\nx\r\n",
            kIllegalFunctionCall},
           {"StartLineWithoutPeriod",
            ">>> This callers log was started at 12:34:56 01-02-93\r\nx\r\n", kOverflow},
       }) {
    LogTestHost test;
    EXPECT_EQ(error_raised_by([&] { scan_log(test, c.bytes); }), c.error) << c.name;
  }
}

// The plain reference: every LF whose byte before is not a CR, the first byte included.
std::uint64_t lone_line_feeds_one_by_one(std::string_view text) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++count;
  }
  return count;
}

TEST(TallyLines, GivesTheLineFeedsThatNoCarriageReturnComesBefore) {
  // Every text of up to nine bytes of 'a', CR and LF, after a run of other bytes that puts it at
  // the start, inside and across the edge of a kernel's block, on every kernel this machine runs.
  const char kBytes[] = {'a', '\r', '\n'};
  std::string text;
  for (int length = 0; length <= 9; ++length) {
    int texts = 1;
    for (int i = 0; i < length; ++i) texts *= 3;
    for (int n = 0; n < texts; ++n) {
      text.clear();
      for (int i = 0, rest = n; i < length; ++i, rest /= 3) text += kBytes[rest % 3];
      for (const std::size_t skip : {0, 1, 7, 55, 58, 63, 64}) {
        const std::string shifted = std::string(skip, 'a') + text;
        for (const KernelOps* kernel : runnable_kernels()) {
          EventTally tally{};
          ASSERT_EQ(tally_lines(shifted, tally, *kernel), lone_line_feeds_one_by_one(shifted))
              << kernel->name << ": " << ::testing::PrintToString(shifted);
        }
      }
    }
  }
}

TEST(ScanCallersLog, CountsTheLineFeedsItsLinesHoldAndCountsAsTheLineRulesSay) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t line_feeds;
    float callers;
  };
  std::string long_log = kStartLine;
  for (int i = 0; i < 5000; ++i) long_log += i % 7 == 0 ? "CALLER #1\n" : "CALLER #2\r\n";
  for (const Case& c : std::vector<Case>{
           {"CrLfOnly", kStartLine + "CALLER #1\r\nCALLER #2\r\n", 0, 2},
           // "CALLER #1\nCALLER #2" is one line, that counts one call.
           {"OneLineEndingInLfAlone", kStartLine + "CALLER #1\nCALLER #2\r\nCALLER #3\r\n", 1, 2},
           {"TheStartLineEndingInLfAlone",
            ">>> This callers log was started at 12:34:56 01-02-93.\nCALLER #1\r\nCALLER #2\r\n", 1,
            1},
           {"TheLastLine", kStartLine + "CALLER #1\r\nCALLER #2\n", 1, 2},
           {"ManyInALongLog", long_log, 715, 5000 - 715},
       }) {
    for (const unsigned threads : {1u, 4u}) {
      LogTestHost test;
      test.directory.write("BBS/CALLERS.LOG", c.bytes);
      PieceSettings settings;
      settings.threads = threads;
      settings.smallest_split = 0;
      settings.piece_bytes = 1000;  // dozens of pieces for the long log
      const CallerStats stats = scan_callers_log(log_directory("BBS"), test.channels, settings);
      EXPECT_EQ(stats.lone_line_feeds, c.line_feeds) << c.name << ", " << threads << " threads";
      EXPECT_EQ(stats.callers, c.callers) << c.name << ", " << threads << " threads";
    }
  }
}

TEST(ScanCallersLog, MissingLogFileIsFileNotFound) {
  LogTestHost test;
  // The directory is made so that only the log file itself is absent when the scan tries to open
  // it.
  test.directory.make_directory("BBS");
  EXPECT_EQ(error_raised_by([&] { scan_callers_log(log_directory("BBS"), test.channels); }),
            kFileNotFound);
}

}  // namespace
}  // namespace orbelin::testing
