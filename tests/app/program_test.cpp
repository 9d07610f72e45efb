// The program end to end, run as a user runs it in a directory of its own.
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

TEST(Program, WithoutConfigurationStopsWithFileNotFoundAndCreatesNothing) {
  TempDir bbs;
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_TRUE(is_report_of(run.output, "File not found")) << run.output;
  EXPECT_EQ(run.exit_status, 53);
  EXPECT_FALSE(bbs.exists("ORBELIN.BBS"));
  EXPECT_FALSE(bbs.exists("ORBELIN.SOP"));
}

}  // namespace
}  // namespace orbelin::testing
