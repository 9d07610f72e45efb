// A dry run rehearses the whole run: over the same tree, --dry-run and --json stop where the
// real run stops, with its status, report line and line on standard error, and succeed where it
// writes all four files, while touching nothing at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace orbelin::testing {
namespace {

namespace fs = std::filesystem;

// A BBS tree with the outputs of an earlier run, and the locks a case holds on it while the
// program runs.
struct Scene {
  TempDir dir;
  std::string bbs = dir / "bbs";
  std::vector<int> held;
  pid_t locker = -1;

  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() {
    for (const int fd : held) close(fd);
    if (locker > 0) {
      kill(locker, SIGKILL);
      waitpid(locker, nullptr, 0);
    }
  }

  void lay_out(const BbsConfig& config, const std::string& bulletin_folder = "BULLETIN") {
    lay_out_bbs(dir, {.config = config.text(), .bulletin_folder = bulletin_folder}, "bbs");
    for (const char* name : {"ORBELIN.BBS", "ORBELIN.SOP"}) dir.write(path(name), "earlier\r\n");
    if (!bulletin_folder.empty()) {
      for (const char* name : {"/STATS.BBS", "/STATS.CLR"}) {
        dir.write(path(bulletin_folder + name), "earlier\r\n");
      }
    }
  }
  std::string path(const std::string& relative) const { return "bbs/" + relative; }
  std::string host_path(const std::string& relative) const { return dir / path(relative); }
  // Holds a lock on the file, as another program would, until the scene ends.
  void hold_flock(const std::string& relative) {
    const int fd = open(host_path(relative).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  // A record lock belongs to a process and goes with any close of the file there, so another
  // process holds it: the test reads the file while it stands.
  void hold_record_lock(const std::string& relative) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string file = host_path(relative);
    locker = fork();
    if (locker == 0) {
      const int fd = open(file.c_str(), O_RDWR);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const char locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      if (write(ready[1], &locked, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char locked = 0;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    close(ready[0]);
    ASSERT_EQ(locked, 'y');
  }
};

BbsConfig board() { return {"BBS", "BULLETIN", "STATS", "The Board", "Alpha", "Omega"}; }

struct RehearsalCase {
  const char* name;
  void (*prepare)(Scene&);
  int status;
  bool as_ordinary_user = false;  // root may write where the case's permissions refuse
};

void PrintTo(const RehearsalCase& c, std::ostream* os) { *os << c.name; }

const RehearsalCase kCases[] = {
    {"WritesAllFourFiles", [](Scene& s) { s.lay_out(board()); }, 0},
    {"BulletinFolderRemoved", [](Scene& s) { s.lay_out(board(), ""); }, 76},
    {"BbsNameOf57Characters",
     [](Scene& s) {
       BbsConfig config = board();
       config.bbs_name = std::string(57, 'N');
       s.lay_out(config);
     },
     5},
    {"NineLetterBulletinBase",
     [](Scene& s) {
       BbsConfig config = board();
       config.bulletin_name = "NINELETTR";
       s.lay_out(config);
     },
     64},
    {"ReadOnlyReport",
     [](Scene& s) {
       s.lay_out(board());
       chmod(s.host_path("ORBELIN.BBS").c_str(), 0444);
     },
     75},
    {"NumbersFileLockedByAnotherProcess",
     [](Scene& s) {
       s.lay_out(board());
       s.hold_flock("ORBELIN.SOP");
     },
     70},
    {"ColourBulletinRecordLockedByAnotherProcess",
     [](Scene& s) {
       s.lay_out(board());
       s.hold_record_lock("BULLETIN/STATS.CLR");
     },
     70},
    {"NumbersFileIsAFolder",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("ORBELIN.SOP"));
       s.dir.make_directory(s.path("ORBELIN.SOP"));
     },
     75},
    // Written in place, so the read-back opens the device, which no input may be.
    {"NumbersFileLeadsToADevice",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("ORBELIN.SOP"));
       fs::create_symlink("/dev/null", s.host_path("ORBELIN.SOP"));
     },
     75},
    {"PlainBulletinIsTheCallersLog",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("BULLETIN/STATS.BBS"));
       fs::create_hard_link(s.host_path("BBS/CALLERS.LOG"), s.host_path("BULLETIN/STATS.BBS"));
     },
     75},
    // A symbolic link leads to the report the run writes before it, whether the report was there
    // already or not: the bulletin would replace it. A hard link is another entry, which keeps
    // the earlier report's bytes when the new report takes the name.
    {"PlainBulletinLinksToTheReport",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("BULLETIN/STATS.BBS"));
       fs::create_symlink("../ORBELIN.BBS", s.host_path("BULLETIN/STATS.BBS"));
     },
     75},
    {"PlainBulletinLinksToTheReportNotYetWritten",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("ORBELIN.BBS"));
       fs::remove(s.host_path("BULLETIN/STATS.BBS"));
       fs::create_symlink("../ORBELIN.BBS", s.host_path("BULLETIN/STATS.BBS"));
     },
     75},
    {"PlainBulletinHardLinkedToTheReport",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("BULLETIN/STATS.BBS"));
       fs::create_hard_link(s.host_path("ORBELIN.BBS"), s.host_path("BULLETIN/STATS.BBS"));
     },
     0},
    // New bulletins, so that no old file could be written in place instead.
    {"BulletinFolderNotWritableByTheUser",
     [](Scene& s) {
       s.lay_out(board());
       fs::remove(s.host_path("BULLETIN/STATS.BBS"));
       fs::remove(s.host_path("BULLETIN/STATS.CLR"));
       for (const auto& entry : fs::recursive_directory_iterator(s.dir.path())) {
         chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
       }
       chmod(s.dir.path().c_str(), 0777);
       chmod(s.host_path("BULLETIN").c_str(), 0555);
     },
     75, true},
};

