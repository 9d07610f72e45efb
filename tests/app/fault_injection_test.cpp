// Faults a sysop's machine can throw at a run, made for real and met end to end: a full disk, a
// read-only or misplaced output file, a log locked by the running BBS, names the file layer
// refuses, too few file handles, overlong lines, a huge log and one that grows while it is read.
// Each case checks the report, the exit status (the error number), and what every output file
// holds afterwards; the runner itself checks that ORBELIN.CFG and the callers log are untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/earlier_run.h"
#include "app/readme_text.h"
#include "support/crlf_lines.h"
#include "support/eventually.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// Faults laid into the tree before the run.

struct FaultCase {
  const char* name;
  BbsConfig config;
  void (*make_fault)(const TempDir& bbs);
  RunOptions options;
  const char* message;
  int error;
  std::vector<Left> left;  // ORBELIN.BBS, ORBELIN.SOP, STATS.BBS, STATS.CLR
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

void no_fault(const TempDir&) {}

void replace_by_link_to_dev_full(const TempDir& bbs, const std::string& output) {
  fs::remove(bbs / output);
  fs::create_symlink("/dev/full", bbs / output);
}

void replace_by_directory(const TempDir& bbs, const std::string& output) {
  fs::remove(bbs / output);
  bbs.make_directory(output);
  fs::permissions(bbs / output, fs::perms::all);
}

void make_report_read_only(const TempDir& bbs) {
  fs::permissions(bbs / "ORBELIN.BBS",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

constexpr Left kComplete = Left::kComplete;
constexpr Left kEarlier = Left::kEarlier;
constexpr Left kNotAFile = Left::kNotAFile;

RunOptions as_nobody() {
  RunOptions options;
  options.as_ordinary_user = true;
  return options;
}

RunOptions open_files(rlim_t limit) {
  RunOptions options;
  options.open_files_limit = limit;
  return options;
}

RunOptions file_size(rlim_t limit) {
  RunOptions options;
  options.file_size_limit = limit;
  return options;
}

BbsConfig with_bulletin_directory(std::string directory) {
  BbsConfig config;
  config.bulletin_directory = std::move(directory);
  return config;
}

BbsConfig with_bbs_name(std::string name) {
  BbsConfig config;
  config.bbs_name = std::move(name);
  return config;
}

const std::vector<FaultCase> kFaultCases = {
    {"NoFault", {}, no_fault, {}, nullptr, 0, {kComplete, kComplete, kComplete, kComplete}},

    // The disk fills: the report file leads to /dev/full.
    {"DiskFullAtReport",
     {},
     [](const TempDir& bbs) { replace_by_link_to_dev_full(bbs, "ORBELIN.BBS"); },
     {},
     "Disk full",
     61,
     {kNotAFile, kEarlier, kEarlier, kEarlier}},
    // ... or the colour bulletin does, after the plain one is written: the bulletins are
    // replaced as a pair, so the plain one stands as it was too.
    {"DiskFullAtColourBulletin",
     {},
     [](const TempDir& bbs) { replace_by_link_to_dev_full(bbs, "BULL/STATS.CLR"); },
     {},
     "Disk full",
     61,
     {kComplete, kComplete, kEarlier, kNotAFile}},
    // The disk takes the first 100 bytes of the report and no more: the old report stands.
    {"DiskFullPartWayThroughReport",
     {},
     no_fault,
     file_size(100),
     "Disk full",
     61,
     {kEarlier, kEarlier, kEarlier, kEarlier}},

    // A stop while the numbers file is written, after the report is complete ...
    {"DiskFullAtNumbersFile",
     {},
     [](const TempDir& bbs) { replace_by_link_to_dev_full(bbs, "ORBELIN.SOP"); },
     {},
     "Disk full",
     61,
     {kComplete, kNotAFile, kEarlier, kEarlier}},
    // ... and one while both bulletins are open: neither is finished, so both stay as they were.
    {"BbsNameTooLongToCentre",
     with_bbs_name(std::string(57, 'N')),
     no_fault,
     {},
     "Illegal function call",
     5,
     {kComplete, kComplete, kEarlier, kEarlier}},

    // Access refused: a read-only report file (root included), a directory in an output's place.
    {"ReadOnlyReport",
     {},
     make_report_read_only,
     {},
     "Path/File access error",
     75,
     {kEarlier, kEarlier, kEarlier, kEarlier}},
    {"ReadOnlyReportAsOrdinaryUser",
     {},
     make_report_read_only,
     as_nobody(),
     "Path/File access error",
     75,
     {kEarlier, kEarlier, kEarlier, kEarlier}},
    {"DirectoryForNumbersFile",
     {},
     [](const TempDir& bbs) { replace_by_directory(bbs, "ORBELIN.SOP"); },
     {},
     "Path/File access error",
     75,
     {kComplete, kNotAFile, kEarlier, kEarlier}},
    {"DirectoryForPlainBulletin",
     {},
     [](const TempDir& bbs) { replace_by_directory(bbs, "BULL/STATS.BBS"); },
     as_nobody(),
     "Path/File access error",
     75,
     {kComplete, kComplete, kNotAFile, kEarlier}},
    // A FIFO that no program reads, in a bulletin's place: refused at once, never waited on
    // (with the run lock held, that would stop every later run).
    {"FifoForPlainBulletin",
     {},
     [](const TempDir& bbs) {
       fs::remove(bbs / "BULL/STATS.BBS");
       ASSERT_EQ(mkfifo((bbs / "BULL/STATS.BBS").c_str(), 0666), 0);
     },
     {},
     "Path/File access error",
     75,
     {kComplete, kComplete, kNotAFile, kEarlier}},

    // Paths the configuration builds that the file layer refuses.
    {"LogDirectoryIsAFile",
     with_log_directory("NOTADIR"),
     [](const TempDir& bbs) { bbs.write("NOTADIR", "a file\r\n"); },
     {},
     "Path not found",
     76,
     {kEarlier, kEarlier, kEarlier, kEarlier}},
    {"MissingBulletinDirectory",
     with_bulletin_directory("NOSUCH"),
     no_fault,
     {},
     "Path not found",
     76,
     {kComplete, kComplete, kEarlier, kEarlier}},
    {"NineLetterBulletinName",
     with_bulletin_name("ABCDEFGHI"),
     no_fault,
     {},
     "Bad file name",
     64,
     {kComplete, kComplete, kEarlier, kEarlier}},
    {"DeviceAsLogDirectory",
     with_log_directory("COM1:"),
     no_fault,
     {},
     "Device unavailable",
     68,
     {kEarlier, kEarlier, kEarlier, kEarlier}},
    {"DeviceAsBulletinDirectory",
     with_bulletin_directory("lpt1:"),
     no_fault,
     {},
     "Device unavailable",
     68,
     {kComplete, kComplete, kEarlier, kEarlier}},
    {"RefusedCharacterInLogDirectory",
     with_log_directory("BB+S"),
     no_fault,
     {},
     "Bad file name",
     64,
     {kEarlier, kEarlier, kEarlier, kEarlier}},
    {"RefusedCharacterInBulletinName",
     with_bulletin_name("ST|TS"),
     no_fault,
     {},
     "Bad file name",
     64,
     {kComplete, kComplete, kEarlier, kEarlier}},

    // Too few file handles: with three beyond the three standard ones and the run lock's (an
    // output holds its folder's handle, its temporary file's and the old file's), each file
    // opens in turn until the colour bulletin needs handles while the plain one holds all three,
    // and the unfinished plain bulletin is dropped. (A limit that leaves
    // no handle at all for an input open cannot be made: the dynamic loader needs that handle to
    // start the program.)
    {"NoSecondHandleForColourBulletin",
     {},
     no_fault,
     open_files(8),
     "Too many files",
     67,
     {kComplete, kComplete, kEarlier, kEarlier}},
};

class FaultInTheTree : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInTheTree, StopsWithItsReportAndLeavesTheFilesAsExpected) {
  const FaultCase& c = GetParam();
  if (c.options.as_ordinary_user && !running_as_root()) {
    GTEST_SKIP() << "the tests run as an ordinary user already: the plain case covers this";
  }
  if (c.options.open_files_limit && kSanitized) {
    GTEST_SKIP() << "the sanitizer runtime needs a free file handle of its own (it reads "
                    "/proc/self/maps), so it fails before the program does";
  }
  TempDir bbs;
  lay_out(bbs, c.config);
  c.make_fault(bbs);
  const OutputModes before = modes_of(bbs);

  const ProgramRun run = run_program_in(bbs.path(), c.options);

  if (c.message) {
    EXPECT_TRUE(is_report_of(run.output, c.message)) << run.output;
  } else {
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(run.exit_status, c.error) << "signal " << run.signal;
  expect_outputs(bbs, c.left, before);
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInTheTree, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The README's fault table, row by row: each row that a case above makes is run again and its
// report, exit status, line on standard error and outputs compared with what the row says; each
// other row names the test that makes it. A row that is neither fails, so the table cannot
// promise what no test has run.

struct ReadmeRow {
  const char* begins;               // the Fault cell's beginning
  std::vector<const char*> cases;   // the cases above that make it; none: made elsewhere
  const char* elsewhere = nullptr;  // the test that makes it, when no case above does
};

const std::vector<ReadmeRow> kReadmeRows = {
    {"Disk full while writing the report", {"DiskFullAtReport"}},
    {"Disk full at the numbers file", {"DiskFullAtNumbersFile"}},
    {"Disk full at the colour bulletin", {"DiskFullAtColourBulletin"}},
    {"The disk takes only the first 100 bytes", {"DiskFullPartWayThroughReport"}},
    {"A BBS name (line 4) of 57 characters", {"BbsNameTooLongToCentre"}},
    {"ORBELIN.BBS read-only", {"ReadOnlyReport", "ReadOnlyReportAsOrdinaryUser"}},
    {"A directory where ORBELIN.SOP should be", {"DirectoryForNumbersFile"}},
    {"A directory where the plain bulletin should be", {"DirectoryForPlainBulletin"}},
    {"A FIFO that no program reads where the plain bulletin should be", {"FifoForPlainBulletin"}},
    {"A block device (a disk) where an output should be", {}, "BlockDeviceIsNeverAnOutput"},
    {"ORBELIN.SOP a symbolic link to the plain bulletin", {}, "data_safety_test.cpp"},
    {"ORBELIN.BBS a symbolic link to ORBELIN.SOP", {}, "data_safety_test.cpp"},
    {"The colour bulletin a symbolic link to a plain bulletin not yet made",
     {},
     "data_safety_test.cpp"},
    {"Another program cuts CALLERS.LOG short while it is read", {}, "ShrinkingLog"},
    {"A sync refused by the disk (EIO)", {}, "FailedSync"},
    {"The bulletin folder takes no temporary and the disk has no room", {}, "NoRoomForATemporary"},
    {"The log directory (configuration line 1) is a file", {"LogDirectoryIsAFile"}},
    {"The bulletin directory (line 2) does not exist", {"MissingBulletinDirectory"}},
    {"A bulletin base name (line 3) of nine letters", {"NineLetterBulletinName"}},
    {"A device name as log directory", {"DeviceAsLogDirectory"}},
    {"A device name as bulletin directory", {"DeviceAsBulletinDirectory"}},
    {"A refused character in the log directory", {"RefusedCharacterInLogDirectory"}},
    {"A refused character in the bulletin name", {"RefusedCharacterInBulletinName"}},
    {"Too few file handles", {"NoSecondHandleForColourBulletin"}},
    {"CALLERS.LOG write-locked", {}, "LockedByAnotherProgram"},
    {"ORBELIN.BBS read-locked", {}, "LockedByAnotherProgram"},
    {"A log line of 32,76", {}, "LongLogLine"},
    {"A log of 256 MiB streamed through a FIFO", {}, "HugeLog"},
    {"The BBS appends to CALLERS.LOG", {}, "GrowingLog"},
    {"ORBELIN.SOP a symbolic link to CALLERS.LOG", {}, "data_safety_test.cpp"},
    {"ORBELIN.BBS a hard link to CALLERS.LOG", {}, "data_safety_test.cpp"},
    {"A bulletin a symbolic link to ORBELIN.CFG", {}, "data_safety_test.cpp"},
    {"Run as root: the bulletin folder belongs to another user", {}, "data_safety_test.cpp"},
    {"ORBELIN.BBS the sysop's own symbolic link", {}, "data_safety_test.cpp"},
    {"ORBELIN.BBS hard-linked to a copy elsewhere", {}, "data_safety_test.cpp"},
    {"ORBELIN.SOP missing, ORBELIN.SOP_2023 beside it", {}, "data_safety_test.cpp"},
    {"Only `CALLERS.LOGS` in the log directory", {}, "data_safety_test.cpp"},
    {"`/dev/zero` as CALLERS.LOG", {}, "DeviceAsInput"},
    {"A log path (line 1) of more than 32,767", {}, "JoinedName"},
    {"A bulletin path (lines 2 and 3) of more than 32,767", {}, "JoinedName"},
    {"SIGINT, SIGTERM, SIGHUP or SIGQUIT", {}, "data_safety_test.cpp"},
    {"SIGTERM or SIGINT at random moments while bulletins are written in place",
     {},
     "SignalledRuns"},
    {"SIGTERM or SIGINT at the plain bulletin's rename", {}, "EndingSignal"},
    {"Run as root: a drive mapped through another user's link",
     {},
     "MappingThroughAnotherUsersLinkIsRefusedToRoot"},
    {"SIGKILL at any moment", {}, "data_safety_test.cpp"},
    {"Eight runs started at once", {}, "data_safety_test.cpp"},
    {"Another run of the directory holds it", {}, "data_safety_test.cpp"},
    {"Too little memory", {}, "OutOfMemory"},
    {"A file size limit (`ulimit -f`) between the two bulletins", {}, "FileSizeLimit"},
    {"Run as root: the log folder belongs to another user", {}, "InputLinkOfAnotherUser"},
    {"Line 2 `.` and line 3 `ORBELIN`", {}, "PlainBulletinNamedAsTheReport"},
    {"An output's link re-pointed all along", {}, "SwapRace"},
    {"Run as root: another user swaps the bulletin folder", {}, "SwapRace"},
    {"Four BBS trees sharing one bulletin folder", {}, "SharedBulletinFolder"},
    {"The bulletin folder not writable by the user", {}, "NoRoomForATemporary"},
    {"The working directory may be searched but not read", {}, "UnreadableWorkingDirectory"},
    {"One of those signals at each change", {}, "EndingSignals"},
};

// What the README's cell says an output is left as.
Left readme_left(const std::string& cell) {
  if (cell.rfind("earlier", 0) == 0) return kEarlier;
  if (cell == "complete") return kComplete;
  return kNotAFile;  // "nothing reached the disk" (a link to /dev/full), "(directory)"
}

// However few file handles a run has, one it cannot find for an input stops it with "File not
// found" (53) and one it cannot find for an output with "Too many files" (67), whichever call
// found none, and a stop before the outputs leaves them as they were.
TEST(FewFileHandles, InputsStopWithFileNotFoundOutputsWithTooManyFiles) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime needs file handles of its own";
  int inputs_stopped = 0, outputs_stopped = 0;
  for (rlim_t limit = 4; limit <= 12; ++limit) {
    SCOPED_TRACE("open files limit " + std::to_string(limit));
    TempDir bbs;
    lay_out(bbs);
    const ProgramRun run = run_program_in(bbs.path(), open_files(limit));
    if (run.exit_status == 0) continue;
    const bool reading = run.errors.rfind("orbelin: reading", 0) == 0;
    ++(reading ? inputs_stopped : outputs_stopped);
    EXPECT_EQ(run.exit_status, reading ? 53 : 67) << run.errors;
    if (run.errors.rfind("orbelin: reading ORBELIN.CFG", 0) == 0 ||
        run.errors.rfind("orbelin: reading the callers log", 0) == 0) {
      expect_outputs(bbs, {kEarlier, kEarlier, kEarlier, kEarlier});
    }
  }
  EXPECT_GT(inputs_stopped, 0) << "no limit was low enough to stop at an input";
  EXPECT_GT(outputs_stopped, 0) << "no limit stopped the run at an output";
}

TEST(ReadmeFaultTable, EveryRowIsWhatTheProgramDoes) {
  const std::vector<std::vector<std::string>> rows = readme_table("| Fault | Report | Exit |");
  ASSERT_GT(rows.size(), 20u) << "the table is not found in " << ORBELIN_README;
  // The steps the README names as what the program was doing, as the line on standard error says.
  const std::string readme = readme_text();
  std::string steps_said = readme.substr(readme.find("What it was doing is"), 400);
  std::replace(steps_said.begin(), steps_said.end(), '\n', ' ');
  for (const std::vector<std::string>& row : rows) {
    ASSERT_EQ(row.size(), 7u) << row[0];
    SCOPED_TRACE(row[0]);
    const auto known = std::find_if(kReadmeRows.begin(), kReadmeRows.end(),
                                    [&](const auto& r) { return row[0].rfind(r.begins, 0) == 0; });
    ASSERT_NE(known, kReadmeRows.end()) << "a README row that no test makes";
    for (const char* name : known->cases) {
      const auto c = std::find_if(kFaultCases.begin(), kFaultCases.end(),
                                  [&](const FaultCase& f) { return std::string(f.name) == name; });
      ASSERT_NE(c, kFaultCases.end()) << name;
      if (c->options.as_ordinary_user && !running_as_root()) continue;
      if (c->options.open_files_limit && kSanitized) continue;  // as in the case's own test
      TempDir bbs;
      lay_out(bbs, c->config);
      c->make_fault(bbs);
      const OutputModes before = modes_of(bbs);
      const ProgramRun run = run_program_in(bbs.path(), c->options);
      EXPECT_EQ(std::to_string(run.exit_status), row[2]) << name;
      EXPECT_TRUE(is_report_of(run.output, row[1])) << name << ": " << run.output;
      const std::size_t activity_end = run.errors.find(": ", 9);
      ASSERT_NE(activity_end, std::string::npos) << run.errors;
      EXPECT_EQ(run.errors.rfind("orbelin: ", 0), 0u) << run.errors;
      EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
      EXPECT_NE(steps_said.find(run.errors.substr(9, activity_end - 9)), std::string::npos)
          << "a step the README does not name: " << run.errors;
      expect_outputs(
          bbs, {readme_left(row[3]), readme_left(row[4]), readme_left(row[5]), readme_left(row[6])},
          before);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Locks held by another program, as the running BBS holds its callers log.

// The locks other programs hold: POSIX record locks on the whole file, flock(2) locks, and a
// record lock on the last byte a file can have alone, which is how a run marks its own
// temporaries (no other program's lock).
enum class LockKind { kRead, kWrite, kFlockShared, kFlockExclusive, kWriteOnLastByte };

// Another process that holds a lock on the file for as long as this object lives. (It must be
// another process: this one reads the log to check it afterwards, and closing any descriptor of
// a file drops every fcntl lock the process holds on it.)
class HeldLock {
 public:
  HeldLock(const std::string& path, LockKind kind) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    holder_ = fork();
    if (holder_ == 0) {
      close(ready[0]);
      close(release[1]);
      const bool reading = kind == LockKind::kRead || kind == LockKind::kFlockShared;
      const int descriptor = open(path.c_str(), reading ? O_RDONLY : O_RDWR);
      struct flock lock {};
      lock.l_type = reading ? F_RDLCK : F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (kind == LockKind::kWriteOnLastByte) {
        lock.l_start = std::numeric_limits<off_t>::max();
        lock.l_len = 1;
      }
      bool taken = false;
      if (kind == LockKind::kFlockShared || kind == LockKind::kFlockExclusive) {
        taken = descriptor >= 0 && flock(descriptor, reading ? LOCK_SH : LOCK_EX) == 0;
      } else {
        taken = descriptor >= 0 && fcntl(descriptor, F_SETLK, &lock) == 0;
      }
      const char held = taken ? 'y' : 'n';
      if (write(ready[1], &held, 1) != 1) _exit(1);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char held = 'n';
    held_ = holder_ > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~HeldLock() {
    if (release_ >= 0) close(release_);
    if (holder_ > 0) waitpid(holder_, nullptr, 0);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  pid_t holder_ = -1;
  int release_ = -1;
  bool held_ = false;
};

struct LockCase {
  const char* name;
  const char* locked;
  LockKind kind;
  std::vector<Left> left;
  int status = 70;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class LockedByAnotherProgram : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockedByAnotherProgram, StopsWithPermissionDenied) {
  const LockCase& c = GetParam();
  TempDir bbs;
  lay_out(bbs);
  HeldLock lock(bbs / c.locked, c.kind);
  if (!lock.held()) GTEST_SKIP() << "cannot take that lock here";

  const ProgramRun run = run_program_in(bbs.path());

  if (c.status == 70) {
    EXPECT_TRUE(is_report_of(run.output, "Permission denied")) << run.output;
  }
  EXPECT_EQ(run.exit_status, c.status) << run.errors;
  expect_outputs(bbs, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LockedByAnotherProgram,
    ::testing::Values(
        // The BBS writing its log holds a write lock: the log cannot be read.
        LockCase{"CallersLogWriteLocked",
                 "BBS/CALLERS.LOG",
                 LockKind::kWrite,
                 {kEarlier, kEarlier, kEarlier, kEarlier}},
        // A door program reading the report holds a read lock, as a POSIX record lock or as a
        // shared flock: it cannot be rewritten, and is left as it was.
        LockCase{"ReportReadLocked",
                 "ORBELIN.BBS",
                 LockKind::kRead,
                 {kEarlier, kEarlier, kEarlier, kEarlier}},
        LockCase{"ReportFlockShared",
                 "ORBELIN.BBS",
                 LockKind::kFlockShared,
                 {kEarlier, kEarlier, kEarlier, kEarlier}},
        LockCase{"NumbersFileFlockExclusive",
                 "ORBELIN.SOP",
                 LockKind::kFlockExclusive,
                 {kComplete, kEarlier, kEarlier, kEarlier}},
        // A lock on the last byte alone is a run's mark on its own temporary, never a viewer's.
        LockCase{"ReportMarkedAsARunsTemporary",
                 "ORBELIN.BBS",
                 LockKind::kWriteOnLastByte,
                 {kComplete, kComplete, kComplete, kComplete},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Long lines: a text holds at most 32,767 bytes.

struct LineCase {
  std::size_t length;
  const char* message;
  int error;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.length << " bytes"; }

class LongLogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LongLogLine, UpToTheTextLimitIsCountedBeyondItStops) {
  const LineCase& c = GetParam();
  // The long line ends in a keyword, so a line cut short would not count it.
  const std::string line = std::string(c.length - 10, 'x') + "Downloaded";
  const std::string log = kStartLine + line + "\r\nCALLER #1 at 2400 baud.\r\n";
  TempDir bbs;
  lay_out(bbs, BbsConfig{}, log);

  const ProgramRun run = run_program_in(bbs.path());

  if (c.message) {
    EXPECT_TRUE(is_report_of(run.output, c.message)) << run.output;
    expect_outputs(bbs, {kEarlier, kEarlier, kEarlier, kEarlier});
  } else {
    EXPECT_EQ(run.output, "");
    const std::map<std::string, std::string> complete = complete_outputs(log);
    for (const std::string& output : kOutputs) EXPECT_EQ(bbs.read(output), complete.at(output));
    EXPECT_NE(bbs.read("ORBELIN.BBS").find("Downloads  : 1 \r\n"), std::string::npos);
  }
  EXPECT_EQ(run.exit_status, c.error);
}

INSTANTIATE_TEST_SUITE_P(Runs, LongLogLine,
                         ::testing::Values(LineCase{32767, nullptr, 0},
                                           LineCase{32768, "Illegal function call", 5}),
                         [](const auto& info) { return std::to_string(info.param.length); });

// ---------------------------------------------------------------------------------------------
// Logs fed by another process while the program reads.

// The SOP line of a count (3 = callers, 18 = calls at 2400).
std::string numbers_line(const std::string& numbers_file, int line) {
  const std::vector<std::string> lines = crlf_lines(numbers_file);
  return line <= static_cast<int>(lines.size()) ? lines[line - 1]
                                                : "<no line " + std::to_string(line) + ">";
}

// Writes `repeats` copies of `block` to `path` from a child process, after `head`; returns its id.
// A process that writes `head`, then `block` `repeats` times, `pause` apart.
pid_t start_writer(const std::string& path, int flags, const std::string& head,
                   const std::string& block, std::uint64_t repeats,
                   std::chrono::microseconds pause = {}) {
  const pid_t writer = fork();
  if (writer == 0) {
    signal(SIGPIPE, SIG_DFL);
    const int descriptor = open(path.c_str(), flags);
    if (descriptor < 0) _exit(1);
    auto put = [descriptor](const std::string& bytes) {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) _exit(2);
        done += static_cast<std::size_t>(wrote);
      }
    };
    put(head);
    for (std::uint64_t i = 0; i < repeats; ++i) {
      put(block);
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    close(descriptor);
    _exit(0);
  }
  return writer;
}

void stop_writer(pid_t writer) {
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

TEST(HugeLog, IsStreamedThroughInBoundedMemory) {
  // A FIFO fed by a generator: far more than the memory allowed below passes through, none of it
  // on disk. On a 32-bit host it goes past 2 GiB, where a count of bytes in a 32-bit signed
  // integer would wrap. Long lines (a caller's line padded with the noise of a bad connection)
  // keep the run short. Under an emulator, where every byte costs some fifty times as much,
  // 64 MiB: still twice the memory allowed.
  const std::uint64_t total = sizeof(void*) == 4        ? (std::uint64_t{3} << 30)
                              : program_runs_emulated() ? (std::uint64_t{64} << 20)
                                                        : (std::uint64_t{256} << 20);
  const std::string noise(4096 - 26, '~');
  const std::string line = "CALLER #1234 " + noise + " 2400 baud.\r\n";
  std::string block;
  while (block.size() < (1u << 20)) block += line;
  const std::uint64_t repeats = total / block.size();
  const std::uint64_t lines_per_block = block.size() / line.size();

  TempDir bbs;
  lay_out(bbs);
  fs::remove(bbs / "BBS/CALLERS.LOG");
  if (mkfifo((bbs / "BBS/CALLERS.LOG").c_str(), 0666) != 0) {
    GTEST_SKIP() << "cannot make a FIFO here: " << std::strerror(errno);
  }
  const pid_t writer = start_writer(bbs / "BBS/CALLERS.LOG", O_WRONLY, kStartLine, block, repeats);

  const ProgramRun run = run_program_in(bbs.path());
  stop_writer(writer);

  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_status, 0);
  // Counts stop growing at 16,777,216; below that they are exact.
  const std::uint64_t lines = repeats * lines_per_block;
  const std::string expected =
      lines >= 16777216 ? " 1.677722E+07 " : " " + std::to_string(lines) + " ";
  const std::string numbers = bbs.read("ORBELIN.SOP");
  EXPECT_EQ(numbers_line(numbers, 3), expected);
  EXPECT_EQ(numbers_line(numbers, 18), expected);
  EXPECT_LT(run.peak_rss_kib, kSanitized ? 256 * 1024 : 32 * 1024) << "KiB at the peak";
  std::printf("%llu MiB read, peak resident set %ld KiB\n",
              static_cast<unsigned long long>(repeats * block.size() >> 20), run.peak_rss_kib);
}

TEST(GrowingLog, EndsCleanlyCountingWhatWasThereToRead) {
  // The BBS appends whole lines while the program reads: the run ends at whatever end it
  // meets, with every output complete and between the lines there at the start and all of them.
  // The run starts once the log is seen growing, and the appending, at a pace the run reads far
  // faster than even under an emulator (a block each 10 ms: 5.5 MB a second), goes on until the
  // run has ended.
  const std::string line = "CALLER #1234 JOHN SMITH from TULSA, OK at 2400 baud.\r\n";
  std::string block;
  for (int i = 0; i < 1000; ++i) block += line;
  const std::uint64_t initial_lines = 200000;
  std::string log = kStartLine;
  for (std::uint64_t i = 0; i < initial_lines / 1000; ++i) log += block;
  const std::uint64_t most_appended_blocks = 2000;

  TempDir bbs;
  lay_out(bbs, BbsConfig{}, log);
  const std::string config_before = bbs.read("ORBELIN.CFG");
  const pid_t writer = start_writer(bbs / "BBS/CALLERS.LOG", O_WRONLY | O_APPEND, "", block,
                                    most_appended_blocks, std::chrono::milliseconds(10));
  ASSERT_TRUE(eventually([&] { return fs::file_size(bbs / "BBS/CALLERS.LOG") > log.size(); }));

  RunOptions options;
  options.user_files_may_change = true;
  const ProgramRun run = run_program_in(bbs.path(), options);
  stop_writer(writer);

  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(bbs.read("ORBELIN.CFG"), config_before);
  const std::string numbers = bbs.read("ORBELIN.SOP");
  const long callers = std::stol(numbers_line(numbers, 3));
  // The log as it is now begins with what the run read.
  const std::string grown = bbs.read("BBS/CALLERS.LOG");
  EXPECT_EQ(grown.compare(0, log.size(), log), 0);
  const auto lines_there = static_cast<long>((grown.size() - kStartLine.size() + line.size() - 1) /
                                             line.size());  // the last perhaps cut short
  EXPECT_GE(callers, static_cast<long>(initial_lines));
  EXPECT_LE(callers, lines_there);
  for (const char* bulletin : {"BULL/STATS.BBS", "BULL/STATS.CLR"}) {
    EXPECT_NE(bbs.read(bulletin), earlier(bulletin));
  }
}

// Another program cuts the log short while it is read, on one thread or on eight, or rewrites it
// longer than it was under the threads' feet: the run stops with the reason, every output as it
// was, rather than count a log that is not there. (Each read of the log is slowed by strace, so
// that the cut lands in the scan.)
TEST(ShrinkingLog, StopsTheRunWithEveryOutputAsItWas) {
  if (program_runs_emulated() || !fs::exists("/usr/bin/strace")) {
    GTEST_SKIP() << "needs strace, on the machine the program is built for";
  }
  const std::string line = "CALLER #1234 JOHN SMITH from TULSA, OK at 2400 baud.\r\n";
  std::string log = kStartLine;
  while (log.size() < (24u << 20)) log += line;
  // Other lines, as long as the log was, written over it once it was cut: only the pieces that
  // met its end early can tell. Made beforehand, so that the rewrite is over at once.
  std::string other = kStartLine;
  while (other.size() < log.size()) other += "Downloaded FILE.ZIP\r\n";
  other.resize(log.size());
  // On eight threads the log is first cut into 24 pieces, one read a cut, then the pieces are
  // read: a cut after 8 lines of the trace lands in the cutting, after 70 (a call may take two
  // lines when threads interleave) in the pieces' reading.
  struct Case {
    const char* threads;
    const char* read_call;
    int reads_before_the_cut;
    bool rewritten;
  };
  for (const Case& c : {Case{"1", "read", 8, false}, Case{"8", "pread64", 8, false},
                        Case{"8", "pread64", 70, true}}) {
    const std::string threads = c.threads, read_call = c.read_call;
    const int reads_before_the_cut = c.reads_before_the_cut;
    const bool rewritten = c.rewritten;
    SCOPED_TRACE(std::string("threads ") + threads + (rewritten ? ", rewritten" : ""));
    TempDir bbs, elsewhere;
    lay_out(bbs, BbsConfig{}, log);
    const std::string trace = elsewhere / "trace";
    RunOptions options;
    options.user_files_may_change = true;
    options.program = "/usr/bin/strace";
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot trace itself
    options.arguments = {"-f",
                         "-qq",
                         "-o",
                         trace,
                         "-e",
                         std::string("trace=") + read_call,
                         "-e",
                         std::string("inject=") + read_call + ":delay_enter=20000",
                         "-P",  // the log's own reads alone, not the runtime's
                         bbs / "BBS/CALLERS.LOG",
                         "--",
                         program_words().front(),
                         std::string("--threads=") + threads};
    ProgramRun run;
    std::thread program([&] { run = run_program_in(bbs.path(), options); });
    const auto reads_seen = [&] {
      if (!fs::exists(trace)) return std::ptrdiff_t{0};
      const std::string calls = elsewhere.read("trace");
      return std::count(calls.begin(), calls.end(), '\n');
    };
    // Cut once the scan has read a block of the log past its first lines; rewritten once the
    // threads have read some more of the cut one.
    eventually([&] { return reads_seen() >= reads_before_the_cut; });
    ASSERT_EQ(truncate((bbs / "BBS/CALLERS.LOG").c_str(), 0), 0);
    if (rewritten) {
      const std::ptrdiff_t at_the_cut = reads_seen();
      eventually([&] { return reads_seen() >= at_the_cut + 8; });
      bbs.write("BBS/CALLERS.LOG", other);
    }
    program.join();
    EXPECT_EQ(run.exit_status, 57) << run.errors;
    EXPECT_TRUE(is_report_of(run.output, "Device I/O error")) << run.output;
    EXPECT_NE(run.errors.find("the callers log shrank while it was read"), std::string::npos)
        << run.errors;
    expect_outputs(bbs, {kEarlier, kEarlier, kEarlier, kEarlier});
  }
}

// ---------------------------------------------------------------------------------------------
// The runner's own check of the user's files.

TEST(UserFilesCheck, SeesAnyChangeToTheConfigurationOrTheLog) {
  TempDir bbs;
  lay_out(bbs);
  bbs.write("OTHER/callers.log", "x");
  const UserFiles before = user_files_under(bbs.path());
  EXPECT_EQ(before.size(), 3u);

  bbs.write("OTHER/callers.log", "y");
  fs::permissions(bbs / "ORBELIN.CFG", fs::perms::owner_read);
  bbs.write("BULL/CALLERS.LOG", "new");
  bbs.write("ORBELIN.BBS", "outputs may change");

  EXPECT_EQ(changed_user_files(before, user_files_under(bbs.path())),
            (std::vector<std::string>{"ORBELIN.CFG", "OTHER/callers.log", "BULL/CALLERS.LOG"}));
}

}  // namespace
}  // namespace orbelin::testing
