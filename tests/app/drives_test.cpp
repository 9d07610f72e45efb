// DOS drives mapped onto host folders, end to end: a BBS tree kept for an emulator, its own
// ORBELIN.CFG naming C:\SPITFIRE, run from the host with --drive and ORBELIN_DRIVES.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace orbelin::testing {
namespace {

// "ABCDEFG\" parts and a last one, `length` characters in all (a DOS path below some folder).
std::string dos_folders_of_length(std::size_t length) {
  // The loop stops with 1 to 8 characters still to fill, so the name never ends in a backslash and
  // its last part still fits DOS's eight. For 108 it adds 13 parts, 104 characters, and leaves 4;
  // for 109 it leaves 5.
  std::string folders;
  while (length - folders.size() > 8) folders += "ABCDEFG\\";
  return folders + std::string(length - folders.size(), 'Z');
}

// Only the separators change. The letters keep their capitals, so the long folders are made on the
// host exactly as the configuration spells them, unlike the lower-case spitfire and web.
std::string host_folders(std::string dos) {
  for (char& c : dos) c = c == '\\' ? '/' : c;
  return dos;
}

// With the run in C:\ORBELIN, "C:\ORBELIN\" (11), the folders and "\STATS.BBS" (10) make the
// longest name there is, 129 characters, with folders of 108.
const std::string kLongestFolders = dos_folders_of_length(108);
// One character more makes 11 + 109 + 10 = 130, just past the limit.
const std::string kTooLongFolders = dos_folders_of_length(109);

// The cases fill this by position, so the order of the fields matters; message comes last so that
// passing cases can leave it out.
struct DriveCase {
  const char* name;
  std::string log_directory;           // ORBELIN.CFG's line 1
  std::string bulletin_directory;      // line 2
  std::vector<std::string> arguments;  // "{c}" and "{d}" stand for the drive folders
  std::string drives_variable;         // ORBELIN_DRIVES, as above; unset when empty
  // Zero selects the checks on the written files, anything else the check on message.
  int status;
  std::string colour_bulletin;  // where STATS.CLR lands, below the scratch folder
  std::string message = {};     // the stop's report, for a failing run
};

// Works on its own copy, so the shared case table keeps its marks for the next use. Text without a
// mark comes back unchanged.
std::string placed(std::string text, const TempDir& dir) {
  for (const auto& [mark, folder] : {std::pair{"{c}", "dos/c"}, std::pair{"{d}", "dos/d"}}) {
    // Each search starts again from the front, so the loop ends only because the folder put in
    // does not itself contain the mark.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      // Both marks are 3 characters long; a longer one would need this count changed.
      text.replace(at, 3, dir / folder);
    }
  }
  return text;
}

