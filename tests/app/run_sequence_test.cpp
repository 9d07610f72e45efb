// The run keeps the step in progress, so that the line on standard error says what failed.
#include "app/run_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/failure_stop.h"
#include "console/console.h"
#include "support/bbs_tree.h"
#include "support/fake_terminal.h"
#include "support/memory_host_files.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"
#include "textio/channels.h"

namespace orbelin::testing {
namespace {

TEST(RunSequence, TheLineOnStandardErrorNamesTheStepAndFileOfEachStop) {
  const std::size_t report = worked_example("expected/ORBELIN.BBS").size();
  const std::size_t numbers = worked_example("expected/ORBELIN.SOP").size();
  struct Case {
    std::function<void(MemoryHostFiles&)> fault;
    RunMode mode;
    std::string line;
  };
  const Case cases[] = {
      {[](MemoryHostFiles& host) { host.fail_reads_at("/bbs/ORBELIN.CFG", 0); },
       RunMode::kWriteFiles,
       "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('/bbs/ORBELIN.CFG'): Device I/O error"},
      {[](MemoryHostFiles& host) { host.add_file("/bbs/ORBELIN.CFG", "BBS\r\nBULLETIN\r\n"); },
       RunMode::kDryRun,
       "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('/bbs/ORBELIN.CFG'): Input past end of file"},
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
    c.fault(host);
    FakeTerminal terminal;
    Console console(terminal);
    Channels channels(host);
    RunSettings settings;
    settings.mode = c.mode;
    RunStep step = RunStep::kSettingUp;
    try {
      run_sequence(settings, console, channels, step);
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
    FakeTerminal terminal;
    Console console(terminal);
    Channels channels(host);
    RunSettings settings;
    settings.mode = mode;
    RunStep step = RunStep::kSettingUp;
    const std::string printed = run_sequence(settings, console, channels, step);
    if (mode == RunMode::kDryRun) {
      EXPECT_EQ(printed, worked_example("expected/ORBELIN.BBS"));
    } else {
      EXPECT_EQ(printed.rfind("{\n  \"start_time\": \" 14:05:33 \",\n", 0), 0u) << printed;
    }
    EXPECT_EQ(host.write_calls(), 0);
    EXPECT_FALSE(host.has_file("/bbs/ORBELIN.BBS") || host.has_file("/bbs/ORBELIN.SOP"));
  }
}

}  // namespace
}  // namespace orbelin::testing
