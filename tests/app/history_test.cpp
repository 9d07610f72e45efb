// The history of runs end to end: the program run over a growing log with the clock set by
// faketime, its records read back, its periods in the JSON document worked out by hand, and the
// files it will not build on left byte for byte as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace orbelin::testing {
namespace {

constexpr char kFaketime[] = "/usr/bin/faketime";

// A callers log started on `date` that holds `calls` calls.
std::string log_of(int calls, const std::string& date = "01-04-27") {
  std::string log = ">>> This callers log was started at 09:00:00 " + date + ".\r\n\r\n";
  for (int i = 0; i < calls; ++i) {
    log += "10:00 CALLER #" + std::to_string(100 + i) + "  JANE DOE from TULSA, OK\r\n";
    log += "10:00 Connected at 2400 baud.\r\n";
  }
  return log;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = why_faketime_cannot_reach_program(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    lay_out_bbs(bbs_, {.log = log_of(0)});
  }

  // The program at the UTC time `when` ("2027-01-06 20:00:00") over a log of `calls` calls.
  ProgramRun run_at(const std::string& when, int calls, std::vector<std::string> more = {},
                    const std::string& date = "01-04-27") {
    bbs_.write("BBS/CALLERS.LOG", log_of(calls, date));
    RunOptions options;
    options.program = kFaketime;
    options.user_files_may_change = true;
    options.environment = {"TZ=UTC0", "ASAN_OPTIONS=detect_leaks=0"};
    options.arguments = {"-f", "@" + when, program_words().front(), "--history=runs.csv"};
    options.arguments.insert(options.arguments.end(), more.begin(), more.end());
    return run_program_in(bbs_.path(), options);
  }

  std::vector<std::string> history_lines() {
    std::vector<std::string> lines;
    const std::string bytes = bbs_.read("runs.csv");
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) break;
      lines.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  TempDir bbs_;
};

// The member of a period in the JSON document, from its key to its count of calls.
std::string period(const std::string& key, const std::string& from, int calls) {
  return "\"" + key + "\": {\"from\": \"" + from +
         "\", \"counts\": {\"callers\": " + std::to_string(calls) + ",";
}

TEST_F(History, PeriodsOverAGrowingLogAgreeWithTheCountsByHand) {
  // Monday 23:00, Tuesday 23:00 and Wednesday 08:00, 2027-01-04 to 06.
  ASSERT_EQ(run_at("2027-01-04 23:00:00", 2).exit_status, 0);
  ASSERT_EQ(run_at("2027-01-05 23:00:00", 5).exit_status, 0);
  ASSERT_EQ(run_at("2027-01-06 08:00:00", 9).exit_status, 0);
  const std::vector<std::string> lines = history_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("run_time,start_time,start_date,callers,"));
  EXPECT_TRUE(lines[2].starts_with("2027-01-05T23:00:00+00:00,\" 09:00:00 \",\" 01-04-27\",5,"))
      << lines[2];

  // A dry run at 20:00 over 12 calls reads the history and appends nothing.
  const ProgramRun json = run_at("2027-01-06 20:00:00", 12, {"--json"});
  ASSERT_EQ(json.exit_status, 0) << json.errors;
  EXPECT_EQ(history_lines().size(), 4u);
  const std::string& out = json.output;
  EXPECT_NE(out.find(period("since_last_run", "2027-01-06T08:00:00+00:00", 3)), std::string::npos)
      << out;
  EXPECT_NE(out.find(period("today", "2027-01-06T00:00:00+00:00", 7)), std::string::npos);
  EXPECT_NE(out.find(period("yesterday", "2027-01-05T00:00:00+00:00", 3)), std::string::npos);
  // The history begins inside the week: it counts from its first record.
  EXPECT_NE(out.find(period("this_week", "2027-01-04T23:00:00+00:00", 10)), std::string::npos);
  EXPECT_NE(out.find("\"history_warnings\": []"), std::string::npos);
  if (!python3_command().empty()) {
    // A JSON parser reads it all, and every period has every count key.
    const CommandResult parsed = run_python3(
        "import json, sys\n"
        "d = json.loads(sys.argv[1])\n"
        "keys = list(d['counts'])\n"
        "assert list(d['since_last_run']['counts']) == keys\n"
        "assert all(list(p['counts']) == keys for p in d['periods'].values())\n"
        "assert d['periods']['last_30_days']['counts']['callers'] == 10\n",
        {out});
    EXPECT_EQ(parsed.status, 0) << parsed.output;
  }

