// What a run may never do to a sysop's files, met end to end on the real file system: write
// through a link onto the configuration or the log, overwrite a file the configuration did not
// name, leave an output empty or half written when it is stopped or killed, or trip over another
// run in the same directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/earlier_run.h"
#include "support/eventually.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

using namespace std::chrono_literals;

// The program started in the directory open as `directory_fd` (so that its path may be of any
// length), with no input, its standard output into `output_fd` and SIGPIPE at its default, as a
// shell leaves it; returns its process id.
pid_t start_program(int directory_fd, int output_fd) {
  // The argument vector, made before the fork: the child only calls async-signal-safe functions.
  std::vector<std::string> words = program_words();
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(output_fd, 1) < 0) _exit(127);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (fchdir(directory_fd) != 0) _exit(127);
    close_range(3, ~0u, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

pid_t start_program(int directory_fd, const std::string& output_path) {
  const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const pid_t child = start_program(directory_fd, out);
  close(out);
  return child;
}

pid_t start_program(const std::string& directory, const std::string& output_path) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const pid_t child = start_program(fd, output_path);
  close(fd);
  return child;
}

// The wait status of a started program.
int wait_for(pid_t child) {
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

// ---------------------------------------------------------------------------------------------
// Links on output paths.

struct LinkCase {
  const char* name;
  bool as_root_only;
  BbsConfig config;
  void (*plant)(const TempDir& bbs);
  int error;
  void (*check)(const TempDir& bbs);
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

void link(const TempDir& bbs, const std::string& target, const std::string& output) {
  fs::remove(bbs / output);
  fs::create_symlink(target, bbs / output);
}

void hard_link(const TempDir& bbs, const std::string& existing, const std::string& output) {
  fs::remove(bbs / output);
  fs::create_hard_link(bbs / existing, bbs / output);
}

// As nobody: a folder of nobody's own in the open tree, with the plain bulletin planted in it as
// a link to `target`.
void plant_as_nobody(const TempDir& bbs, const std::string& target) {
  ASSERT_TRUE(as_nobody([&] {
    return mkdir((bbs / "OTHER").c_str(), 0755) == 0 &&
           symlink(target.c_str(), (bbs / "OTHER/STATS.BBS").c_str()) == 0;
  }));
}

const std::vector<LinkCase> kLinkCases = {
    // Onto the run's inputs, by a symbolic or a hard link: refused before anything is written.
    {"NumbersFileLinkedToTheLog",
     false,
     {},
     [](const TempDir& bbs) { link(bbs, "BBS/CALLERS.LOG", "ORBELIN.SOP"); },
     75,
     [](const TempDir& bbs) { EXPECT_TRUE(is_link(bbs / "ORBELIN.SOP")); }},
    {"ReportHardLinkedToTheLog",
     false,
     {},
     [](const TempDir& bbs) { hard_link(bbs, "BBS/CALLERS.LOG", "ORBELIN.BBS"); },
     75,
     [](const TempDir& bbs) { EXPECT_EQ(bbs.read("ORBELIN.SOP"), earlier("ORBELIN.SOP")); }},
    {"ColourBulletinLinkedToTheConfiguration",
     false,
     {},
     [](const TempDir& bbs) { link(bbs, "../ORBELIN.CFG", "BULL/STATS.CLR"); },
     75,
     [](const TempDir& bbs) { EXPECT_EQ(bbs.read("BULL/STATS.BBS"), earlier("BULL/STATS.BBS")); }},
    // Onto another output of the run.
    {"PlainBulletinLinkedToTheNumbersFile",
     false,
     {},
     [](const TempDir& bbs) { link(bbs, "../ORBELIN.SOP", "BULL/STATS.BBS"); },
     75,
     [](const TempDir& bbs) { EXPECT_EQ(bbs.read("ORBELIN.SOP"), complete().at("ORBELIN.SOP")); }},
    // An output whose name leads onto a later output's name: refused at its own step, before
    // it replaces that file.
    {"NumbersFileLinkedToThePlainBulletin",
     false,
     {},
     [](const TempDir& bbs) { link(bbs, "BULL/STATS.BBS", "ORBELIN.SOP"); },
     75,
     [](const TempDir& bbs) {
       EXPECT_EQ(bbs.read("BULL/STATS.BBS"), earlier("BULL/STATS.BBS"));
       EXPECT_EQ(bbs.read("ORBELIN.BBS"), complete().at("ORBELIN.BBS"));
     }},
    {"ReportLinkedToTheNumbersFile",
     false,
     {},
     [](const TempDir& bbs) { link(bbs, "ORBELIN.SOP", "ORBELIN.BBS"); },
     75,
     [](const TempDir& bbs) { EXPECT_EQ(bbs.read("ORBELIN.SOP"), earlier("ORBELIN.SOP")); }},
    // The colour bulletin leading to a plain bulletin not there yet: refused, and the plain
    // bulletin's own temporary is never taken for a stale one.
    {"ColourBulletinLinkedToAMissingPlainBulletin",
     false,
     {},
     [](const TempDir& bbs) {
       fs::remove(bbs / "BULL/STATS.BBS");
       link(bbs, "STATS.BBS", "BULL/STATS.CLR");
     },
     75,
     [](const TempDir& bbs) {
       EXPECT_FALSE(bbs.exists("BULL/STATS.BBS"));
       EXPECT_EQ(bbs.read("ORBELIN.SOP"), complete().at("ORBELIN.SOP"));
     }},
    {"BulletinsHardLinkedTogether",
     false,
     {},
     [](const TempDir& bbs) { hard_link(bbs, "BULL/STATS.BBS", "BULL/STATS.CLR"); },
     75,
     [](const TempDir& bbs) { EXPECT_EQ(bbs.read("BULL/STATS.CLR"), earlier("BULL/STATS.BBS")); }},
    // The sysop's own links: followed, the link kept and what it leads to replaced.
    {"ReportLinkedElsewhere",
     false,
     {},
     [](const TempDir& bbs) {
       bbs.write("KEEP/REPORT.TXT", "older report");
       link(bbs, "KEEP/REPORT.TXT", "ORBELIN.BBS");
     },
     0,
     [](const TempDir& bbs) {
       EXPECT_TRUE(is_link(bbs / "ORBELIN.BBS"));
       EXPECT_EQ(bbs.read("KEEP/REPORT.TXT"), complete().at("ORBELIN.BBS"));
     }},
    {"DanglingLink",
     false,
     {},
     [](const TempDir& bbs) {
       bbs.make_directory("KEEP");
       link(bbs, "KEEP/NEW.SOP", "ORBELIN.SOP");
     },
     0,
     [](const TempDir& bbs) {
       EXPECT_TRUE(is_link(bbs / "ORBELIN.SOP"));
       EXPECT_EQ(bbs.read("KEEP/NEW.SOP"), complete().at("ORBELIN.SOP"));
     }},
    // A hard link to a file of the sysop's: the output is replaced, the other name keeps the old.
    {"ReportHardLinkedToACopy",
     false,
     {},
     [](const TempDir& bbs) {
       bbs.make_directory("KEEP");
       fs::create_hard_link(bbs / "ORBELIN.BBS", bbs / "KEEP/COPY.BBS");
     },
     0,
     [](const TempDir& bbs) {
       EXPECT_EQ(bbs.read("KEEP/COPY.BBS"), earlier("ORBELIN.BBS"));
       EXPECT_EQ(bbs.read("ORBELIN.BBS"), complete().at("ORBELIN.BBS"));
     }},
    // Run as root, in a folder another user owns: that user's link to a file of root's is not
    // followed; one to a file of that user's own is.
    {"PlantedLinkToRootsFile", true, with_bulletins_in("OTHER"),
     [](const TempDir& bbs) {
       bbs.write("SECRET", "root's own");
       chmod((bbs / "SECRET").c_str(), 0600);
       plant_as_nobody(bbs, bbs / "SECRET");
     },
     75,
     [](const TempDir& bbs) {
       EXPECT_EQ(bbs.read("SECRET"), "root's own");
       EXPECT_FALSE(bbs.exists("OTHER/STATS.CLR"));
     }},
    // The same for a link of theirs that stands for the bulletin folder itself: the folder it
    // leads to, found while the name is matched, is never where the open then starts.
    {"PlantedFolderLinkToRootsFolder", true, with_bulletins_in("OTHER\\BULL"),
     [](const TempDir& bbs) {
       bbs.make_directory("SECRET");
       chmod((bbs / "SECRET").c_str(), 0700);
       ASSERT_TRUE(as_nobody([&] {
         return mkdir((bbs / "OTHER").c_str(), 0755) == 0 &&
                symlink((bbs / "SECRET").c_str(), (bbs / "OTHER/BULL").c_str()) == 0;
       }));
     },
     75, [](const TempDir& bbs) { EXPECT_TRUE(fs::is_empty(bbs / "SECRET")); }},
    // Run as root in a sticky folder open to all (as /tmp is): another user's link there is not
    // followed, even to that user's own file, as Linux's protected_symlinks has it.
    {"StickyFolderLinkOfAnotherUser",
     true,
     {},
     [](const TempDir& bbs) {
       ASSERT_EQ(chmod(bbs.path().c_str(), 01777), 0);
       fs::remove(bbs / "ORBELIN.BBS");
       ASSERT_TRUE(as_nobody([&] {
         const int fd = open((bbs / "NOBODY.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
         return fd >= 0 && close(fd) == 0 &&
                symlink("NOBODY.TXT", (bbs / "ORBELIN.BBS").c_str()) == 0;
       }));
     },
     75,
     [](const TempDir& bbs) {
       EXPECT_EQ(bbs.read("NOBODY.TXT"), "");
       EXPECT_TRUE(is_link(bbs / "ORBELIN.BBS"));
     }},
    {"PlantedLinkToTheUsersOwnFile", true, with_bulletins_in("OTHER"),
     [](const TempDir& bbs) {
       plant_as_nobody(bbs, "OWN.TXT");
       ASSERT_TRUE(as_nobody([&] {
         const int fd = open((bbs / "OTHER/OWN.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
         return fd >= 0 && close(fd) == 0;
       }));
     },
     0,
     [](const TempDir& bbs) {
       EXPECT_EQ(bbs.read("OTHER/OWN.TXT"), complete().at("BULL/STATS.BBS"));
       struct stat st {};
       EXPECT_EQ(stat((bbs / "OTHER/OWN.TXT").c_str(), &st), 0);
       EXPECT_EQ(st.st_uid, kNobody) << "the file keeps its owner";
     }},
};

class OutputLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputLink, IsFollowedOnlyOntoWhatTheRunMayReplace) {
  const LinkCase& c = GetParam();
  if (c.as_root_only && !running_as_root()) GTEST_SKIP() << "needs root, and the user nobody";
  TempDir bbs;
  lay_out(bbs, c.config);
  c.plant(bbs);

  // The dry run says what the real run then does, at the same step.
  RunOptions dry;
  dry.arguments = {"--dry-run"};
  const ProgramRun rehearsed = run_program_in(bbs.path(), dry);
  const ProgramRun run = run_program_in(bbs.path());

  EXPECT_EQ(rehearsed.exit_status, c.error) << rehearsed.errors;
  EXPECT_EQ(rehearsed.errors, run.errors);
  EXPECT_EQ(run.exit_status, c.error) << run.output;
  if (c.error != 0) {
    EXPECT_TRUE(is_report_of(run.output, "Path/File access error")) << run.output;
  }
  c.check(bbs);
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Files whose long names fit to a name of the run, beside it: never taken for it.

struct FittedCase {
  const char* name;
  const char* named;    // the file of the run, moved away before it ...
  const char* sibling;  // ... to this name
  int error;
};

void PrintTo(const FittedCase& c, std::ostream* out) { *out << c.name; }

class LongNameBeside : public ::testing::TestWithParam<FittedCase> {};

TEST_P(LongNameBeside, IsNeverTakenForTheFileTheRunNames) {
  const FittedCase& c = GetParam();
  TempDir bbs;
  lay_out(bbs);
  fs::rename(bbs / c.named, bbs / c.sibling);
  const std::string kept = bbs.read(c.sibling);

  const ProgramRun run = run_program_in(bbs.path());

  EXPECT_EQ(run.exit_status, c.error) << run.output;
  EXPECT_EQ(bbs.read(c.sibling), kept);
  if (c.error == 0) {
    EXPECT_EQ(bbs.read(c.named), complete().at(c.named));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LongNameBeside,
    ::testing::Values(FittedCase{"ArchivedNumbersFile", "ORBELIN.SOP", "ORBELIN.SOP_2023", 0},
                      FittedCase{"ReportNotes", "ORBELIN.BBS", "orbelin.bbs-notes", 0},
                      FittedCase{"EditorBackup", "BULL/STATS.BBS", "BULL/STATS.BBS~", 0},
                      FittedCase{"ColourDraft", "BULL/STATS.CLR", "BULL/stats.clrdraft", 0},
                      FittedCase{"LongerLogName", "BBS/CALLERS.LOG", "BBS/CALLERS.LOGS", 53}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Stops by signal and by SIGKILL.

// A run under strace, which makes the `when`-th call of one system call (counted over that call
// alone, and with `only_path` over the calls on that file alone) deliver a signal or fail, as
// `inject` says ("signal=TERM", "error=EIO"); the program's own exit status or signal comes back,
// and what strace saw of `traced` calls in `trace`.
ProgramRun run_traced(const TempDir& bbs, const std::string& call, int when,
                      const std::string& inject, const std::string& trace = "/dev/null",
                      const std::string& traced = "", const std::string& only_path = "") {
  RunOptions options;
  options.program = "/usr/bin/strace";
  // LeakSanitizer cannot work in a traced process (a sanitizer build's program ends with 1).
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  options.arguments = {"-f",
                       "-qq",
                       "-y",
                       "-o",
                       trace,
                       "-e",
                       "trace=" + (traced.empty() ? call : traced),
                       "-e",
                       "inject=" + call + ":" + inject + ":when=" + std::to_string(when)};
  if (!only_path.empty()) options.arguments.insert(options.arguments.end(), {"-P", only_path});
  options.arguments.insert(options.arguments.end(), {"--", program_words().front()});
  return run_program_in(bbs.path(), options);
}

bool can_trace() { return !program_runs_emulated() && fs::exists("/usr/bin/strace"); }

// Where in a run a fault lands: the system call and its count, as a run of the example makes
// them (each output synced, then linked and renamed into place, then its folder synced; the two
// bulletins both synced before either is renamed).
struct Moment {
  const char* name;
  const char* call;
  int when;
};
constexpr Moment kReportSynced{"ReportSynced", "fsync", 1};
constexpr Moment kReportsFolderSynced{"ReportsFolderSynced", "fsync", 2};
constexpr Moment kPlainBulletinSynced{"PlainBulletinSynced", "fsync", 5};
constexpr Moment kPlainBulletinRenamed{"PlainBulletinRenamed", "renameat", 3};

constexpr Moment kReportLinked{"ReportLinked", "linkat", 1};

struct SignalCase {
  Moment moment;
  int signal;
  std::vector<Left> left;  // the four outputs; the bulletins never one old and one new
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.moment.name << sigabbrev_np(c.signal);
}

const std::vector<Left> kReportsAlone = {Left::kComplete, Left::kComplete, Left::kEarlier,
                                         Left::kEarlier};
const std::vector<Left> kAllFour(4, Left::kComplete);

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

// A signal before the bulletins take their names leaves both as they were and no temporary
// behind; one that comes while an output takes its name waits until it has (and for the
// bulletins, until both have: the pair is never split).
TEST_P(EndingSignal, EndsTheRunWithTheSignalAndNeverSplitsThePair) {
  if (!can_trace()) GTEST_SKIP() << "needs strace, on the machine the program is built for";
  const SignalCase& c = GetParam();
  TempDir bbs;
  lay_out(bbs);
  const ProgramRun run = run_traced(bbs, c.moment.call, c.moment.when,
                                    std::string("signal=") + sigabbrev_np(c.signal));
  EXPECT_EQ(run.signal, c.signal) << run.exit_status << run.errors;
  expect_outputs(bbs, c.left);
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndingSignal,
    ::testing::ValuesIn(std::vector<SignalCase>{
        {kPlainBulletinSynced, SIGINT, kReportsAlone},
        {kPlainBulletinSynced, SIGTERM, kReportsAlone},
        {kPlainBulletinSynced, SIGHUP, kReportsAlone},
        {kPlainBulletinSynced, SIGQUIT, kReportsAlone},
        {kReportLinked, SIGTERM, {Left::kComplete, Left::kEarlier, Left::kEarlier, Left::kEarlier}},
        {kPlainBulletinRenamed, SIGTERM, kAllFour},
        {kPlainBulletinRenamed, SIGINT, kAllFour}}),
    [](const auto& info) {
      return std::string(info.param.moment.name) + sigabbrev_np(info.param.signal);
    });

// A sync the disk refuses stops the run: before the rename, with the old file kept; after it,
// with the new file in place and nothing after it written.
TEST(FailedSync, StopsTheRun) {
  if (!can_trace()) GTEST_SKIP() << "needs strace, on the machine the program is built for";
  struct Case {
    Moment moment;
    Left report;
  };
  for (const Case& c :
       {Case{kReportSynced, Left::kEarlier}, Case{kReportsFolderSynced, Left::kComplete}}) {
    SCOPED_TRACE(c.moment.name);
    TempDir bbs;
    lay_out(bbs);
    const ProgramRun run = run_traced(bbs, c.moment.call, c.moment.when, "error=EIO");
    EXPECT_EQ(run.exit_status, 57) << run.errors;
    EXPECT_TRUE(is_report_of(run.output, "Device I/O error")) << run.output;
    expect_outputs(bbs, {c.report, Left::kEarlier, Left::kEarlier, Left::kEarlier});
    EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
  }
}

// Metadata that cannot be carried over stops the run with the old file kept: never a new file
// with less protection and exit 0.
TEST(FailedMetadata, StopsTheRunWithTheOldFileKept) {
  if (!can_trace()) GTEST_SKIP() << "needs strace, on the machine the program is built for";
  TempDir bbs;
  lay_out(bbs);
  if (lsetxattr((bbs / "ORBELIN.BBS").c_str(), "user.orbelin.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "this file system lacks user extended attributes";
  }
  const ProgramRun run = run_traced(bbs, "fsetxattr", 1, "error=EIO");
  EXPECT_EQ(run.exit_status, 75) << run.errors;
  EXPECT_NE(run.errors.find("user.orbelin.note cannot be carried over"), std::string::npos)
      << run.errors;
  expect_outputs(bbs, {Left::kEarlier, Left::kEarlier, Left::kEarlier, Left::kEarlier});
}

// Every output is on the disk before it takes its name, and its name is on the disk after: the
// file synced, then renamed over the old one, then its folder synced.
TEST(Durability, EachOutputSyncedBeforeItsRenameAndItsFolderAfter) {
  if (!can_trace()) GTEST_SKIP() << "needs strace, on the machine the program is built for";
  TempDir bbs, elsewhere;
  lay_out(bbs);
  const std::string trace = elsewhere / "trace";
  // A call that is never made (the 1000th fsync) injects nothing: strace only traces.
  const ProgramRun run =
      run_traced(bbs, "fsync", 1000, "error=EIO", trace, "fsync,renameat,renameat2");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::string calls = elsewhere.read("trace");
  // Before the k-th rename, at least k new files (without a name yet) synced; after it, before
  // anything else is renamed, the folder of that rename.
  std::size_t renamed = 0, files_synced = 0;
  for (std::size_t at = 0; at < calls.size();) {
    const std::size_t end = std::min(calls.find('\n', at), calls.size());
    const std::string line = calls.substr(at, end - at);
    at = end + 1;
    if (line.find("fsync(") != std::string::npos &&
        line.find("(deleted)) = 0") != std::string::npos) {
      ++files_synced;
    } else if (line.find("renameat") != std::string::npos &&
               line.find(") = 0") != std::string::npos) {
      ++renamed;
      EXPECT_GE(files_synced, renamed) << line;
      const std::size_t folder = line.find('<');
      const std::string folder_path = line.substr(folder, line.find('>', folder) - folder + 1);
      const std::size_t next_rename = calls.find("renameat", at);
      const std::size_t folder_sync = calls.find("fsync(", at);
      EXPECT_TRUE(folder_sync < next_rename &&
                  calls.compare(calls.find('<', folder_sync), folder_path.size() + 1,
                                folder_path + ")") == 0)
          << "no sync of " << folder_path << " after " << line;
    }
  }
  EXPECT_EQ(renamed, kOutputs.size()) << calls;
}

// Each folder of the run's files is opened once, and every later look and open in it goes
// through that handle: no path is walked from the root again.
TEST(OpenFolders, EachFolderOfTheRunIsOpenedOnce) {
  if (!can_trace()) GTEST_SKIP() << "needs strace, on the machine the program is built for";
  TempDir bbs, elsewhere;
  lay_out(bbs);
  const std::string trace = elsewhere / "trace";
  const ProgramRun run = run_traced(bbs, "fsync", 1000, "error=EIO", trace, "openat");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::string calls = elsewhere.read("trace");
  const std::string folder_name = bbs.path().substr(bbs.path().rfind('/') + 1);
  std::size_t root_walks = 0;
  std::map<std::string, int> folder_opens;
  for (std::size_t at = 0; at < calls.size();) {
    const std::size_t end = std::min(calls.find('\n', at), calls.size());
    const std::string line = calls.substr(at, end - at);
    at = end + 1;
    if (line.find("openat(AT_FDCWD</") != std::string::npos &&
        line.find(", \"/\", O_RDONLY|") != std::string::npos &&
        line.find("O_DIRECTORY") != std::string::npos) {
      ++root_walks;
    }
    for (const std::string& folder : {folder_name, std::string("BBS"), std::string("BULL")}) {
      if (line.find(", \"" + folder + "\", ") != std::string::npos &&
          line.find("O_DIRECTORY") != std::string::npos) {
        ++folder_opens[folder];
      }
    }
  }
  EXPECT_EQ(root_walks, 1u) << calls;
  for (const std::string& folder : {folder_name, std::string("BBS"), std::string("BULL")}) {
    EXPECT_EQ(folder_opens[folder], 1) << folder << "\n" << calls;
  }
}

TEST(KilledRuns, LeaveEachOutputWholeOldOrWholeNew) {
  // A log of some MiB, so that a run killed once it opens the log is killed in the scan.
  std::string log = kStartLine;
  while (log.size() < (6u << 20)) log += "CALLER #1234 JOHN SMITH from TULSA, OK at 2400 baud.\r\n";
  const std::map<std::string, std::string> whole = complete_outputs(log);
  TempDir bbs, elsewhere;
  lay_out(bbs, BbsConfig{}, log);
  const std::string stdout_path = elsewhere / "stdout";
  TreeChanges changes(bbs);
  ASSERT_EQ(WEXITSTATUS(wait_for(start_program(bbs.path(), stdout_path))), 0);
  const int changes_of_a_run = changes.take_count();
  ASSERT_GE(changes_of_a_run, 1 + 4 * static_cast<int>(kOutputs.size()))
      << "the log opened, then each output's temporary made, written, closed and renamed";
  for (const std::string& output : kOutputs) bbs.write(output, earlier(output));
  changes.take_count();

  // Another program reads the numbers file all along, as a door would.
  std::atomic<bool> done{false};
  std::atomic<int> torn_reads{0};
  std::thread reader([&] {
    while (!done) {
      FILE* file = std::fopen((bbs / "ORBELIN.SOP").c_str(), "rb");
      if (!file) {
        ++torn_reads;
        continue;
      }
      std::string bytes(4096, '\0');
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      std::fclose(file);
      if (bytes != earlier("ORBELIN.SOP") && bytes != whole.at("ORBELIN.SOP")) ++torn_reads;
    }
  });
  // Each run is killed as soon as it has made one change more than the one before.
  for (int kill_at = 1; kill_at <= changes_of_a_run; ++kill_at) {
    const pid_t run = start_program(bbs.path(), stdout_path);
    EXPECT_TRUE(changes.wait_for_changes(run, kill_at)) << "ended before change " << kill_at;
    kill(run, SIGKILL);
    wait_for(run);
    changes.take_count();
    for (const std::string& output : kOutputs) {
      const std::string bytes = bbs.read(output);
      EXPECT_TRUE(bytes == earlier(output) || bytes == whole.at(output))
          << output << " after change " << kill_at << " holds " << bytes.size() << " bytes";
    }
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn_reads, 0);

  // A run that ends clears what the killed ones left behind.
  EXPECT_EQ(WEXITSTATUS(wait_for(start_program(bbs.path(), stdout_path))), 0);
  for (const std::string& output : kOutputs) EXPECT_EQ(bbs.read(output), whole.at(output));
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
}

// What a killed run left beside an output is removed only when it is provably a dead run's: run
// as root, a file of that form of root's or of the output's owner (a killed run may have given
// it that owner just before its rename) goes, a third user's stays.
TEST(StaleTemporaries, RootRemovesOnlyItsOwnAndTheOutputOwners) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to own files as other users";
  constexpr uid_t kThirdUser = 1234;
  TempDir bbs;
  lay_out(bbs);
  bbs.write(".ORBELIN.SOP.orbelin-0123456789ab", "left by a killed run of root's");
  bbs.write(".ORBELIN.BBS.orbelin-0123456789ab", "another user's");
  ASSERT_EQ(chown((bbs / ".ORBELIN.BBS.orbelin-0123456789ab").c_str(), kThirdUser, kThirdUser), 0);

  const ProgramRun run = run_program_in(bbs.path());

  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_FALSE(bbs.exists(".ORBELIN.SOP.orbelin-0123456789ab"));
  EXPECT_EQ(bbs.read(".ORBELIN.BBS.orbelin-0123456789ab"), "another user's");
}

// Bulletins that no temporary can replace (each a file mounted on its own, so that nothing can be
// renamed over it) are written in place: a run that an ending signal stops at any moment leaves
// each of them whole, old or new, and never empty; nor does the pair split.
// Outputs each a file of `elsewhere` mounted on its own (so that nothing can be renamed over
// them), holding `bytes` (their earlier bytes when empty), until destroyed; mounted() is false
// where the host cannot.
class MountedOnTheirOwn {
 public:
  MountedOnTheirOwn(const TempDir& bbs, const TempDir& elsewhere,
                    const std::vector<std::string>& outputs, const std::string& bytes = "")
      : wanted_(outputs.size()) {
    for (const std::string& output : outputs) {
      const std::string name = fs::path(output).filename().string();
      elsewhere.write(name, bytes.empty() ? earlier(output) : bytes);
      if (mount((elsewhere / name).c_str(), (bbs / output).c_str(), nullptr, MS_BIND, nullptr) !=
          0) {
        return;
      }
      mounted_.push_back(bbs / output);
    }
  }
  ~MountedOnTheirOwn() {
    for (const std::string& target : mounted_) umount2(target.c_str(), MNT_DETACH);
  }
  MountedOnTheirOwn(const MountedOnTheirOwn&) = delete;
  MountedOnTheirOwn& operator=(const MountedOnTheirOwn&) = delete;
  bool mounted() const { return mounted_.size() == wanted_; }

 private:
  std::size_t wanted_;
  std::vector<std::string> mounted_;
};

// A signal while the report is written in place over longer old bytes (strace sends it with the
// write of the new bytes, the first write to the report itself) is held until the file is cut
// to their length and synced: no old tail is left.
TEST(SignalledRuns, NeverCutAWriteInPlaceShort) {
  if (!running_as_root() || !can_trace()) GTEST_SKIP() << "needs root, to mount, and strace";
  TempDir bbs, elsewhere;
  lay_out(bbs);
  const MountedOnTheirOwn report(bbs, elsewhere, {"ORBELIN.BBS"}, std::string(9000, 'x'));
  if (!report.mounted()) GTEST_SKIP() << "the host cannot bind-mount a file here";
  const ProgramRun run =
      run_traced(bbs, "write", 1, "signal=TERM", "/dev/null", "write", bbs / "ORBELIN.BBS");
  EXPECT_EQ(run.signal, SIGTERM) << run.exit_status << run.errors;
  EXPECT_EQ(bbs.read("ORBELIN.BBS"), complete().at("ORBELIN.BBS"));
}

TEST(SignalledRuns, LeaveBulletinsWrittenInPlaceWholeOldOrWholeNew) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to mount the bulletins";
  TempDir bbs, elsewhere;
  lay_out(bbs);
  const MountedOnTheirOwn bulletins(bbs, elsewhere, {"BULL/STATS.BBS", "BULL/STATS.CLR"});
  if (!bulletins.mounted()) GTEST_SKIP() << "the host cannot bind-mount a file here";
  const std::string stdout_path = elsewhere / "stdout";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(WEXITSTATUS(wait_for(start_program(bbs.path(), stdout_path))), 0);
  const auto a_run = std::chrono::steady_clock::now() - started;
  std::mt19937 random(20270102);
  const int runs = program_runs_emulated() ? 20 : 200;
  int split = 0, torn = 0, ended_by_the_signal = 0;
  for (int i = 0; i < runs; ++i) {
    for (const char* bulletin : {"BULL/STATS.BBS", "BULL/STATS.CLR"}) {
      bbs.write(bulletin, earlier(bulletin));
    }
    const auto delay = std::uniform_int_distribution<long long>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(a_run).count())(random);
    const pid_t run = start_program(bbs.path(), stdout_path);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(run, i % 2 ? SIGTERM : SIGINT);
    if (WIFSIGNALED(wait_for(run))) ++ended_by_the_signal;
    const std::string plain = bbs.read("BULL/STATS.BBS");
    const std::string colour = bbs.read("BULL/STATS.CLR");
    const bool plain_new = plain == complete().at("BULL/STATS.BBS");
    const bool colour_new = colour == complete().at("BULL/STATS.CLR");
    if (!plain_new && plain != earlier("BULL/STATS.BBS")) ++torn;
    if (!colour_new && colour != earlier("BULL/STATS.CLR")) ++torn;
    if (plain_new != colour_new) ++split;
  }
  EXPECT_EQ(torn, 0) << "of " << runs << " runs";
  EXPECT_EQ(split, 0) << "of " << runs << " runs";
  EXPECT_GT(ended_by_the_signal, 0) << "no run was stopped: the delays missed every run";
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Runs of one directory, one at a time.

TEST(ConcurrentRuns, AllSucceedWithTheOutputsOfASingleRun) {
  TempDir bbs;
  lay_out(bbs);
  constexpr int kRuns = 8;
  std::vector<pid_t> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(start_program(bbs.path(), bbs / ("stdout" + std::to_string(i))));
  }
  for (int i = 0; i < kRuns; ++i) {
    const int status = wait_for(runs[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << i << ": " << status;
    EXPECT_EQ(bbs.read("stdout" + std::to_string(i)), "") << "run " << i;
  }
  for (const std::string& output : kOutputs) EXPECT_EQ(bbs.read(output), complete().at(output));
}

// Holds the run lock of a directory as a run of it would, until destroyed.
class DirectoryHeld {
 public:
  explicit DirectoryHeld(const std::string& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~DirectoryHeld() { release(); }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A run waits only for a run of its own directory. That it waits while the other holds its
// directory and goes on once let go is seen on the panel (the terminal tests: with its output
// redirected a waiting run shows nothing) and in the run lock's own test.
TEST(ConcurrentRuns, AHeldDirectoryHoldsUpNoRunOfAnotherDirectory) {
  TempDir busy, other;
  lay_out(busy);
  lay_out(other);
  const DirectoryHeld held(busy.path());
  RunOptions options;
  options.arguments = {"--wait=0"};
  EXPECT_EQ(run_program_in(other.path(), options).exit_status, 0) << "another directory";
  expect_outputs(other, {Left::kComplete, Left::kComplete, Left::kComplete, Left::kComplete});
  EXPECT_EQ(run_program_in(busy.path(), options).exit_status, 70) << "the held one";
}

// The wait's length as --wait sets it; the default of 30 seconds is the command line's (its own
// test), the give-up itself the run lock's.
TEST(ConcurrentRuns, ARunStillHeldWhenItsWaitIsOverStopsWithPermissionDenied) {
  const struct {
    const char* option;
    std::chrono::seconds wait;
    const char* reason;
  } cases[] = {{"--wait=1", 1s, "another run held this directory for 1 second"},
               {"--wait=0", 0s, "another run holds this directory"}};
  for (const auto& [option, wait, reason] : cases) {
    SCOPED_TRACE(option);
    TempDir bbs;
    lay_out(bbs);
    DirectoryHeld held(bbs.path());
    RunOptions options;
    options.arguments = {option};
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = run_program_in(bbs.path(), options);
    EXPECT_GE(std::chrono::steady_clock::now() - started, wait) << "it waited first";
    EXPECT_EQ(run.exit_status, 70);
    EXPECT_TRUE(is_report_of(run.output, "Permission denied")) << run.output;
    EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
    expect_outputs(bbs, {Left::kEarlier, Left::kEarlier, Left::kEarlier, Left::kEarlier});
  }
}

// ---------------------------------------------------------------------------------------------
// Paths and inputs at the edges.

TEST(ClosedPipe, KeepsTheErrorNumberAsExitStatus) {
  TempDir empty;  // no ORBELIN.CFG: the report goes into a pipe whose reader has gone
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  close(pipe_ends[0]);  // before the program starts
  const int directory = open(empty.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const pid_t run = start_program(directory, pipe_ends[1]);
  close(directory);
  close(pipe_ends[1]);
  const int status = wait_for(run);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 53);
}

TEST(LongWorkingDirectory, OfSixThousandCharactersWorks) {
  TempDir top;
  int fd = open(top.path().c_str(), O_RDONLY | O_DIRECTORY);
  const std::string part(200, 'd');
  for (std::size_t length = top.path().size(); length < 6000; length += part.size() + 1) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  const auto put = [fd](const char* name, const std::string& bytes) {
    const int file = openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
  };
  const auto get = [fd](const char* name) {
    std::string bytes(65536, '\0');
    const int file = openat(fd, name, O_RDONLY);
    const ssize_t got = file < 0 ? 0 : read(file, bytes.data(), bytes.size());
    close(file);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  };
  mkdirat(fd, "BBS", 0755);
  mkdirat(fd, "BULL", 0755);
  put("ORBELIN.CFG", BbsConfig{}.text());
  put("BBS/CALLERS.LOG", kLog);

  const int status = wait_for(start_program(fd, top / "stdout"));

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << top.read("stdout");
  for (const std::string& output : kOutputs) EXPECT_EQ(get(output.c_str()), complete().at(output));
  close(fd);
  // Too deep for a removal by path: rm walks it by descriptors.
  EXPECT_EQ(std::system(("rm -rf " + top / part).c_str()), 0);
}

struct JoinedCase {
  const char* name;
  bool bulletins;      // the bulletin folder's name made long, else the log folder's
  std::size_t length;  // of that folder's name
  int error;
  std::vector<Left> left;
};

void PrintTo(const JoinedCase& c, std::ostream* out) { *out << c.name; }

// A folder name of `length` characters: "A\A\..." so that it is too long for any name rule too.
std::string folders_of_length(std::size_t length) {
  std::string name(length, 'A');
  for (std::size_t i = 1; i < length; i += 2) name[i] = '\\';
  return name;
}

class JoinedName : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(JoinedName, LongerThanATextStopsWithIllegalFunctionCall) {
  const JoinedCase& c = GetParam();
  BbsConfig config;
  (c.bulletins ? config.bulletin_directory : config.log_directory) = folders_of_length(c.length);
  TempDir bbs;
  lay_out(bbs, config);
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, c.error) << run.output;
  expect_outputs(bbs, c.left);
}

constexpr Left kEarlier = Left::kEarlier;
constexpr Left kComplete = Left::kComplete;

// "\CALLERS.LOG" adds 12 characters; "\", the name STATS and ".BBS" add 10.
INSTANTIATE_TEST_SUITE_P(
    Runs, JoinedName,
    ::testing::Values(
        JoinedCase{
            "LogPathOfTheTextLimit", false, 32755, 64, {kEarlier, kEarlier, kEarlier, kEarlier}},
        JoinedCase{"LogPathOneOver", false, 32756, 5, {kEarlier, kEarlier, kEarlier, kEarlier}},
        JoinedCase{"BulletinPathOfTheTextLimit",
                   true,
                   32757,
                   64,
                   {kComplete, kComplete, kEarlier, kEarlier}},
        JoinedCase{
            "BulletinPathOneOver", true, 32758, 5, {kComplete, kComplete, kEarlier, kEarlier}}),
    [](const auto& info) { return std::string(info.param.name); });

// Out of memory: the run either ends as usual or stops with Out of string space, its report and
// no temporary left, never on a signal (an abort from the runtime) and never with another status.
// Limits run from the lowest at which the loader can start the program (found by search, so the
// test fits whatever build is at hand, Release included) upwards in small steps, so that the
// allocations fail at every stage: before the reserve is had, in the steps, in the workers of a
// parallel scan while they start and run, and in the failure stop.
struct MemoryCase {
  const char* name;
  std::size_t log_lines;  // event lines after the start line
  std::vector<std::string> arguments;
  rlim_t step;  // between limits
  rlim_t span;  // from the lowest limit the program loads at
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

// Whether the program starts at all under the limit, asked with --version: below it the loader
// gives up (127), or, in a statically linked build, the C library's own start-up faults before
// any code of the program runs.
bool loads_under(const std::string& directory, rlim_t limit) {
  RunOptions options;
  options.address_space_limit = limit;
  options.arguments = {"--version"};
  const ProgramRun run = run_program_in(directory, options);
  return run.exit_status != 127 && run.signal == 0;
}

TEST_P(OutOfMemory, StopsWithOutOfStringSpaceNeverOnASignal) {
  const MemoryCase& c = GetParam();
  if (kSanitized) GTEST_SKIP() << "the sanitizers map far more memory than any limit here";
  if (program_runs_emulated()) {
    GTEST_SKIP() << "qemu-user maps the guest's memory itself, far beyond any limit here";
  }
  std::string log = kStartLine;
  const std::string lines = "CALLER #1 JOHN SMITH at 2400 baud.\r\nDownloaded FILE.ZIP\r\n";
  while (log.size() < c.log_lines * lines.size() / 2) log += lines;
  TempDir bbs;
  lay_out(bbs, BbsConfig{}, log);

  rlim_t low = 1 << 20, high = 256 << 20;  // the program does not load at low, does at high
  ASSERT_TRUE(loads_under(bbs.path(), high));
  while (high - low > (16 << 10)) {
    const rlim_t middle = low + (high - low) / 2;
    (loads_under(bbs.path(), middle) ? high : low) = middle;
  }
  // Each output is the earlier run's or this run's, whole: a stop leaves nothing half written.
  const std::map<std::string, std::string> complete = complete_outputs(log);
  int stops = 0;
  for (rlim_t limit = high; limit <= high + c.span; limit += c.step) {
    RunOptions options;
    options.address_space_limit = limit;
    options.arguments = c.arguments;
    const ProgramRun run = run_program_in(bbs.path(), options);
    const std::string at = "with " + std::to_string(limit >> 10) + " KiB: " + run.errors;
    EXPECT_EQ(run.signal, 0) << at;
    EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{}) << at;
    for (const std::string& output : kOutputs) {
      const Left left = left_in(bbs, output, complete.at(output));
      EXPECT_TRUE(left == Left::kEarlier || left == Left::kComplete)
          << at << output << " is " << name_of(left);
    }
    if (run.exit_status == 14) {
      ++stops;
      if (!c.arguments.empty() && c.arguments.front() == "--json") {
        // The error document alone, even when memory ran out before the arguments were read.
        EXPECT_EQ(run.output.rfind("{\n  \"error\": {\n    \"number\": 14,\n", 0), 0u) << at;
        EXPECT_TRUE(run.output.ends_with("  }\n}\n")) << at << run.output;
      } else {
        EXPECT_TRUE(is_report_of(run.output, "Out of string space")) << at << run.output;
      }
      EXPECT_EQ(run.errors.rfind("orbelin: ", 0), 0u) << at;
    } else {
      EXPECT_EQ(run.exit_status, 0) << at;
    }
  }
  EXPECT_GT(stops, 0) << "no limit made the run stop for want of memory";
}

// The second case's log is larger than a piece (1 MiB at least) and than the smallest log that is
// cut into pieces (4 MiB), so that eight threads scan it; each thread's stack is address space
// too (8 MiB each, the C library's default), which is why its limits reach further: nine stacks
// past the lowest limit, where every thread has started and the run always ends as usual.
INSTANTIATE_TEST_SUITE_P(
    Runs, OutOfMemory,
    ::testing::Values(MemoryCase{"TheExampleLog", 10, {}, 16 << 10, 2 << 20},
                      MemoryCase{"TheExampleLogAsJson", 10, {"--json"}, 32 << 10, 2 << 20},
                      MemoryCase{
                          "LogInPiecesOnEightThreads", 200'000, {"-T", "8"}, 1 << 20, 72 << 20}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
  const char* name;
  const char* input;
  void (*make)(const std::string& path);
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DeviceAsInput : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceAsInput, StopsBeforeAnyByteIsRead) {
  const DeviceCase& c = GetParam();
  TempDir bbs;
  lay_out(bbs);
  fs::remove(bbs / c.input);
  c.make(bbs / c.input);
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, 75) << run.output;
  EXPECT_TRUE(is_report_of(run.output, "Path/File access error")) << run.output;
  expect_outputs(bbs, {kEarlier, kEarlier, kEarlier, kEarlier});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DeviceAsInput,
    ::testing::Values(
        DeviceCase{"DevZeroAsTheLog", "BBS/CALLERS.LOG",
                   [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        DeviceCase{"DevZeroAsTheConfiguration", "ORBELIN.CFG",
                   [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        DeviceCase{"SocketAsTheLog", "BBS/CALLERS.LOG",
                   [](const std::string& path) {
                     const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un address{};
                     address.sun_family = AF_UNIX;
                     path.copy(address.sun_path, sizeof address.sun_path - 1);
                     EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                     close(fd);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbelin::testing