ProgramRun run_with(const Scene& scene, std::vector<std::string> arguments, bool as_ordinary_user) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.as_ordinary_user = as_ordinary_user;
  return run_program_in(scene.bbs, options);
}

// Whether python3's json module reads the text as the document of a successful run, or, given
// the real run's report line, as the error document of the same stop (number and address).
bool is_json_document(const std::string& text, const std::string& report = {}) {
  const std::string check =
      "import json, sys\n"
      "document = json.loads(sys.argv[1].encode('ascii'))\n"
      "report = sys.argv[2]\n"
      "if not report:\n"
      "    assert list(document) == ['start_time', 'start_date', 'counts'], list(document)\n"
      "    assert all(type(count['value']) is int for count in document['counts'].values())\n"
      "else:\n"
      "    error = document['error']\n"
      "    assert list(document) == ['error'], list(document)\n"
      "    assert report.startswith('\\r\\n' + error['message'] + ' in module'), report\n"
      "    assert report.endswith(' at address ' + error['address'] + '\\r\\n'), report\n";
  return run_python3(check, {text, report}).status == 0;
}

class DryRunRehearsal : public ::testing::TestWithParam<RehearsalCase> {};

TEST_P(DryRunRehearsal, StopsWhereTheRealRunStopsAndTouchesNothing) {
  const RehearsalCase& c = GetParam();
  Scene scene;
  c.prepare(scene);
  const TreeSnapshot before = snapshot(scene.dir.path());

  const ProgramRun dry = run_with(scene, {"--dry-run"}, c.as_ordinary_user);
  EXPECT_EQ(snapshot(scene.dir.path()), before) << "the dry run touched the tree";
  const ProgramRun json = run_with(scene, {"--json"}, c.as_ordinary_user);
  EXPECT_EQ(snapshot(scene.dir.path()), before) << "the JSON run touched the tree";
  const ProgramRun real = run_with(scene, {}, c.as_ordinary_user);

  EXPECT_EQ(real.exit_status, c.status) << real.errors;
  EXPECT_EQ(dry.exit_status, c.status) << dry.errors;
  EXPECT_EQ(json.exit_status, c.status) << json.errors;
  const bool python = !python3_command().empty();
  if (c.status == 0) {
    EXPECT_EQ(dry.output, scene.dir.read(scene.path("ORBELIN.BBS")));
    if (python) {
      EXPECT_TRUE(is_json_document(json.output)) << json.output;
    }
  } else {
    // The same report line, address included, and the same account of what failed.
    EXPECT_EQ(dry.output, real.output);
    EXPECT_EQ(dry.errors, real.errors);
    EXPECT_EQ(json.errors, real.errors);
    if (python) {
      EXPECT_TRUE(is_json_document(json.output, real.output)) << json.output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DryRunRehearsal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Line 2 empty puts the bulletins at the root of the drive, the host's "/": run as root, the real
// run writes /STATS.BBS and /STATS.CLR. Both runs are made in a root of their own (chroot), so
// that neither can touch the host's; the dry run must say what the real one then does.
TEST(DryRunRehearsal, EmptyBulletinFolderAsRootRehearsesTheBulletinsAtTheRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to change the root directory";
  if (program_runs_emulated()) GTEST_SKIP() << "the emulator is not in the new root";
  std::string chroot_program;
  for (const char* candidate : {"/usr/sbin/chroot", "/usr/bin/chroot", "/sbin/chroot"}) {
    if (fs::exists(candidate)) chroot_program = candidate;
  }
  if (chroot_program.empty()) GTEST_SKIP() << "chroot is not installed";

  // The new root: the program and the shared libraries it loads (none for a static build).
  TempDir root;
  const std::string copy =
      "cp " + shell_quoted(ORBELIN_PROGRAM) + " " + shell_quoted(root / "orbelin") +
      " && for lib in $(ldd " + shell_quoted(ORBELIN_PROGRAM) +
      " 2>/dev/null | grep -o '/[^ ]*'); do mkdir -p " + shell_quoted(root.path()) +
      "$(dirname $lib) && cp $lib " + shell_quoted(root.path()) + "$lib || exit 1; done";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  BbsConfig config = board();
  config.bulletin_directory = "";
  lay_out_bbs(root, {.config = config.text(), .bulletin_folder = ""}, "bbs");

  const auto run_in_root = [&](std::vector<std::string> arguments) {
    RunOptions options;
    options.program = chroot_program;
    options.arguments = {root.path(), "/orbelin", "-C", "/bbs"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return run_program_in(root.path(), options);
  };
  const ProgramRun probe = run_in_root({"--version"});
  if (probe.exit_status != 0) GTEST_SKIP() << "cannot run the program in a root of its own";

  const TreeSnapshot before = snapshot(root.path());
  const ProgramRun dry = run_in_root({"--dry-run"});
  const ProgramRun json = run_in_root({"--json"});
  EXPECT_EQ(snapshot(root.path()), before) << "a dry run touched the new root";
  const ProgramRun real = run_in_root({});

  EXPECT_EQ(real.exit_status, 0) << real.errors;
  EXPECT_TRUE(root.exists("STATS.BBS") && root.exists("STATS.CLR"));
  EXPECT_EQ(dry.exit_status, 0) << dry.errors;
  EXPECT_EQ(json.exit_status, 0) << json.errors;
  EXPECT_EQ(dry.output, root.read("bbs/ORBELIN.BBS"));
}

}  // namespace
}  // namespace orbelin::testing