  // The log started again at 21:00 with one call: today is 4 before the restart and 1 after.
  ASSERT_EQ(run_at("2027-01-06 21:00:00", 1, {}, "01-06-27").exit_status, 0);
  const ProgramRun after = run_at("2027-01-06 22:00:00", 2, {"--json"}, "01-06-27");
  EXPECT_NE(after.output.find(period("today", "2027-01-06T00:00:00+00:00", 6)), std::string::npos)
      << after.output;
  EXPECT_NE(after.output.find(period("since_last_run", "2027-01-06T21:00:00+00:00", 1)),
            std::string::npos);
  EXPECT_EQ(history_lines().size(), 5u);
}

TEST_F(History, WithoutARecordSinceTheLastRunComesFromThePreviousNumbersFile) {
  RunOptions plain;
  bbs_.write("BBS/CALLERS.LOG", log_of(2));
  ASSERT_EQ(run_program_in(bbs_.path(), plain).exit_status, 0);
  const ProgramRun json = run_at("2027-01-05 23:00:00", 5, {"--json"});
  EXPECT_NE(json.output.find("\"since_last_run\": {\"from\": null, \"counts\": {\"callers\": 3,"),
            std::string::npos)
      << json.output;
  EXPECT_NE(json.output.find("\"speed_lines\": null"), std::string::npos);
  EXPECT_NE(json.output.find("\"today\": null"), std::string::npos);
  // Another log since then: nothing is known.
  const ProgramRun restarted = run_at("2027-01-05 23:00:00", 5, {"--json"}, "01-05-27");
  EXPECT_NE(restarted.output.find("\"since_last_run\": null"), std::string::npos)
      << restarted.output;
}

TEST_F(History, ATornLastLineStaysAsItIsAndTheRecordStartsALineOfItsOwn) {
  ASSERT_EQ(run_at("2027-01-04 23:00:00", 2).exit_status, 0);
  const std::string torn = bbs_.read("runs.csv") + "2027-01-05T10:00:00+00:00,\" 09:0";
  bbs_.write("runs.csv", torn);
  const ProgramRun run = run_at("2027-01-05 23:00:00", 5);
  ASSERT_EQ(run.exit_status, 0);
  EXPECT_NE(run.errors.find("line 3 has no line end"), std::string::npos) << run.errors;
  const std::string bytes = bbs_.read("runs.csv");
  ASSERT_TRUE(bytes.starts_with(torn + "\r\n2027-01-05T23:00:00+00:00,")) << bytes;
  // The next run skips the torn line by its number and counts from the records around it.
  const ProgramRun json = run_at("2027-01-06 08:00:00", 9, {"--json"});
  EXPECT_NE(json.output.find("line 3 is not a record"), std::string::npos) << json.output;
  EXPECT_NE(json.output.find(period("since_last_run", "2027-01-05T23:00:00+00:00", 4)),
            std::string::npos);
}

TEST_F(History, AFileOfAnotherShapeIsNeverAppendedToAndTheRunGoesOn) {
  const std::string foreign[] = {"run_time,start_time,start_date,callers,visitors\r\n",
                                 "my notes\r\n"};
  for (const std::string& bytes : foreign) {
    bbs_.write("runs.csv", bytes);
    const ProgramRun run = run_at("2027-01-04 23:00:00", 2);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.errors.find("this run's record is not appended"), std::string::npos)
        << run.errors;
    EXPECT_EQ(bbs_.read("runs.csv"), bytes);
    EXPECT_EQ(bbs_.read("ORBELIN.SOP").substr(0, 10), " 09:00:00 ");
    const ProgramRun json = run_at("2027-01-04 23:00:00", 2, {"--json"});
    EXPECT_NE(json.output.find("this run's record is not appended\"]"), std::string::npos)
        << json.output;
  }
}

