// A BBS tree as a sysop keeps it, for tests that run the program, or a step of it, over files:
// ORBELIN.CFG at the top, the callers log in its folder and the bulletin folder, laid out in a
// test's scratch directory or in a memory host. Laying a tree out never changes the process's
// working directory: the program is run in the tree's directory (run_program_in, or its -C
// option), and a channel table finds the tree's files through HostFilesIn (host_files_in.h) or
// through the memory host's working directory.
#pragma once

#include <optional>
#include <string>

#include "support/memory_host_files.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace orbelin::testing {

// ORBELIN.CFG's six lines, in their order; by default those of a small board that keeps its
// bulletins in BULL.
struct BbsConfig {
  std::string log_directory = "BBS";
  std::string bulletin_directory = "BULL";
  std::string bulletin_name = "STATS";
  std::string bbs_name = "The Board";
  std::string sysop_first_name = "Alpha";
  std::string sysop_last_name = "Omega";
  // The lines with CR LF after each, as ORBELIN.CFG holds them.
  std::string text() const;
};

// What a tree holds. Folders are '/'-separated paths below the tree's top; each is made with
// every folder above it. By default, the worked example (tests/data/worked_example).
struct BbsTree {
  // ORBELIN.CFG's bytes; none when nullopt.
  std::optional<std::string> config = worked_example("ORBELIN.CFG");
  // The callers log's folder, made even when there is no log in it; none when empty.
  std::string log_folder = "BBS";
  // CALLERS.LOG's bytes, in log_folder (at the top when there is none); no log when nullopt.
  std::optional<std::string> log = worked_example("BBS/CALLERS.LOG");
  // The bulletin folder, made empty; none when empty.
  std::string bulletin_folder = "BULLETIN";
};

// Lays the tree out in `dir`, in its folder `top` when one is given ('/'-separated, made on the
// way). Files of the tree that are there already are overwritten; nothing else is touched.
void lay_out_bbs(const TempDir& dir, const BbsTree& tree = {}, const std::string& top = "");

// Lays the tree out in the memory host at the absolute path `top`, and makes `top` the host's
// working directory.
void lay_out_bbs(MemoryHostFiles& host, const BbsTree& tree, const std::string& top);

}  // namespace orbelin::testing
