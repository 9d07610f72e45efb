// What the Windows platform adds, through the real program under the real file system: a file
// that another program holds open without sharing it stops the run with 70 as a lock does, one
// run at a time in a directory, an output that is an input under another name is refused, an
// output replaced whole keeps the old file's attributes, and names beyond ASCII reach the host as
// they are spelled.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/wide.h"
#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace orbelin::testing {
namespace {

using orbelin::windows::wide;

// Opens the file as the BBS may hold it: for writing, sharing nothing, reads only, or reads and
// writes but not its replacement.
HANDLE held_open(const std::string& path, DWORD share) {
  return ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsFiles, AFileHeldWithoutSharingStopsTheRunWithPermissionDenied) {
  struct Case {
    const char* file;
    DWORD share;
    const char* activity;
  };
  for (const Case& c :
       {Case{"BBS\\CALLERS.LOG", 0, "reading the callers log"},
        Case{"ORBELIN.BBS", FILE_SHARE_READ, "writing the report"},
        Case{"ORBELIN.BBS", FILE_SHARE_READ | FILE_SHARE_WRITE, "writing the report"}}) {
    TempDir bbs;
    lay_out_bbs(bbs);
    bbs.write("ORBELIN.BBS", "the sysop's old report\r\n");
    const HANDLE holder = held_open(bbs / c.file, c.share);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.file;
    const ProgramRun run = run_program_in(bbs.path());
    ::CloseHandle(holder);
    EXPECT_TRUE(is_report_of(run.output, "Permission denied")) << c.file << ": " << run.output;
    EXPECT_NE(run.errors.find(c.activity), std::string::npos) << run.errors;
    EXPECT_EQ(bbs.read("ORBELIN.BBS"), "the sysop's old report\r\n") << c.file;
  }
}

TEST(WindowsFiles, ALockedOutputStopsTheRunWithPermissionDenied) {
  TempDir bbs;
  lay_out_bbs(bbs);
  bbs.write("ORBELIN.SOP", "old\r\n");
  const HANDLE viewer = ::CreateFileW(wide(bbs / "ORBELIN.SOP").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(::LockFileEx(viewer, 0, 0, 5, 0, &at));
  const ProgramRun run = run_program_in(bbs.path());
  ::CloseHandle(viewer);
  EXPECT_TRUE(is_report_of(run.output, "Permission denied")) << run.output;
  EXPECT_EQ(bbs.read("ORBELIN.SOP"), "old\r\n");
}

// An output that is another name of an input (a hard link: wine, like Windows, makes those, and
// shows a Unix link as the file it leads to) is told by the file's identity, the volume serial
// and file index, and refused before anything is written to it.
TEST(WindowsFiles, AnOutputThatIsAnInputUnderAnotherNameIsRefused) {
  for (const char* input : {"BBS\\CALLERS.LOG", "ORBELIN.CFG"}) {
    TempDir bbs;
    lay_out_bbs(bbs);
    const std::string before = bbs.read(input);
    ASSERT_TRUE(
        ::CreateHardLinkW(wide(bbs / "ORBELIN.SOP").c_str(), wide(bbs / input).c_str(), nullptr))
        << input;
    const ProgramRun run = run_program_in(bbs.path());
    EXPECT_EQ(run.exit_status, 75) << input << ": " << run.errors;
    EXPECT_TRUE(is_report_of(run.output, "Path/File access error")) << run.output;
    EXPECT_EQ(bbs.read(input), before) << input;
  }
}

// The history of runs is only ever appended to: its header once, then one record a run.
TEST(WindowsFiles, TheHistoryTakesOneRecordARun) {
  TempDir bbs;
  lay_out_bbs(bbs);
  RunOptions options;
  options.arguments = {"--history=HISTORY.CSV"};
  for (int run = 0; run < 2; ++run) {
    const ProgramRun done = run_program_in(bbs.path(), options);
    ASSERT_EQ(done.exit_status, 0) << done.output << done.errors;
  }
  const std::string history = bbs.read("HISTORY.CSV");
  std::size_t lines = 0;
  for (std::size_t at = history.find("\r\n"); at != std::string::npos;
       at = history.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3u) << history;
  EXPECT_EQ(history.rfind("run_time,start_time,start_date,", 0), 0u) << history;
}

TEST(WindowsFiles, OneRunADirectoryAtATime) {
  TempDir bbs;
  lay_out_bbs(bbs);
  // Another run's lock, taken as a run takes it.
  const HANDLE other_run = ::CreateFileW(wide(bbs / "ORBELIN.CFG").c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other_run, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFF0;
  at.OffsetHigh = 0x7FFFFFFF;
  ASSERT_TRUE(::LockFileEx(other_run, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
  RunOptions options;
  options.arguments = {"--wait=0"};
  const ProgramRun refused = run_program_in(bbs.path(), options);
  EXPECT_TRUE(is_report_of(refused.output, "Permission denied")) << refused.output;
  EXPECT_NE(refused.errors.find("another run holds this directory"), std::string::npos)
      << refused.errors;
  EXPECT_FALSE(bbs.exists("ORBELIN.BBS"));
  ::CloseHandle(other_run);
  EXPECT_EQ(run_program_in(bbs.path(), options).output, "") << "free once the other run ends";
  EXPECT_TRUE(bbs.exists("ORBELIN.BBS"));
}

TEST(WindowsFiles, AReplacedOutputKeepsTheOldFilesAttributes) {
  TempDir bbs;
  lay_out_bbs(bbs);
  bbs.write("ORBELIN.BBS", "old\r\n");
  const std::wstring report = wide(bbs / "ORBELIN.BBS");
  constexpr DWORD kMarked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(::SetFileAttributesW(report.c_str(), kMarked));
  ASSERT_EQ(::GetFileAttributesW(report.c_str()) & kMarked, kMarked) << "the host keeps them";
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(bbs.read("ORBELIN.BBS"), worked_example("expected/ORBELIN.BBS"));
  EXPECT_EQ(::GetFileAttributesW(report.c_str()) & kMarked, kMarked);
  // A new file is an ordinary one, and no temporary is left beside the outputs.
  EXPECT_EQ(::GetFileAttributesW(wide(bbs / "ORBELIN.SOP").c_str()) & kMarked, 0u);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(wide(bbs / ".*orbelin-*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary is left";
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

TEST(WindowsFiles, AFolderNamedBeyondAsciiIsReachedByItsName) {
  TempDir root;
  lay_out_bbs(root, {}, "plain");
  const std::wstring named = wide(root.path()) + L"\\Zo\u00eb BBS";
  ASSERT_TRUE(::MoveFileW(wide(root / "plain").c_str(), named.c_str()));
  RunOptions options;
  options.arguments = {"-C", root.path() + "\\Zo\xc3\xab BBS"};
  const ProgramRun run = run_program_in(root.path(), options);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(::GetFileAttributesW((named + L"\\BULLETIN\\STATS.CLR").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFiles, TemporariesThatKilledRunsLeftAreRemovedAndLiveOnesKept) {
  TempDir bbs;
  lay_out_bbs(bbs);
  bbs.write(".ORBELIN.BBS.orbelin-0123456789ab", "a killed run's\r\n");
  bbs.write(".ORBELIN.BBS.orbelin-ba9876543210", "a live run's\r\n");
  bbs.write(".ORBELIN.BBS.orbelin-notmine", "the sysop's\r\n");
  // A live run holds its temporary open, sharing only its deletion.
  const HANDLE live =
      ::CreateFileW(wide(bbs / ".ORBELIN.BBS.orbelin-ba9876543210").c_str(), GENERIC_WRITE,
                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run_program_in(bbs.path()).output, "");
  ::CloseHandle(live);
  EXPECT_FALSE(bbs.exists(".ORBELIN.BBS.orbelin-0123456789ab"));
  EXPECT_TRUE(bbs.exists(".ORBELIN.BBS.orbelin-ba9876543210"));
  EXPECT_TRUE(bbs.exists(".ORBELIN.BBS.orbelin-notmine"));
}

}  // namespace
}  // namespace orbelin::testing