// Must stay below the two long names, since objects in one source file are initialised in order
// and these entries copy them. Names resolve from C:\ORBELIN: in "..\..\..\SPITFIRE" the first
// ".." reaches the root and the other two stay there, giving C:\SPITFIRE.
const std::vector<DriveCase> kCases = {
    {"EmulatorsOwnConfiguration",
     "C:\\SPITFIRE",
     "C:\\SPITFIRE\\BULLETIN",
     {"--drive", "C:={c}"},
     "",
     0,
     "dos/c/spitfire/bulletin/STATS.CLR"},
    {"RelativeNamesAndARelativeDriveFolder",
     "..\\SPITFIRE",
     "..\\spitfire\\bulletin",
     {"--drive=c:=.."},
     "",
     0,
     "dos/c/spitfire/bulletin/STATS.CLR"},
    {"RootedNamesStartAtTheDrivesRoot",
     "\\SPITFIRE",
     "/SPITFIRE/BULLETIN",
     {"--drive", "C:={c}"},
     "",
     0,
     "dos/c/spitfire/bulletin/STATS.CLR"},
    {"TwoDrives",
     "C:\\SPITFIRE",
     "D:\\WEB",
     {"--drive", "C:={c}", "--drive", "D:={d}"},
     "",
     0,
     "dos/d/web/STATS.CLR"},
    {"AnotherDriveStandsAtItsRoot",
     "C:\\SPITFIRE",
     "D:WEB",
     {"--drive", "C:={c}", "--drive", "D:={d}"},
     "",
     0,
     "dos/d/web/STATS.CLR"},
    {"ParentAtTheRootStaysThere",
     "..\\..\\..\\SPITFIRE",
     "\\..\\..\\SPITFIRE\\.\\BULLETIN",
     {"--drive", "C:={c}"},
     "",
     0,
     "dos/c/spitfire/bulletin/STATS.CLR"},
    {"LinkInsideTheDriveIsFollowedOut",
     "C:\\SPITFIRE",
     "C:\\WEBLINK",
     {"--drive", "C:={c}"},
     "",
     0,
     "outside/STATS.CLR"},
    {"LongestNameCountedFromTheDrive",
     "C:\\SPITFIRE",
     kLongestFolders,
     {"--drive", "C:={c}"},
     "",
     0,
     "dos/c/orbelin/" + host_folders(kLongestFolders) + "/STATS.CLR"},
    {"OneLongerIsRefused",
     "C:\\SPITFIRE",
     kTooLongFolders,
     {"--drive", "C:={c}"},
     "",
     64,
     "",
     "Bad file name"},
    // Without a mapping the working folder counts for nothing, as before.
    {"UnmappedTheWorkingFolderIsNotCounted",
     "..\\SPITFIRE",
     kTooLongFolders,
     {},
     "",
     0,
     "dos/c/orbelin/" + host_folders(kTooLongFolders) + "/STATS.CLR"},
    {"UnmappedCIsTheHostsRoot",
     "C:\\SPITFIRE",
     "C:\\SPITFIRE\\BULLETIN",
     {},
     "",
     76,
     "",
     "Path not found"},
    {"UnmappedOtherDrive",
     "C:\\SPITFIRE",
     "E:\\WEB",
     {"--drive", "C:={c}"},
     "",
     76,
     "",
     "Path not found"},
    {"UnmappedOtherDriveWithoutSeparator",
     "C:\\SPITFIRE",
     "E:WEB",
     {"--drive", "C:={c}"},
     "",
     68,
     "",
     "Device unavailable"},
    {"EnvironmentVariable",
     "C:\\SPITFIRE",
     "D:\\WEB",
     {},
     "C:={c};;D:={d}",
     0,
     "dos/d/web/STATS.CLR"},
    {"OptionWinsForItsDriveOnly",
     "C:\\SPITFIRE",
     "D:\\WEB",
     {"--drive", "C:={c}"},
     "C:=/no/such/folder;D:={d}",
     0,
     "dos/d/web/STATS.CLR"},
};

TEST(Drives, MappedDrivesResolveAsTheEmulatorDoes) {
  for (const DriveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a STATS.CLR written by one case cannot satisfy the next.
    TempDir dir;
    // The folder is lower case while the configurations say SPITFIRE, so finding the log also
    // depends on names matching whatever their case.
    dir.write("dos/c/spitfire/CALLERS.LOG", worked_example("BBS/CALLERS.LOG"));
    for (const char* folder : {"dos/c/spitfire/bulletin", "dos/d/web", "outside"}) {
      dir.make_directory(folder);
    }
    // The link leads out of dos/c, and dos/c must already exist for it to be made. A failed ASSERT
    // ends the whole test, not just this case.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "dos/c/weblink").c_str()), 0);
    dir.make_directory("dos/c/orbelin/" + host_folders(kLongestFolders));
    // Both long folders exist in every case, so the refusal of the longer one comes from its
    // length and not from a missing folder.
    dir.make_directory("dos/c/orbelin/" + host_folders(kTooLongFolders));
    dir.write("dos/c/orbelin/ORBELIN.CFG", BbsConfig{c.log_directory, c.bulletin_directory, "STATS",
                                                     "Example BBS", "Jane", "Doe"}
                                               .text());
    RunOptions options;
    for (const std::string& argument : c.arguments) {
      options.arguments.push_back(placed(argument, dir));
    }
    // An empty text leaves the variable out of the options altogether, rather than passing it with
    // no value.
    if (!c.drives_variable.empty()) {
      options.environment.push_back("ORBELIN_DRIVES=" + placed(c.drives_variable, dir));
    }

    // The working folder is C:\ORBELIN once C: is mapped to dos/c, which is what the relative
    // names and the "--drive=c:=.." case count from.
    const ProgramRun run = run_program_in(dir / "dos/c/orbelin", options);

    EXPECT_EQ(run.exit_status, c.status) << run.output << run.errors;
    if (c.status == 0) {
      EXPECT_EQ(run.output, "");
      // The expected path has the host's own spelling, so on a case-sensitive host a new SPITFIRE
      // folder beside spitfire would fail here.
      EXPECT_TRUE(dir.exists(c.colour_bulletin));
      EXPECT_EQ(dir.read("dos/c/orbelin/ORBELIN.SOP"), worked_example("expected/ORBELIN.SOP"));
    } else {
      // A stop during the run is reported in the output, whereas a bad mapping is reported in the
      // errors.
      EXPECT_TRUE(is_report_of(run.output, c.message)) << run.output;
    }
  }
}

