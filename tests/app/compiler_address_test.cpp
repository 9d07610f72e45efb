// The address of a stop identifies the failing statement of this version, whichever compiler
// built the program: a build given ORBELIN_PEER_PROGRAM, an orbelin built from the same source
// by another compiler (CI gives the clang build the g++ one), runs both over the same stops and
// compares their reports byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/bbs_tree.h"
#include "support/crlf_lines.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

#ifdef ORBELIN_PEER_PROGRAM
// The worked example's tree with another ORBELIN.CFG.
void lay_out(const TempDir& bbs, const std::string& configuration) {
  lay_out_bbs(bbs, {.config = configuration});
}
#endif

TEST(CompilerAddress, EveryStopHasTheSameAddressFromBothBuilds) {
#ifndef ORBELIN_PEER_PROGRAM
  GTEST_SKIP() << "no program of another compiler given (ORBELIN_PEER_PROGRAM)";
#else
  struct Stop {
    const char* what;
    std::function<void(const TempDir&)> lay_out;
  };
  const Stop stops[] = {
      {"no ORBELIN.CFG", [](const TempDir&) {}},
      {"two configuration lines",
       [](const TempDir& bbs) {
         lay_out(bbs, crlf_text({"BBS", "BULLETIN"}));
       }},
      {"no log directory",
       [](const TempDir& bbs) {
         lay_out(bbs, crlf_text({"NOWHERE", "BULLETIN", "STATS", "B", "J", "D"}));
       }},
      {"no callers log",
       [](const TempDir& bbs) {
         lay_out_bbs(bbs);
         bbs.write("BBS/CALLERS.LOG", "");
       }},
      {"start line only",
       [](const TempDir& bbs) {
         lay_out_bbs(bbs);
         bbs.write("BBS/CALLERS.LOG", ">>> This callers log was started at 14:05:33 03-21-93.\r\n");
       }},
      {"start line without digits",
       [](const TempDir& bbs) {
         lay_out_bbs(bbs);
         bbs.write("BBS/CALLERS.LOG", "no stamp here\r\nCALLER # 1\r\n");
       }},
      {"a directory for ORBELIN.BBS",
       [](const TempDir& bbs) {
         lay_out_bbs(bbs);
         bbs.make_directory("ORBELIN.BBS");
       }},
      {"a directory for ORBELIN.SOP",
       [](const TempDir& bbs) {
         lay_out_bbs(bbs);
         bbs.make_directory("ORBELIN.SOP");
       }},
      {"no bulletin directory",
       [](const TempDir& bbs) {
         lay_out(bbs, crlf_text({"BBS", "NOWHERE", "STATS", "B", "J", "D"}));
       }},
      {"a BBS name too long to centre",
       [](const TempDir& bbs) {
         lay_out(bbs, crlf_text({"BBS", "BULLETIN", "STATS", std::string(60, 'N'), "J", "D"}));
       }},
  };
  RunOptions peer;
  peer.program = ORBELIN_PEER_PROGRAM;
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    TempDir ours_dir, peers_dir;
    stop.lay_out(ours_dir);
    stop.lay_out(peers_dir);
    const ProgramRun ours = run_program_in(ours_dir.path());
    const ProgramRun peers = run_program_in(peers_dir.path(), peer);
    EXPECT_NE(ours.exit_status, 0);
    EXPECT_EQ(ours.exit_status, peers.exit_status);
    EXPECT_EQ(ours.output, peers.output);
  }
#endif
}

}  // namespace
}  // namespace orbelin::testing
