// The statistics files end to end: the program run over the worked example's BBS tree writes
// ORBELIN.BBS and ORBELIN.SOP byte for byte, whatever older files stood in their place.
#include <gtest/gtest.h>

#include <string>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace orbelin::testing {
namespace {

TEST(StatisticsFiles, WorkedExampleGivesTheExpectedFilesOverAnyOlderOnes) {
  struct Case {
    const char* what;
    std::string old_report;
    std::string old_numbers;
  };
  std::string long_numbers;
  for (int i = 0; i < 60; ++i) long_numbers += " 99999 \r\n";
  for (const Case& c : {Case{"fresh directory", "", ""},
                        Case{"longer older files", std::string(4000, '#'), long_numbers}}) {
    TempDir bbs;
    // ORBELIN.CFG naming BBS for the callers log and BULLETIN for the bulletins, and a callers
    // log whose 265 event lines give exactly the example's counts.
    lay_out_bbs(bbs);
    if (!c.old_report.empty()) bbs.write("ORBELIN.BBS", c.old_report);
    if (!c.old_numbers.empty()) bbs.write("ORBELIN.SOP", c.old_numbers);

    const ProgramRun run = run_program_in(bbs.path());
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
    EXPECT_EQ(bbs.read("ORBELIN.BBS"), worked_example("expected/ORBELIN.BBS")) << c.what;
    EXPECT_EQ(bbs.read("ORBELIN.SOP"), worked_example("expected/ORBELIN.SOP")) << c.what;
    EXPECT_EQ(bbs.read("BBS/CALLERS.LOG"), worked_example("BBS/CALLERS.LOG")) << c.what;
  }
}

}  // namespace
}  // namespace orbelin::testing
