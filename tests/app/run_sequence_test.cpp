// The run keeps the step in progress, so that the line on standard error says what failed.
#include "app/run_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dry_run.h"
#include "app/failure_stop.h"
#include "console/console.h"
#include "platform/rehearsal_host_files.h"
#include "support/bbs_tree.h"
#include "support/crlf_lines.h"
#include "support/fake_terminal.h"
#include "support/memory_host_files.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"
#include "textio/channels.h"

namespace orbelin::testing {
namespace {

// Each case plants one fault in an in-memory tree, lets the run hit it, and builds the line from
// two sources: the caught RunError gives the file and the cause, and the step variable gives the
// activity.
TEST(RunSequence, TheLineOnStandardErrorNamesTheStepAndFileOfEachStop) {
  // These sizes serve as disk budgets that pick the file in which the disk fills. A budget of
  // report + 10 lets the whole report through and fails ten bytes into ORBELIN.SOP; report +
  // numbers + 10 fails ten bytes into the first bulletin.
  const std::size_t report = worked_example("expected/ORBELIN.BBS").size();
  const std::size_t numbers = worked_example("expected/ORBELIN.SOP").size();
  struct Case {
    std::function<void(MemoryHostFiles&)> fault;
    RunMode mode;
    std::string line;
  };
  // The cases follow the order in which a run reaches its steps. The read fault on ORBELIN.SOP
  // leaves the writing of that file alone, so it shows only when the numbers are read back.
  const Case cases[] = {
      {[](MemoryHostFiles& host) { host.fail_reads_at("/bbs/ORBELIN.CFG", 0); },
       RunMode::kWriteFiles,
       "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('/bbs/ORBELIN.CFG'): Device I/O error"},
      {[](MemoryHostFiles& host) { host.add_file("/bbs/ORBELIN.CFG", "BBS\r\nBULLETIN\r\n"); },
       RunMode::kDryRun,
       "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('/bbs/ORBELIN.CFG'): ORBELIN.CFG has 2 "
       "lines; it needs 6, each ending in CR LF: add lines 3, 4, 5 and 6 of ORBELIN.CFG (the "
       "bulletins' base name, the BBS name, the sysop's first name and the sysop's last name)"},
      {[](MemoryHostFiles& host) { host.fail_reads_at("/bbs/BBS/CALLERS.LOG", 100); },
       RunMode::kJson,
       "orbelin: reading the callers log: 'BBS\\CALLERS.LOG' ('/bbs/BBS/CALLERS.LOG'): Device "
       "I/O error"},
      {[](MemoryHostFiles& host) { host.fill_disk_after(100); }, RunMode::kWriteFiles,
       "orbelin: writing the report: 'ORBELIN.BBS' ('/bbs/ORBELIN.BBS'): Disk full"},
      {[&](MemoryHostFiles& host) { host.fill_disk_after(report + 10); }, RunMode::kWriteFiles,
       "orbelin: writing the numbers file: 'ORBELIN.SOP' ('/bbs/ORBELIN.SOP'): Disk full"},
      {[](MemoryHostFiles& host) { host.fail_reads_at("/bbs/ORBELIN.SOP", 0); },
       RunMode::kWriteFiles,
       "orbelin: reading the numbers file back: 'ORBelin.SOP' ('/bbs/ORBELIN.SOP'): Device I/O "
       "error"},
      {[&](MemoryHostFiles& host) { host.fill_disk_after(report + numbers + 10); },
       RunMode::kWriteFiles,
       "orbelin: writing the bulletins: 'BULLETIN\\STATS.BBS' ('/bbs/BULLETIN/STATS.BBS'): Disk "
       "full"},
  };
  for (const Case& c : cases) {
    MemoryHostFiles host;
    lay_out_bbs(host, BbsTree{}, "/bbs");
    // The fault comes after the tree is laid out, because one case replaces the ORBELIN.CFG just
    // put there with a two-line one.
    c.fault(host);
    RehearsalHostFiles rehearsal(host);
    FakeTerminal terminal;
    Console console(terminal);
    // The cast gives both branches the common type HostFiles; without it the two unrelated classes
    // would not compile here. Reads through the rehearsal still meet the faults planted in the
    // host, as the dry-run and JSON cases show.
    Channels channels(c.mode == RunMode::kWriteFiles ? static_cast<HostFiles&>(host) : rehearsal);
    RunSettings settings;
    settings.mode = c.mode;
    // Declared outside the try block, so that the value run_sequence last stored is still there
    // once the exception has unwound the call.
    RunStep step = RunStep::kSettingUp;
    std::vector<std::string> warnings;
    try {
      run_sequence(settings, console, channels, step, warnings);
      ADD_FAILURE() << "no stop for " << c.line;
    } catch (const RunError& error) {
      EXPECT_EQ(failure_diagnostic(error, step_activity(step)), c.line);
    }
  }
}

TEST(RunSequence, DryRunsPrintWhatThePlainRunWritesAndWriteNothing) {
  for (const RunMode mode : {RunMode::kDryRun, RunMode::kJson}) {
    MemoryHostFiles host;
    lay_out_bbs(host, BbsTree{}, "/bbs");
    RehearsalHostFiles rehearsal(host);
    FakeTerminal terminal;
    Console console(terminal);
    Channels channels(rehearsal);
    RunSettings settings;
    settings.mode = mode;
    RunStep step = RunStep::kSettingUp;
    std::vector<std::string> warnings;
    const RunOutcome outcome = run_sequence(settings, console, channels, step, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    // The printed text is made after the run, from the returned statistics and the files the
    // rehearsal kept.
    const std::string printed = dry_run_output(outcome.stats, rehearsal, mode);
    if (mode == RunMode::kDryRun) {
      EXPECT_EQ(printed, worked_example("expected/ORBELIN.BBS"));
    } else {
      // Searching backwards from position 0 can match only at the start, so this checks how the
      // document opens and leaves the rest uncompared.
      EXPECT_EQ(printed.rfind("{\n  \"start_time\": \" 14:05:33 \",\n", 0), 0u) << printed;
    }
    // Counting write calls also catches a file that was written and then removed, which the check
    // for leftover files would miss.
    EXPECT_EQ(host.write_calls(), 0);
    EXPECT_FALSE(host.has_file("/bbs/ORBELIN.BBS") || host.has_file("/bbs/ORBELIN.SOP") ||
                 host.has_file("/bbs/BULLETIN/STATS.BBS"));
    // What the rehearsal kept is what a plain run writes, read back included.
    EXPECT_EQ(rehearsal.written("/bbs/ORBELIN.SOP"), worked_example("expected/ORBELIN.SOP"));
    // A bulletin that was never kept is read as empty text, so the failure shows up in the line
    // count.
    EXPECT_EQ(crlf_lines(rehearsal.written("/bbs/BULLETIN/STATS.CLR").value_or("")).size(), 24u);
  }
}

// The console follows the bulletin's lines as they are placed: after a run the cursor stands on
// the row below the status at the column of the last line; a line too long to centre stops the
// run with the cursor where the line before it put it.
TEST(RunSequence, CursorFollowsTheBulletinLinesUpToAStop) {
  struct Case {
    const char* name;
    std::string sysop_last_name;
    int error;
    // The expected columns agree with 40 less half the line's length: 40 characters give 20, and
    // 37 give 21.5, taken as 22. A line of 80 would give 0, and there the run stops.
    int column;
  };
  const Case cases[] = {
      // "The SYSOP has dropped to DOS 2 times." is 37 characters long.
      {"Complete", "Doe", 0, 22},
      // "The Night Owl BBS informational BULLETIN" is 40 long; the sysop's line is 80.
      {"SysopNameTooLong", std::string(61, 'D'), kIllegalFunctionCall, 20},
  };
  for (const Case& c : cases) {
    MemoryHostFiles host;
    BbsConfig config{"BBS", "BULLETIN", "STATS", "The Night Owl BBS", "John", c.sysop_last_name};
    lay_out_bbs(host, BbsTree{.config = config.text()}, "/bbs");
    FakeTerminal terminal;
    Console console(terminal);
    Channels channels(host);
    RunStep step = RunStep::kSettingUp;
    std::vector<std::string> warnings;
    // Stays 0 when nothing is raised, which is what the complete case expects.
    int error = 0;
    try {
      run_sequence(RunSettings{}, console, channels, step, warnings);
    } catch (const RunError& raised) {
      error = raised.number;
    }
    EXPECT_EQ(error, c.error) << c.name;
    // The step is not reset when a run completes, so both cases end on the same one.
    EXPECT_EQ(step, RunStep::kWritingBulletins) << c.name;
    EXPECT_EQ(console.screen().cursor_row(), 12) << c.name;
    EXPECT_EQ(console.screen().cursor_column(), c.column) << c.name;
  }
}

}  // namespace
}  // namespace orbelin::testing