TEST_F(History, ALinkIsKeptAndTheFileItLeadsToAppendedTo) {
  bbs_.make_directory("keep");
  ASSERT_EQ(::symlink("keep/real.csv", (bbs_ / "runs.csv").c_str()), 0);
  ASSERT_EQ(run_at("2027-01-04 23:00:00", 2).exit_status, 0);
  ASSERT_EQ(run_at("2027-01-05 23:00:00", 5).exit_status, 0);
  struct stat link;
  ASSERT_EQ(::lstat((bbs_ / "runs.csv").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(history_lines().size(), 3u);
}

TEST_F(History, AHistoryThatIsNoRegularFileStopsTheRunBeforeAnyOutput) {
  bbs_.make_directory("runs.csv");
  const ProgramRun directory = run_at("2027-01-04 23:00:00", 2);
  EXPECT_EQ(directory.exit_status, 75) << directory.errors;
  EXPECT_FALSE(bbs_.exists("ORBELIN.SOP"));
  RunOptions options;
  options.arguments = {"--history=/dev/zero"};
  const ProgramRun device = run_program_in(bbs_.path(), options);
  EXPECT_EQ(device.exit_status, 75) << device.errors;
  EXPECT_NE(device.errors.find("reading the history"), std::string::npos) << device.errors;
}

// Monday 23:00 with 2 calls, Tuesday 23:00 with 5, Wednesday 20:00 with 12: since the last run
// and today 7, yesterday 3, the week, the month and the last 7 and 30 days 10 from Monday's
// record, where the history begins.
TEST_F(History, ThePeriodBulletinIsWrittenByteForByteBesideTheStatisticsBulletins) {
  ASSERT_EQ(run_at("2027-01-04 23:00:00", 2).exit_status, 0);
  ASSERT_EQ(run_at("2027-01-05 23:00:00", 5).exit_status, 0);
  const ProgramRun run = run_at("2027-01-06 20:00:00", 12, {"--period-bulletin=lately"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(bbs_.read("BULLETIN/LATELY.BBS"), worked_example("../period_bulletin/LATELY.BBS"));
  EXPECT_EQ(bbs_.read("BULLETIN/LATELY.CLR"), worked_example("../period_bulletin/LATELY.CLR"));
  // Its name may not be the statistics bulletins' own, and it needs a history.
  EXPECT_EQ(run_at("2027-01-06 21:00:00", 12, {"--period-bulletin=Stats"}).exit_status, 75);
  RunOptions options;
  options.arguments = {"--period-bulletin=lately"};
  const ProgramRun alone = run_program_in(bbs_.path(), options);
  EXPECT_EQ(alone.exit_status, 2);
  EXPECT_NE(alone.errors.find("needs a history"), std::string::npos) << alone.errors;
}

// A file size limit is a full disk like any other: every other output is complete, the history
// keeps its bytes exactly, and the stop says that the record was not written.
TEST_F(History, ARecordThatDoesNotFitIsNotWrittenInPart) {
  ASSERT_EQ(run_at("2027-01-01 23:00:00", 2).exit_status, 0);
  std::string history = bbs_.read("runs.csv");
  // Records enough to make the history larger than any other output.
  const std::string record = history.substr(history.find("\r\n") + 2);
  while (history.size() < 64 * 1024) history += record;
  bbs_.write("runs.csv", history);
  bbs_.write("BBS/CALLERS.LOG", log_of(3));
  RunOptions options;
  options.program = kFaketime;
  options.user_files_may_change = true;
  options.environment = {"TZ=UTC0", "ASAN_OPTIONS=detect_leaks=0"};
  options.arguments = {"-f", "@2027-01-02 23:00:00", program_words().front(), "--history=runs.csv"};
  options.file_size_limit = history.size() + 10;
  const ProgramRun run = run_program_in(bbs_.path(), options);
  EXPECT_EQ(run.exit_status, 61) << run.errors;
  EXPECT_NE(run.errors.find("adding to the history"), std::string::npos) << run.errors;
  // The disk took part of the record, which was taken back off.
  EXPECT_NE(run.errors.find("the record was not written"), std::string::npos) << run.errors;
  EXPECT_EQ(bbs_.read("runs.csv"), history);
  EXPECT_NE(bbs_.read("BULLETIN/STATS.BBS").find(" 3 calls"), std::string::npos);
}

TEST_F(History, IsNeverAppendedToAFileAnOutputOfTheRunWroteThere) {
  struct Case {
    std::string history;
    std::vector<std::string> more;
  };
  const Case cases[] = {{"web.html", {"--html=web.html"}}, {"ORBELIN.SOP", {}}};
  for (const Case& c : cases) {
    for (const bool dry : {true, false}) {
      std::remove((bbs_ / c.history).c_str());  // missing when the history is read
      std::vector<std::string> more = c.more;
      more.push_back("--history=" + c.history);
      if (dry) more.push_back("--dry-run");
      const ProgramRun run = run_at("2027-01-04 23:00:00", 2, more);
      EXPECT_EQ(run.exit_status, 75) << c.history << dry << run.errors;
      EXPECT_NE(run.errors.find("adding to the history"), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("an output of this run was written there"), std::string::npos);
      if (dry) continue;
      EXPECT_EQ(bbs_.read(c.history).find("run_time"), std::string::npos) << c.history;
    }
  }
}

// Runs killed with SIGKILL at random moments, one after the other, all in one BBS tree, read back
// by Python's csv module: every run that ended left its record, and a line that is not a record
// is only ever the start of one, which no later record continued.
const char kKillScript[] = R"(
import csv, random, signal, subprocess, sys, time
program, tree, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(29)
def start():
    return subprocess.Popen([program, '--history=runs.csv'], cwd=tree, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# The kills spread over a whole run's time and a little after, as a run takes here.
began = time.monotonic()
assert start().wait() == 0
whole = (time.monotonic() - began) * 1.2
ended = 1
for _ in range(runs - 1):
    run = start()
    time.sleep(random.uniform(0, whole))
    run.send_signal(signal.SIGKILL)
    ended += run.wait() == 0
with open(tree + '/runs.csv', newline='') as history:
    lines = history.read().split(chr(13) + chr(10))
rows = list(csv.reader(lines[:-1]))
assert rows[0][0] == 'run_time', rows[0]
records = [row for row in rows[1:] if len(row) == len(rows[0])]
# A run killed in the middle of its write (one that crosses a page of the file, which the kernel
# copies a page at a time) leaves the start of its record; the next run's starts a line after it.
torn = [line for line, row in zip(lines[1:], rows[1:]) if len(row) != len(rows[0])]
assert all(records[0][0][:4] == line[:4] and len(line) < len(lines[1]) for line in torn), torn
assert len(records) >= ended, (len(records), ended)
print(ended, len(records), len(torn), repr(lines[-1]))
)";

TEST(HistoryKilled, KeepsEveryCompleteRecordThroughAThousandRunsKilledAtRandom) {
  if (python3_command().empty()) GTEST_SKIP() << "python3 is not installed";
  if (program_runs_emulated()) GTEST_SKIP() << "the runs are timed for the host's own program";
  const TempDir bbs;
  lay_out_bbs(bbs);
  const CommandResult result =
      run_python3(kKillScript, {program_words().front(), bbs.path(), "1000"});
  EXPECT_EQ(result.status, 0) << result.output;
  std::cout << "runs ended, records, torn lines, last line: " << result.output;
}

}  // namespace
}  // namespace orbelin::testing