TEST(Drives, BadMappingIsABadCommandLine) {
  struct Bad {
    std::vector<std::string> arguments;
    std::string drives_variable;
    std::string errors;
  };
  // The first lacks the colon; the second has a good entry before the bad one, and its message
  // names the variable; the third is well formed but its folder does not exist.
  const std::vector<Bad> cases = {
      {{"--drive", "C=/tmp"},
       "",
       "orbelin: invalid drive mapping 'C=/tmp': give a drive letter and a directory, as C:=DIR; "
       "try 'orbelin --help'\n"},
      {{},
       "C:=/tmp;1:=/tmp",
       "orbelin: ORBELIN_DRIVES: invalid drive mapping '1:=/tmp': give a drive letter and a "
       "directory, as C:=DIR\n"},
      {{"--drive", "D:=/no/such/folder"},
       "",
       "orbelin: cannot map drive D: to '/no/such/folder': No such file or directory\n"},
  };
  for (const Bad& c : cases) {
    TempDir dir;
    lay_out_bbs(dir);
    RunOptions options;
    options.arguments = c.arguments;
    if (!c.drives_variable.empty()) options.environment = {"ORBELIN_DRIVES=" + c.drives_variable};
    const ProgramRun run = run_program_in(dir.path(), options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors, c.errors);
    // The run must stop before it writes any bulletin, even though a BBS is laid out for it.
    EXPECT_FALSE(dir.exists("ORBELIN.BBS"));
  }
}

// Run as root, a drive mapped through another user's link is refused as that link would be on
// any path the run opens: else that user could steer root's bulletins into root's own folders.
TEST(Drives, MappingThroughAnotherUsersLinkIsRefusedToRoot) {
  // Giving files to another user takes root, so any other user skips the test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, and the user nobody";
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  lay_out_bbs(dir);
  dir.make_directory("SECRET");
  ASSERT_EQ(chmod((dir / "SECRET").c_str(), 0700), 0);
  dir.make_directory("MALLORY");
  ASSERT_EQ(chown((dir / "MALLORY").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink((dir / "SECRET").c_str(), (dir / "MALLORY/dos").c_str()), 0);
  // lchown changes the link itself. Plain chown would follow it and hand SECRET to nobody, and the
  // target would then belong to the link's owner, which is not the case refused here.
  ASSERT_EQ(lchown((dir / "MALLORY/dos").c_str(), kNobody, kNobody), 0);
  // The option and the variable must meet the same refusal, with the same words.
  for (const bool from_environment : {false, true}) {
    RunOptions options;
    const std::string mapping = "C:=" + (dir / "MALLORY/dos");
    if (from_environment) {
      options.environment = {"ORBELIN_DRIVES=" + mapping};
    } else {
      options.arguments = {"--drive", mapping};
    }
    const ProgramRun run = run_program_in(dir.path(), options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors, "orbelin: cannot map drive C: to '" + (dir / "MALLORY/dos") +
                              "': a symbolic link owned by another user, to what that user does "
                              "not own\n");
    // Checked after each run, to show that nothing was written through the link before the
    // refusal.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "SECRET"));
  }
}

}  // namespace
}  // namespace orbelin::testing
