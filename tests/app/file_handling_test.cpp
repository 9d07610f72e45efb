// How a run reaches its files when others move them: names swapped while it runs, links of
// other users met as root, trees that share a bulletin folder, setups where no temporary can
// replace a file, the metadata a replaced file keeps, and the stops that must leave nothing
// behind. End to end through the program on the real file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/earlier_run.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

using namespace std::chrono_literals;

constexpr gid_t kBoardGroup = 1002;  // a group of the BBS, not the run user's own
// Each race runs the program this many times, on any machine: the faults these races found
// showed in about one run of fifteen, so a hundred runs miss one about once in a thousand. Under
// an emulator a run costs some fifty times as much, and a few runs show that the same code
// works on that processor; the races' strength is the native build's.
constexpr int kRaceRuns = 100;
constexpr int kEmulatedRaceRuns = 10;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Another process's work, done by a thread here: two names exchanged with renameat2's
// RENAME_EXCHANGE as fast as it can, until destroyed. It yields after each exchange: on a core
// of its own that costs nothing, and where it shares one with the run it lets the run go on
// until the scheduler next takes the core from it, which is the only moment a name can change
// under a run there anyway.
class NamesSwapped {
 public:
  NamesSwapped(std::string a, std::string b)
      : thread_([this, a = std::move(a), b = std::move(b)] {
          while (!stop_) {
            if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
            sched_yield();
          }
        }) {}
  ~NamesSwapped() {
    stop_ = true;
    thread_.join();
    EXPECT_GT(swaps_.load(), 0) << "the names were never exchanged";
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// ---------------------------------------------------------------------------------------------
// Races: a name on a run's path exchanged all along with one that leads elsewhere.

struct RaceCase {
  const char* name;
  bool as_root_only;
  BbsConfig config;
  // Lays out what the race needs and returns the two names (below the tree) to exchange.
  std::pair<std::string, std::string> (*plant)(const TempDir& bbs);
  // What must hold after every run.
  void (*check)(const TempDir& bbs);
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.name; }

void relink(const TempDir& bbs, const std::string& target, const std::string& name) {
  fs::remove(bbs / name);
  fs::create_symlink(target, bbs / name);
}

const std::vector<RaceCase> kRaceCases = {
    // An output's link re-pointed between a decoy and an input: the input is never written (the
    // runs check every ORBELIN.CFG and CALLERS.LOG of the tree themselves).
    {"BulletinLinkReaimedAtTheLog",
     false,
     {},
     [](const TempDir& bbs) {
       bbs.write("BULL/DECOY.BBS", "decoy");
       relink(bbs, "DECOY.BBS", "BULL/STATS.BBS");
       relink(bbs, "../BBS/CALLERS.LOG", "BULL/ALT");
       return std::pair<std::string, std::string>{"BULL/STATS.BBS", "BULL/ALT"};
     },
     [](const TempDir& bbs) {
       EXPECT_TRUE(is_link(bbs / "BULL/STATS.BBS"));
       EXPECT_TRUE(is_link(bbs / "BULL/ALT"));
     }},
    {"ReportLinkReaimedAtTheConfiguration",
     false,
     {},
     [](const TempDir& bbs) {
       bbs.write("DECOY.BBS", "decoy");
       relink(bbs, "DECOY.BBS", "ORBELIN.BBS");
       relink(bbs, "ORBELIN.CFG", "ALT");
       return std::pair<std::string, std::string>{"ORBELIN.BBS", "ALT"};
     },
     [](const TempDir& bbs) {
       EXPECT_TRUE(is_link(bbs / "ORBELIN.BBS"));
       EXPECT_TRUE(is_link(bbs / "ALT"));
     }},
    // A link whose target grows longer between looking at it and reading it: never taken for a
    // shorter name, never replaced by a file.
    {"LinkTargetLengthened",
     false,
     {},
     [](const TempDir& bbs) {
       const std::string longer = "A-TARGET-NAME-MUCH-LONGER-THAN-THE-OTHER-ONE.BBS";
       bbs.write("BULL/S.BBS", "short");
       bbs.write("BULL/" + longer, "long");
       relink(bbs, "S.BBS", "BULL/STATS.BBS");
       relink(bbs, longer, "BULL/ALT");
       return std::pair<std::string, std::string>{"BULL/STATS.BBS", "BULL/ALT"};
     },
     [](const TempDir& bbs) {
       EXPECT_TRUE(is_link(bbs / "BULL/STATS.BBS"));
       EXPECT_TRUE(is_link(bbs / "BULL/ALT"));
       EXPECT_FALSE(bbs.exists("BULL/S"));
     }},
    // Run as root with the bulletin folder in a folder another user owns, who swaps it for a
    // link of theirs to a folder of root's alone: nothing lands there.
    {"BulletinFolderSwappedForALinkToRootsFolder", true, with_bulletins_in("OTHER\\BULL"),
     [](const TempDir& bbs) {
       bbs.write("SECRET/STATS.BBS", "root's own");
       chmod((bbs / "SECRET/STATS.BBS").c_str(), 0600);
       chmod((bbs / "SECRET").c_str(), 0700);
       EXPECT_TRUE(as_nobody([&] {
         return mkdir((bbs / "OTHER").c_str(), 0755) == 0 &&
                mkdir((bbs / "OTHER/BULL").c_str(), 0755) == 0 &&
                symlink((bbs / "SECRET").c_str(), (bbs / "OTHER/ALT").c_str()) == 0;
       }));
       return std::pair<std::string, std::string>{"OTHER/BULL", "OTHER/ALT"};
     },
     [](const TempDir& bbs) {
       EXPECT_EQ(bbs.read("SECRET/STATS.BBS"), "root's own");
       EXPECT_EQ(mode_of(bbs / "SECRET/STATS.BBS"), 0600u);
       std::vector<std::string> names;
       for (const auto& entry : fs::directory_iterator(bbs / "SECRET")) {
         names.push_back(entry.path().filename().string());
       }
       EXPECT_EQ(names, std::vector<std::string>{"STATS.BBS"});
     }},
};

class SwapRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(SwapRace, NeverWritesWhereTheOtherNameLeads) {
  const RaceCase& c = GetParam();
  if (c.as_root_only && !running_as_root()) GTEST_SKIP() << "needs root, and the user nobody";
  TempDir bbs;
  lay_out(bbs, c.config);
  const auto [a, b] = c.plant(bbs);
  int runs = 0;
  {
    const NamesSwapped swapped(bbs / a, bbs / b);
    const int wanted = program_runs_emulated() ? kEmulatedRaceRuns : kRaceRuns;
    for (; runs < wanted; ++runs) {
      const ProgramRun run = run_program_in(bbs.path());
      EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 75)
          << "run " << runs << ": " << run.exit_status << " " << run.errors;
      if (::testing::Test::HasFailure()) break;
    }
  }
  c.check(bbs);
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, SwapRace, ::testing::ValuesIn(kRaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Root reads only where the owner of a link on the way could.

struct InputLinkCase {
  const char* name;
  bool to_roots_file;
  int error;
};

void PrintTo(const InputLinkCase& c, std::ostream* out) { *out << c.name; }

class InputLinkOfAnotherUser : public ::testing::TestWithParam<InputLinkCase> {};

TEST_P(InputLinkOfAnotherUser, IsFollowedByRootOnlyToThatUsersOwnFile) {
  const InputLinkCase& c = GetParam();
  if (!running_as_root()) GTEST_SKIP() << "needs root, and the user nobody";
  TempDir bbs;
  BbsConfig config;
  config.log_directory = "THEIRS";
  lay_out(bbs, config);
  const std::string log_line = kLog;
  bbs.write("SECRET", log_line + "This BBS started ontokenS3CRET-API-KEY-42issued at 010203.\r\n");
  chmod((bbs / "SECRET").c_str(), 0600);
  ASSERT_TRUE(as_nobody([&] {
    if (mkdir((bbs / "THEIRS").c_str(), 0755) != 0) return false;
    if (c.to_roots_file)
      return symlink((bbs / "SECRET").c_str(), (bbs / "THEIRS/CALLERS.LOG").c_str()) == 0;
    const int fd = open((bbs / "THEIRS/OWN.LOG").c_str(), O_WRONLY | O_CREAT, 0644);
    const bool written = fd >= 0 && write(fd, log_line.data(), log_line.size()) ==
                                        static_cast<ssize_t>(log_line.size());
    close(fd);
    return written && symlink("OWN.LOG", (bbs / "THEIRS/CALLERS.LOG").c_str()) == 0;
  }));

  const ProgramRun run = run_program_in(bbs.path());

  EXPECT_EQ(run.exit_status, c.error) << run.output << run.errors;
  if (c.error != 0) {
    EXPECT_NE(run.errors.find("owned by another user"), std::string::npos) << run.errors;
    expect_outputs(bbs, {Left::kEarlier, Left::kEarlier, Left::kEarlier, Left::kEarlier});
  } else {
    EXPECT_EQ(bbs.read("BULL/STATS.BBS"), complete().at("BULL/STATS.BBS"));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, InputLinkOfAnotherUser,
                         ::testing::Values(InputLinkCase{"ToRootsFile", true, 75},
                                           InputLinkCase{"ToTheirOwnFile", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Trees that share a bulletin folder.

TEST(SharedBulletinFolder, FourTreesRunningAtOnceNeverFailEachOther) {
  TempDir top;
  top.make_directory("SHARED");
  constexpr int kTrees = 4;
  constexpr int kRunsEach = 30;
  BbsConfig config;
  config.bulletin_directory = "..\\SHARED";
  for (int i = 0; i < kTrees; ++i) {
    lay_out_bbs(top, {.config = config.text(), .log = kLog, .bulletin_folder = ""},
                "T" + std::to_string(i));
  }
  const auto runs_of = [&](int i) {
    for (int run = 0; run < kRunsEach; ++run) {
      const ProgramRun done = run_program_in(top / ("T" + std::to_string(i)));
      EXPECT_EQ(done.exit_status, 0) << "tree " << i << " run " << run << ": " << done.errors;
    }
  };
  // qemu-user can hang a child forked while other threads of the test run (a lock of the
  // emulator's own held at the fork): under an emulator the trees run one after another.
  std::vector<std::thread> trees;
  for (int i = 0; i < kTrees; ++i) {
    if (program_runs_emulated()) {
      runs_of(i);
    } else {
      trees.emplace_back(runs_of, i);
    }
  }
  for (std::thread& tree : trees) tree.join();
  EXPECT_EQ(top.read("SHARED/STATS.BBS"), complete().at("BULL/STATS.BBS"));
  EXPECT_EQ(top.read("SHARED/STATS.CLR"), complete().at("BULL/STATS.CLR"));
  EXPECT_EQ(temporaries_in(top), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// An output never written over another.

struct OntoAnotherCase {
  const char* name;
  const char* bulletin_directory;
};

void PrintTo(const OntoAnotherCase& c, std::ostream* out) { *out << c.name; }

class PlainBulletinNamedAsTheReport : public ::testing::TestWithParam<OntoAnotherCase> {};

TEST_P(PlainBulletinNamedAsTheReport, IsRefusedHoweverTheFolderIsNamed) {
  TempDir bbs;
  BbsConfig config;
  config.bulletin_directory = GetParam().bulletin_directory;
  config.bulletin_name = "ORBELIN";
  lay_out(bbs, config);
  fs::create_symlink(".", bbs / "HERE");

  const ProgramRun run = run_program_in(bbs.path());

  EXPECT_EQ(run.exit_status, 75) << run.output;
  EXPECT_TRUE(is_report_of(run.output, "Path/File access error")) << run.output;
  EXPECT_NE(run.errors.find("it is ORBELIN.BBS, written by this run"), std::string::npos)
      << run.errors;
  expect_outputs(bbs, {Left::kComplete, Left::kComplete, Left::kEarlier, Left::kEarlier});
}

INSTANTIATE_TEST_SUITE_P(Runs, PlainBulletinNamedAsTheReport,
                         ::testing::Values(OntoAnotherCase{"ThisFolder", "."},
                                           OntoAnotherCase{"LinkedFolder", "HERE"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What a replaced file keeps.

// A POSIX access ACL as the kernel stores it in system.posix_acl_access: a version, then one
// entry (tag, permissions, id) for each of u::rw, u:<user>:rw, g::r, m::rw, o::-.
std::string access_acl(std::uint32_t user) {
  std::string bytes;
  const auto put16 = [&](std::uint16_t v) { bytes.append(reinterpret_cast<char*>(&v), 2); };
  const auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<char*>(&v), 4); };
  put32(2);
  const std::uint32_t none = 0xFFFFFFFFu;
  for (const auto& [tag, perm, id] :
       std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>{
           {0x01, 6, none}, {0x02, 6, user}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}}) {
    put16(tag);
    put16(perm);
    put32(id);
  }
  return bytes;
}

std::string xattr_of(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = lgetxattr(path.c_str(), name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return value;
}

std::string minimal_acl(std::uint16_t user, std::uint16_t group, std::uint16_t other) {
  std::string bytes;
  const auto put16 = [&](std::uint16_t v) { bytes.append(reinterpret_cast<char*>(&v), 2); };
  const auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<char*>(&v), 4); };
  put32(2);
  for (const auto& [tag, perm] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x01, user}, {0x04, group}, {0x20, other}}) {
    put16(tag);
    put16(perm);
    put32(0xFFFFFFFFu);
  }
  return bytes;
}

// Whatever handles the run has, a replaced output keeps its group, ACL and extended attributes,
// or the run stops with the old file kept: never a file with less protection and exit 0.
TEST(ReplacedOutput, KeepsItsGroupAclAndExtendedAttributes) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to run as nobody in the board's group";
  std::vector<std::optional<rlim_t>> limits = {std::nullopt};
  if (!kSanitized) {
    for (rlim_t limit = 7; limit <= 12; ++limit) limits.push_back(limit);
  }
  for (const std::optional<rlim_t>& limit : limits) {
    SCOPED_TRACE(limit ? "open files limit " + std::to_string(*limit) : "no limit");
    TempDir bbs;
    lay_out(bbs);
    ASSERT_EQ(chown((bbs / "ORBELIN.BBS").c_str(), kNobody, kBoardGroup), 0);
    ASSERT_EQ(chmod((bbs / "ORBELIN.BBS").c_str(), 0640), 0);
    const std::string acl = access_acl(kBoardGroup);
    const bool has_acls = lsetxattr((bbs / "ORBELIN.SOP").c_str(), "system.posix_acl_access",
                                    acl.data(), acl.size(), 0) == 0 &&
                          lsetxattr((bbs / "BULL/STATS.CLR").c_str(), "system.posix_acl_access",
                                    acl.data(), acl.size(), 0) == 0;
    const mode_t sop_mode = mode_of(bbs / "ORBELIN.SOP");
    const bool has_user_xattrs =
        lsetxattr((bbs / "BULL/STATS.BBS").c_str(), "user.orbelin.note", "kept", 4, 0) == 0;

    RunOptions options;
    options.as_ordinary_user = true;
    options.groups = {kBoardGroup};
    options.open_files_limit = limit;
    const ProgramRun run = run_program_in(bbs.path(), options);

    if (limit && run.exit_status != 0) {
      EXPECT_EQ(run.exit_status, 67) << run.output << run.errors;
    } else {
      ASSERT_EQ(run.exit_status, 0) << run.output << run.errors;
    }
    struct stat st {};
    ASSERT_EQ(stat((bbs / "ORBELIN.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kBoardGroup) << "the group the BBS reads through";
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (has_acls) {
      EXPECT_EQ(xattr_of(bbs / "ORBELIN.SOP", "system.posix_acl_access"), acl);
      EXPECT_EQ(xattr_of(bbs / "BULL/STATS.CLR", "system.posix_acl_access"), acl);
      EXPECT_EQ(mode_of(bbs / "ORBELIN.SOP"), sop_mode);
    }
    if (has_user_xattrs) {
      EXPECT_EQ(xattr_of(bbs / "BULL/STATS.BBS", "user.orbelin.note"), "kept");
    }
    if (run.exit_status == 0) {
      EXPECT_EQ(bbs.read("ORBELIN.BBS"), complete().at("ORBELIN.BBS"));
      EXPECT_EQ(bbs.read("BULL/STATS.BBS"), complete().at("BULL/STATS.BBS"));
    }
    if (!limit && (!has_acls || !has_user_xattrs)) {
      std::cout << "this file system lacks " << (has_acls ? "" : "ACLs ")
                << (has_user_xattrs ? "" : "user extended attributes") << "\n";
    }
  }
}

// A new output in a folder with a default ACL gets what the folder gives any new file (as touch
// makes one), not the umask.
TEST(NewOutput, TakesItsFoldersDefaultAcl) {
  TempDir bbs;
  lay_out(bbs);
  fs::remove(bbs / "BULL/STATS.BBS");
  const std::string acl = minimal_acl(6, 4, 0);
  if (setxattr((bbs / "BULL").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) !=
      0) {
    GTEST_SKIP() << "this file system lacks ACLs";
  }
  const int touched = open((bbs / "BULL/TOUCHED").c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_GE(touched, 0);
  close(touched);

  const ProgramRun run = run_program_in(bbs.path());

  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(mode_of(bbs / "BULL/STATS.BBS"), mode_of(bbs / "BULL/TOUCHED"));
  EXPECT_EQ(mode_of(bbs / "BULL/STATS.BBS") & 07, 0u) << "others may not read it";
}

// ---------------------------------------------------------------------------------------------
// Folders where no temporary can replace the file: the file is written in place where the disk
// holds room for the new bytes, and otherwise kept as it was.

struct InPlaceCase {
  const char* name;
  bool as_nobody;
  // Makes the setup; returns false when the host cannot make it here (a skip, not a failure).
  bool (*make)(const TempDir& bbs);
  void (*undo)(const TempDir& bbs);
  int status = 0;  // 0: both bulletins written; 61: both kept as they were
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }

void nothing_to_undo(const TempDir&) {}

// `folder` of the tree on an ext4 file system of its own with 1 KiB blocks, holding `files`, then
// every block and every inode used up. False where the host cannot make it.
bool full_small_disk(const TempDir& bbs, const std::string& folder,
                     const std::map<std::string, std::string>& files) {
  const std::string image = bbs / "DISK.IMG";
  const std::string setup = "truncate -s 2M " + shell_quoted(image) +
                            " && mkfs.ext4 -q -F -b 1024 -I 128 -N 32 -m 0 " + shell_quoted(image) +
                            " && mount -o loop " + shell_quoted(image) + " " +
                            shell_quoted(bbs / folder);
  if (run_command(setup, ErrorStream::kDropped).status != 0) return false;
  chmod((bbs / folder).c_str(), 0777);
  for (const auto& [name, bytes] : files) bbs.write(folder + "/" + name, bytes);
  const std::string block(1024, 'f');
  const int fill = open((bbs / (folder + "/FILL")).c_str(), O_CREAT | O_WRONLY, 0644);
  while (write(fill, block.data(), block.size()) > 0) {
  }
  close(fill);
  for (int i = 0;; ++i) {
    const int fd =
        open((bbs / (folder + "/F" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return errno == ENOSPC;
    close(fd);
  }
}

// The bulletins' earlier files of 600 bytes (a block each, where the new ones need two).
bool full_bulletin_disk(const TempDir& bbs) {
  return full_small_disk(
      bbs, "BULL", {{"STATS.BBS", std::string(600, 'b')}, {"STATS.CLR", std::string(600, 'c')}});
}

const std::vector<InPlaceCase> kInPlaceCases = {
    {"FolderTheUserMayNotWrite", true,
     [](const TempDir& bbs) { return chmod((bbs / "BULL").c_str(), 0555) == 0; },
     [](const TempDir& bbs) { chmod((bbs / "BULL").c_str(), 0777); }},
    {"StickyFolderWithAnotherUsersFile", true,
     [](const TempDir& bbs) {
       return chmod((bbs / "BULL").c_str(), 01777) == 0 &&
              chown((bbs / "BULL/STATS.BBS").c_str(), 0, 0) == 0 &&
              chown((bbs / "BULL/STATS.CLR").c_str(), 0, 0) == 0;
     },
     nothing_to_undo},
    {"FileMountedOnItsOwn", false,
     [](const TempDir& bbs) {
       bbs.write("ELSEWHERE.BBS", "earlier BULL/STATS.BBS\r\n");
       return mount((bbs / "ELSEWHERE.BBS").c_str(), (bbs / "BULL/STATS.BBS").c_str(), nullptr,
                    MS_BIND, nullptr) == 0;
     },
     [](const TempDir& bbs) { umount2((bbs / "BULL/STATS.BBS").c_str(), MNT_DETACH); }},
    {"NoFreeInode", false,
     [](const TempDir& bbs) {
       // The bulletin folder on a small file system of its own, then every inode used up.
       if (mount("tmpfs", (bbs / "BULL").c_str(), "tmpfs", 0, "nr_inodes=64,mode=0777") != 0) {
         return false;
       }
       bbs.write("BULL/STATS.BBS", "earlier BULL/STATS.BBS\r\n");
       bbs.write("BULL/STATS.CLR", "earlier BULL/STATS.CLR\r\n");
       for (int i = 0;; ++i) {
         const int fd =
             open((bbs / ("BULL/FILL" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
         if (fd < 0) return errno == ENOSPC;
         close(fd);
       }
     },
     [](const TempDir& bbs) { umount2((bbs / "BULL").c_str(), MNT_DETACH); }},
    // Earlier bulletins longer than the new ones: nothing of their old bytes is left after the
    // new.
    {"LongerEarlierFiles", true,
     [](const TempDir& bbs) {
       bbs.write("BULL/STATS.BBS", std::string(9000, 'b'));
       bbs.write("BULL/STATS.CLR", std::string(9000, 'c'));
       return chmod((bbs / "BULL").c_str(), 0555) == 0;
     },
     [](const TempDir& bbs) { chmod((bbs / "BULL").c_str(), 0777); }},
    // A folder that takes new names but gives none back (chattr +a): no temporary is ever named
    // there, so none is left behind.
    {"AppendOnlyFolder", false,
     [](const TempDir& bbs) {
       return run_command("chattr +a " + shell_quoted(bbs / "BULL"), ErrorStream::kDropped)
                  .status == 0;
     },
     [](const TempDir& bbs) {
       run_command("chattr -a " + shell_quoted(bbs / "BULL"), ErrorStream::kDropped);
     }},
    // A full disk with no room for the new bytes in the old files: both kept whole.
    {"NoFreeInodeNorBlock", false, full_bulletin_disk,
     [](const TempDir& bbs) { umount2((bbs / "BULL").c_str(), MNT_DETACH); }, 61},
};

class NoRoomForATemporary : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(NoRoomForATemporary, TheFileIsWrittenInPlaceOnlyWhereTheDiskHasRoom) {
  const InPlaceCase& c = GetParam();
  if (!running_as_root()) GTEST_SKIP() << "needs root, to make the setup";
  TempDir bbs;
  lay_out(bbs);
  if (!c.make(bbs)) GTEST_SKIP() << "the host cannot make this setup here";
  const std::string plain_before = bbs.read("BULL/STATS.BBS");
  const std::string colour_before = bbs.read("BULL/STATS.CLR");
  RunOptions options;
  options.as_ordinary_user = c.as_nobody;
  const ProgramRun run = run_program_in(bbs.path(), options);
  EXPECT_EQ(run.exit_status, c.status) << run.output << run.errors;
  const bool written = c.status == 0;
  EXPECT_EQ(bbs.read("BULL/STATS.BBS"), written ? complete().at("BULL/STATS.BBS") : plain_before);
  EXPECT_EQ(bbs.read("BULL/STATS.CLR"), written ? complete().at("BULL/STATS.CLR") : colour_before);
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{});
  c.undo(bbs);
}

INSTANTIATE_TEST_SUITE_P(Runs, NoRoomForATemporary, ::testing::ValuesIn(kInPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The web page written in place on a full disk, where its new bytes would fill the blocks the old
// page has and then run out half way: the old page is kept whole, as the room for the new one
// is asked for before its first byte is written.
TEST(NoRoomForATemporary, AWebPageLargerThanItsOldBlocksIsKeptWhole) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to make the setup";
  TempDir bbs;
  lay_out(bbs);
  bbs.make_directory("WEB");
  const std::string old_page(5000, 'w');
  if (!full_small_disk(bbs, "WEB", {{"PAGE.HTML", old_page}})) {
    GTEST_SKIP() << "the host cannot make this setup here";
  }
  RunOptions options;
  options.arguments = {"--html=WEB/PAGE.HTML"};
  const ProgramRun run = run_program_in(bbs.path(), options);
  EXPECT_EQ(run.exit_status, 61) << run.errors;
  EXPECT_EQ(bbs.read("WEB/PAGE.HTML"), old_page);
  umount2((bbs / "WEB").c_str(), MNT_DETACH);
}

// ---------------------------------------------------------------------------------------------
// One run at a time, whatever the directory's permissions.

TEST(UnreadableWorkingDirectory, NoRunGoesOnUnlocked) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, and the user nobody";
  struct Case {
    const char* who;
    bool as_nobody;
    int error;
    Left left;
  };
  for (const Case& c :
       {Case{"nobody", true, 75, Left::kEarlier}, Case{"root", false, 0, Left::kComplete}}) {
    TempDir bbs;
    lay_out(bbs);
    ASSERT_EQ(chown(bbs.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(bbs.path().c_str(), 0300), 0);
    std::vector<std::thread> runs;
    for (int i = 0; i < 3; ++i) {
      runs.emplace_back([&] {
        RunOptions options;
        options.as_ordinary_user = c.as_nobody;
        const ProgramRun run = run_program_in(bbs.path(), options);
        EXPECT_EQ(run.exit_status, c.error) << c.who << ": " << run.errors;
        if (c.error != 0) {
          EXPECT_NE(run.errors.find("cannot be read"), std::string::npos) << run.errors;
        }
      });
    }
    for (std::thread& run : runs) run.join();
    chmod(bbs.path().c_str(), 0777);
    expect_outputs(bbs, {c.left, c.left, c.left, c.left});
  }
}

// The service runs as root by default, over a tree that the sysop owns: what it makes anew is
// the sysop's (the folder's owner and group), so that the sysop's own run after it still works.
TEST(RunAsRoot, NewOutputsBelongToTheirFoldersOwner) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, and the user nobody";
  TempDir bbs;
  lay_out(bbs);
  for (const char* output : {"ORBELIN.BBS", "ORBELIN.SOP", "BULL/STATS.BBS", "BULL/STATS.CLR"}) {
    fs::remove(bbs / output);
  }
  for (const auto& entry : fs::recursive_directory_iterator(bbs.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kBoardGroup), 0);
  }
  ASSERT_EQ(chown(bbs.path().c_str(), kNobody, kBoardGroup), 0);
  const ProgramRun by_root = run_program_in(bbs.path());
  ASSERT_EQ(by_root.exit_status, 0) << by_root.errors;
  for (const char* output : {"ORBELIN.BBS", "ORBELIN.SOP", "BULL/STATS.BBS", "BULL/STATS.CLR"}) {
    struct stat st {};
    ASSERT_EQ(stat((bbs / output).c_str(), &st), 0) << output;
    EXPECT_EQ(st.st_uid, kNobody) << output;
    EXPECT_EQ(st.st_gid, kBoardGroup) << output;
  }
  RunOptions sysop;
  sysop.as_ordinary_user = true;
  const ProgramRun by_sysop = run_program_in(bbs.path(), sysop);
  EXPECT_EQ(by_sysop.exit_status, 0) << by_sysop.errors;
  for (const char* output : {"ORBELIN.BBS", "ORBELIN.SOP", "BULL/STATS.BBS", "BULL/STATS.CLR"}) {
    EXPECT_EQ(bbs.read(output), complete().at(output)) << output;
  }
}

// ---------------------------------------------------------------------------------------------
// Stops that must leave both bulletins, and no temporary, behind.

TEST(FileSizeLimit, BetweenTheBulletinsLeavesBothAsTheyWere) {
  const std::size_t plain = complete().at("BULL/STATS.BBS").size();
  const std::size_t colour = complete().at("BULL/STATS.CLR").size();
  ASSERT_LT(plain, colour);
  ASSERT_LT(complete().at("ORBELIN.BBS").size(), plain);
  TempDir bbs;
  lay_out(bbs);
  RunOptions options;
  options.file_size_limit = (plain + colour) / 2;
  const ProgramRun run = run_program_in(bbs.path(), options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 61) << run.output;
  EXPECT_TRUE(is_report_of(run.output, "Disk full")) << run.output;
  expect_outputs(bbs, {Left::kComplete, Left::kComplete, Left::kEarlier, Left::kEarlier});
}

// Each catchable ending signal as soon as a run has made each of the changes a clean run makes
// to the tree (the log opened, each output's temporary file made, written, closed and renamed).
TEST(EndingSignals, AtEveryChangeOfARunLeaveNoTemporary) {
  std::string log = kStartLine;
  while (log.size() < (4u << 20)) log += "CALLER #1234 JOHN SMITH from TULSA, OK at 2400 baud.\r\n";
  const std::map<std::string, std::string> whole = complete_outputs(log);
  TempDir bbs;
  lay_out(bbs, BbsConfig{}, log);
  std::vector<std::string> words = program_words();
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string directory = bbs.path();
  // Started directly rather than by run_program_in, whose check of the user's files would read
  // the log too.
  const auto start = [&] {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(directory.c_str()) != 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return child;
  };
  TreeChanges changes(bbs);
  int status = -1;
  waitpid(start(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const int changes_of_a_run = changes.take_count();
  for (const std::string& output : kOutputs) bbs.write(output, earlier(output));
  changes.take_count();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (int signal_at = 1; signal_at <= changes_of_a_run; ++signal_at) {
      const pid_t child = start();
      EXPECT_TRUE(changes.wait_for_changes(child, signal_at)) << "ended before " << signal_at;
      kill(child, signal);
      waitpid(child, nullptr, 0);
      changes.take_count();
      ASSERT_EQ(temporaries_in(bbs), std::vector<std::string>{})
          << sigabbrev_np(signal) << " after change " << signal_at;
      for (const std::string& output : kOutputs) {
        const std::string bytes = bbs.read(output);
        EXPECT_TRUE(bytes == earlier(output) || bytes == whole.at(output)) << output;
      }
    }
  }
}

}  // namespace
}  // namespace orbelin::testing
