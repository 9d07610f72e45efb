// The whole job end to end: from a callers log and a configuration to the four output files, and
// the stops of the bulletin step.
#include <gtest/gtest.h>

#include <string>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

const std::string kWorked = std::string(ORBELIN_TEST_DATA) + "/bulletin/worked/";

std::string worked(const std::string& name) { return read_file(kWorked + name); }

// The example BBS: ORBELIN.CFG in the run's directory, the callers log in BBS, the bulletins
// going to BBS\BLT as STATS.BBS and STATS.CLR.
void set_up_example(const TempDir& bbs, const std::string& config) {
  lay_out_bbs(bbs, {.config = config, .log = worked("CALLERS.LOG"), .bulletin_folder = "BBS/BLT"});
  // Stale, longer outputs of an earlier run: each must be replaced whole.
  for (const char* name :
       {"ORBELIN.BBS", "ORBELIN.SOP", "BBS/BLT/STATS.BBS", "BBS/BLT/STATS.CLR"}) {
    bbs.write(name, std::string(3000, '#') + "\r\n");
  }
}

// The lines of the example's ORBELIN.CFG.
BbsConfig example_config() { return {"BBS", "BBS\\BLT", "STATS", "Example BBS", "Jane", "Doe"}; }

std::string config_with_name(const std::string& bbs_name) {
  BbsConfig config = example_config();
  config.bbs_name = bbs_name;
  return config.text();
}

TEST(Bulletins, WorkedExampleGivesAllFourFiles) {
  TempDir bbs;
  set_up_example(bbs, worked("ORBELIN.CFG"));
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(bbs.read("ORBELIN.BBS"), worked("ORBELIN.BBS"));
  EXPECT_EQ(bbs.read("ORBELIN.SOP"), worked("ORBELIN.SOP"));
  EXPECT_EQ(bbs.read("BBS/BLT/STATS.BBS"), worked("STATS.BBS"));
  EXPECT_EQ(bbs.read("BBS/BLT/STATS.CLR"), worked("STATS.CLR"));
  EXPECT_EQ(bbs.read("BBS/CALLERS.LOG"), worked("CALLERS.LOG"));
  EXPECT_EQ(bbs.read("ORBELIN.CFG"), worked("ORBELIN.CFG"));
}

TEST(Bulletins, BbsNameTooLongToCentreStopsBeforeItsLine) {
  TempDir bbs;
  set_up_example(bbs, config_with_name(std::string(57, 'N')));
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_TRUE(is_report_of(run.output, "Illegal function call")) << run.output;
  EXPECT_EQ(run.exit_status, 5);
  EXPECT_EQ(bbs.read("ORBELIN.BBS"), worked("ORBELIN.BBS"));
  EXPECT_EQ(bbs.read("ORBELIN.SOP"), worked("ORBELIN.SOP"));
  // Neither bulletin was finished, so both are as the earlier run left them.
  EXPECT_EQ(bbs.read("BBS/BLT/STATS.BBS"), std::string(3000, '#') + "\r\n");
  EXPECT_EQ(bbs.read("BBS/BLT/STATS.CLR"), std::string(3000, '#') + "\r\n");
}

TEST(Bulletins, MissingBulletinFolderStopsWithTheStatisticsWritten) {
  TempDir bbs;
  BbsConfig config = example_config();
  config.bulletin_directory = "BBS\\NOSUCH";
  set_up_example(bbs, config.text());
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_TRUE(is_report_of(run.output, "Path not found")) << run.output;
  EXPECT_EQ(run.exit_status, 76);
  EXPECT_EQ(bbs.read("ORBELIN.BBS"), worked("ORBELIN.BBS"));
  EXPECT_EQ(bbs.read("ORBELIN.SOP"), worked("ORBELIN.SOP"));
  EXPECT_FALSE(bbs.exists("BBS/NOSUCH"));
  // The bulletins of the earlier run, elsewhere, are left alone.
  EXPECT_EQ(bbs.read("BBS/BLT/STATS.CLR"), std::string(3000, '#') + "\r\n");
}

}  // namespace
}  // namespace orbelin::testing
