// Runs that stop while reading the callers log: the report names the cause, the exit status is
// its number, and the files of an earlier run and the user's own files are left as they were.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

const std::string kConfig = BbsConfig{}.text();  // the log in BBS, the bulletins in BULL
const std::string kEarlierReport = "report of an earlier run\r\n";
const std::string kEarlierNumbers = " 1 \r\n 2 \r\n";

struct StopCase {
  const char* name;
  bool log_directory_exists;
  std::optional<std::string> log;  // CALLERS.LOG, when there is one
  const char* message;
  int error;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopInTheCallersLog : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopInTheCallersLog, ReportsAndLeavesEveryFileAsItWas) {
  const StopCase& c = GetParam();
  TempDir bbs;
  lay_out_bbs(bbs, {.config = kConfig,
                    .log_folder = c.log_directory_exists ? "BBS" : "",
                    .log = c.log,
                    .bulletin_folder = ""});
  bbs.write("ORBELIN.BBS", kEarlierReport);
  bbs.write("ORBELIN.SOP", kEarlierNumbers);

  const ProgramRun run = run_program_in(bbs.path());

  EXPECT_TRUE(is_report_of(run.output, c.message)) << run.output;
  EXPECT_EQ(run.exit_status, c.error);
  EXPECT_EQ(bbs.read("ORBELIN.BBS"), kEarlierReport);
  EXPECT_EQ(bbs.read("ORBELIN.SOP"), kEarlierNumbers);
  EXPECT_EQ(bbs.read("ORBELIN.CFG"), kConfig);
  if (c.log) {
    EXPECT_EQ(bbs.read("BBS/CALLERS.LOG"), *c.log);
  }
  EXPECT_FALSE(bbs.exists("BULL"));
}

const std::string kStartLine = ">>> This callers log was started at 12:34:56 01-02-93.";

INSTANTIATE_TEST_SUITE_P(
    Runs, StopInTheCallersLog,
    ::testing::Values(
        StopCase{"MissingLogDirectory", false, std::nullopt, "Path not found", 76},
        StopCase{"MissingLog", true, std::nullopt, "File not found", 53},
        StopCase{"EmptyLog", true, "", "Input past end of file", 62},
        StopCase{"StartLineOnly", true, kStartLine + "\r\n", "Input past end of file", 62},
        StopCase{"StartLineWithoutLineEnd", true, kStartLine, "Input past end of file", 62},
        StopCase{"StartLineWithoutDigits", true,
                 ">>> This callers log was started at noon\r\nCALLER #1\r\n",
                 "Illegal function call", 5},
        StopCase{"StartLineWithoutPeriod", true,
                 ">>> This callers log was started at 12:34:56 01-02-93\r\nCALLER #1\r\n",
                 "Overflow", 6}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orbelin::testing
