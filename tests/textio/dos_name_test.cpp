// DOS names: which are accepted and what they resolve to, which are refused and with what error,
// and how the resolved parts are matched onto real host directories.
#include "textio/dos_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "support/error_raised.h"
#include "support/host_files_in.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin {
namespace {

using namespace std::string_literals;

// Checks DOS names in two stages. resolve_dos_name turns a name, a working directory and
// optionally a drive map into a base host directory and upper-case parts below it, or raises an
// error. locate_on_host then matches those parts with the entries of a host, either a temporary
// directory or a fake host that ignores case. Tables pair names with results or error numbers, 0
// meaning that nothing was raised. The closing tests take names through the channel table, writing
// files and checking what is on disk.
constexpr std::string_view kWorkingDirectory = "/home/Sysop/My BBS";

// Only a part that follows another gets a backslash, so an empty list gives an empty string and
// the parts BBS and X give BBS\X.
std::string parts_text(const DosPath& path) {
  std::string text;
  for (const std::string& part : path.parts) text += (text.empty() ? "" : "\\") + part;
  return text;
}

// Parts of at most eight characters, joined by "\", `length` characters in all.
std::string parts_of_length(std::size_t length) {
  // Each round adds seven letters and a separator while more than eight characters are left, so
  // the last part has one to eight. For 126 that is 15 rounds, 120 characters, and then six Z; for
  // 113 it is 14 rounds and a single Z.
  std::string parts;
  while (length - parts.size() > 8) parts += "ABCDEFG\\";
  return parts + std::string(length - parts.size(), 'Z');
}

struct AcceptedName {
  std::string name;
  // The host directory that the parts lie below; a leading ".." shortens it, and a name from the
  // root replaces it.
  std::string base;
  std::string parts;  // joined with "\"
};

TEST(DosName, AcceptedNamesAndWhatTheyResolveTo) {
  const std::string at_limit = parts_of_length(126);  // with "C:\" 129 characters
  // A part without a dot is split after eight characters and keeps at most three more:
  // spitfire-logs gives SPITFIRE and -LO, and the rest is dropped. Blanks at the end of a base or
  // extension go before its length counts, so "ABCDEFGH .BBS" fits. A ".." first removes a part
  // already collected, as in A\B\..\C, and shortens the base only when no part is left. Bytes
  // above ASCII, such as \x82, keep their value.
  const std::vector<AcceptedName> cases = {
      {"ORBELIN.CFG", "/home/Sysop/My BBS", "ORBELIN.CFG"},
      {"ORBelin.SOP", "/home/Sysop/My BBS", "ORBELIN.SOP"},
      {"c:orbelin.bbs", "/home/Sysop/My BBS", "ORBELIN.BBS"},
      {"C:\\BBS\\LOGS\\CALLERS.LOG", "/", "BBS\\LOGS\\CALLERS.LOG"},
      {"/srv/bbs/spitfire-logs/CALLERS.LOG", "/", "SRV\\BBS\\SPITFIRE.-LO\\CALLERS.LOG"},
      {"BULLETINS\\NEWS.BBS", "/home/Sysop/My BBS", "BULLETIN.S\\NEWS.BBS"},
      {"ABCDEFGHIJKLM", "/home/Sysop/My BBS", "ABCDEFGH.IJK"},
      {"README.TEXT", "/home/Sysop/My BBS", "README.TEX"},
      {"ABCDEFGH.TXT", "/home/Sysop/My BBS", "ABCDEFGH.TXT"},
      {"ORBELIN.", "/home/Sysop/My BBS", "ORBELIN"},
      {"BULLETIN .BBS", "/home/Sysop/My BBS", "BULLETIN.BBS"},
      {"ABCDEFGH .BBS", "/home/Sysop/My BBS", "ABCDEFGH.BBS"},
      {"C:\\BBS \\NEWS.B  ", "/", "BBS\\NEWS.B"},
      {" LEAD.TXT", "/home/Sysop/My BBS", " LEAD.TXT"},
      {"caf\x82.txt", "/home/Sysop/My BBS", "CAF\x82.TXT"},
      {"CON", "/home/Sysop/My BBS", "CON"},
      {"..\\LOGS\\CALLERS.LOG", "/home/Sysop", "LOGS\\CALLERS.LOG"},
      {"../../../X", "/", "X"},
      {".\\A\\.\\B\\..\\C", "/home/Sysop/My BBS", "A\\C"},
      {"\\A\\..\\B", "/", "B"},
      {"A\\\\B/", "/home/Sysop/My BBS", "A\\B"},
      {"C:", "/home/Sysop/My BBS", ""},
      {".", "/home/Sysop/My BBS", ""},
      {"\\", "/", ""},
      {"\\" + at_limit, "/", at_limit},
      {at_limit, "/home/Sysop/My BBS", at_limit},
  };
  for (const AcceptedName& c : cases) {
    DosPath path;
    // An unexpected error ends the test here, since path would still hold its default values and
    // the checks below would mean nothing.
    ASSERT_EQ(testing::error_raised_by([&] { path = resolve_dos_name(c.name, kWorkingDirectory); }),
              0)
        << c.name;
    EXPECT_FALSE(path.device) << c.name;
    EXPECT_EQ(path.base, c.base) << c.name;
    EXPECT_EQ(parts_text(path), c.parts) << c.name;
  }
}

TEST(DosName, DeviceNamesAreRecognised) {
  // The word before the colon decides, in either case and whatever follows it. Resolving such a
  // name only sets the flag; the error comes when a channel is opened on it.
  for (const char* name :
       {"KYBD:", "scrn:", "Cons:", "COM1:", "COM2:", "LPT1:", "LPT2:", "LPT3:x", "PIPE:\\A"}) {
    EXPECT_TRUE(resolve_dos_name(name, kWorkingDirectory).device) << name;
  }
}

struct RefusedName {
  std::string name;
  int error;
};

TEST(DosName, RefusedNamesAndTheirErrors) {
  const std::string over_limit = "\\" + parts_of_length(127);  // with "C:\" 130 characters
  // A base over eight characters is cut only when the part has no dot: ABCDEFGHIJKLM is accepted,
  // ABCDEFGHI.BBS is not. Eight blanks before XY leave a blank base once the part is split. The
  // working directory is three levels deep, so three ".." reach the root and a fourth is refused.
  // One letter or digit before the colon counts as a drive, which may be unavailable; a longer
  // word that is no known device makes a bad name.
  std::vector<RefusedName> cases = {
      {"", kBadFileNameOrNumber},
      {"ABCDEFGHI.BBS", kBadFileName},
      {"A.B.C", kBadFileName},
      {"LOGS\\A.B.C\\X", kBadFileName},
      {".PROFILE", kBadFileName},
      {"..X", kBadFileName},
      {"...", kBadFileName},
      {"   ", kBadFileName},
      {"A\\   \\B", kBadFileName},
      {"        XY", kBadFileName},
      {"\\..", kBadFileName},
      {"C:\\BBS\\..\\..\\X", kBadFileName},
      {"..\\..\\..\\..\\X", kBadFileName},
      {"AB:C", kBadFileName},
      {"C:A:B", kBadFileName},
      {"COM3:", kBadFileName},
      {"*:X", kBadFileName},
      {over_limit, kBadFileName},
      {"D:X", kDeviceUnavailable},
      {"d:", kDeviceUnavailable},
      {"1:X", kDeviceUnavailable},
  };
  // The s suffix matters: a range-for over a plain literal would also visit its terminating null
  // character.
  for (const char c : "\"+,;<=>[]|*?\x01\x1f\x1a"s) {
    cases.push_back({"A"s + c + "B", kBadFileName});
  }
  for (const RefusedName& c : cases) {
    EXPECT_EQ(testing::error_raised_by([&] { resolve_dos_name(c.name, kWorkingDirectory); }),
              c.error)
        << "\"" << c.name << "\"";
  }
}

TEST(DosName, LengthCountsOnlyWhatTheNameAddsBelowTheWorkingDirectory) {
  // This directory alone is 302 characters, far over the limit, yet without mapped drives only the
  // name's own parts count. Climbing out of it earns no extra room either: 127 characters after
  // "..\" are still refused.
  const std::string deep = "/" + std::string(200, 'w') + "/" + std::string(100, 'x');
  EXPECT_EQ(testing::error_raised_by([&] { resolve_dos_name("ORBELIN.CFG", deep); }), 0);
  EXPECT_EQ(testing::error_raised_by([&] { resolve_dos_name(parts_of_length(126), deep); }), 0);
  EXPECT_EQ(testing::error_raised_by([&] { resolve_dos_name(parts_of_length(127), deep); }),
            kBadFileName);
  EXPECT_EQ(
      testing::error_raised_by([&] { resolve_dos_name("..\\" + parts_of_length(127), deep); }),
      kBadFileName);
  EXPECT_EQ(resolve_dos_name("..\\X", deep).base, "/" + std::string(200, 'w'));
}

TEST(DosName, RelativeNameNeedsAKnownWorkingDirectory) {
  // An empty working directory means that it is not known; a name from the root never needs it, as
  // the next check shows.
  EXPECT_EQ(testing::error_raised_by([] { resolve_dos_name("ORBELIN.CFG", ""); }), kPathNotFound);
  EXPECT_EQ(resolve_dos_name("\\ORBELIN.CFG", "").base, "/");
}

TEST(DosName, AnotherDriveFromItsRootIsNoPath) {
  // Resolving only marks the path as lying on another drive, and the error is raised when it is
  // located. The relative D:X is refused already at resolving.
  const DosPath path = resolve_dos_name("D:\\BBS\\X.TXT", kWorkingDirectory);
  EXPECT_TRUE(path.other_drive);
  EXPECT_EQ(testing::error_raised_by([&] { locate_on_host(path, *open_host_files()); }),
            kPathNotFound);
}

TEST(DosName, MappedDrivesAndTheCurrentDrive) {
  DriveMap drives;
  // A trailing slash and a lower-case drive letter are both accepted; the expected bases below
  // carry no trailing slash.
  drives.map('C', "/dos/c/");
  drives.map('d', "/dos/c/games");  // inside C:'s folder: the deeper root is the current drive
  struct Case {
    std::string working_directory, name, base, parts;
  };
  // A mapped folder acts as its drive's root: surplus ".." stops there, so "..\..\..\X" from
  // /dos/c/orbelin gives /dos/c, where an unmapped root would refuse it. In /dos/c/games/doom the
  // current drive is D:, so C:X starts at the root of C: and \X at /dos/c/games. A working
  // directory outside the mapped folders still serves relative names, while \X goes to C:.
  const std::vector<Case> cases = {
      {"/dos/c/orbelin", "STATS.BBS", "/dos/c/orbelin", "STATS.BBS"},
      {"/dos/c/orbelin", "\\SPITFIRE\\CALLERS.LOG", "/dos/c", "SPITFIRE\\CALLERS.LOG"},
      {"/dos/c/orbelin", "..\\..\\..\\X", "/dos/c", "X"},
      {"/dos/c/orbelin", "C:\\..\\X", "/dos/c", "X"},
      {"/dos/c/orbelin", "D:X", "/dos/c/games", "X"},
      {"/dos/c/games/doom", "X", "/dos/c/games/doom", "X"},
      {"/dos/c/games/doom", "C:X", "/dos/c", "X"},
      {"/dos/c/games/doom", "\\X", "/dos/c/games", "X"},
      {"/home/jane", "X", "/home/jane", "X"},
      {"/home/jane", "\\X", "/dos/c", "X"},
  };
  for (const Case& c : cases) {
    DosPath path;
    ASSERT_EQ(testing::error_raised_by(
                  [&] { path = resolve_dos_name(c.name, c.working_directory, drives); }),
              0)
        << c.working_directory << " " << c.name;
    EXPECT_EQ(path.base, c.base) << c.working_directory << " " << c.name;
    EXPECT_EQ(parts_text(path), c.parts) << c.working_directory << " " << c.name;
  }
  // A drive that is not mapped behaves as without a map: a relative name fails at once, and one
  // from its root is only marked.
  EXPECT_EQ(testing::error_raised_by([&] { resolve_dos_name("E:X", "/dos/c", drives); }),
            kDeviceUnavailable);
  EXPECT_TRUE(resolve_dos_name("E:\\X", "/dos/c", drives).other_drive);
}

TEST(DosName, OnAMappedDriveTheLengthCountsTheCurrentDirectoryAsTheBbsSeesIt) {
  DriveMap drives;
  drives.map('C', "/dos/c");
  // "long-folder-name" is LONG-FOL.DER to the BBS: C:\LONG-FOL.DER\ is 16 characters.
  const std::string working_directory = "/dos/c/long-folder-name";
  // 16 and 113 make 129, the longest path accepted; one more character makes 130 and is refused.
  EXPECT_EQ(testing::error_raised_by(
                [&] { resolve_dos_name(parts_of_length(113), working_directory, drives); }),
            0);
  EXPECT_EQ(testing::error_raised_by(
                [&] { resolve_dos_name(parts_of_length(114), working_directory, drives); }),
            kBadFileName);
  // Climbing out of the folder drops it from the count.
  EXPECT_EQ(testing::error_raised_by([&] {
              resolve_dos_name("..\\" + parts_of_length(126), working_directory, drives);
            }),
            0);
}

TEST(DosName, HostNamesFitLikeDosNames) {
  EXPECT_EQ(fitted_part("spitfire-logs"), "SPITFIRE.-LO");
  EXPECT_EQ(fitted_part("callers.log"), "CALLERS.LOG");
  // Where a host name has no DOS form, here for a second dot, an empty base or a forbidden
  // character, the answer is an empty optional and not an error.
  EXPECT_EQ(fitted_part("my.long.name"), std::nullopt);
  EXPECT_EQ(fitted_part(".profile"), std::nullopt);
  EXPECT_EQ(fitted_part("a+b"), std::nullopt);
}

// Host entries to create (a trailing "/" makes a directory), a name, and the host path it lands
// on relative to the temp dir, or the error.
struct HostCase {
  const char* what;
  std::vector<std::string> entries;
  std::string name;
  std::string expected;
  // When this is not 0, expected is not compared, because no host path comes back.
  int error = 0;
};

TEST(DosNameOnHost, PartsMatchHostEntries) {
  // Matching starts from the resolved upper-case part, not from the name as typed, which is why
  // typing orbelin.sop picks ORBELIN.SOP when both exist. Several equally good matches count as
  // none. For the last part that yields a new file under the DOS name, but a folder on the way
  // must exist, so there the result is kPathNotFound.
  const std::vector<HostCase> cases = {
      {"case differs", {"orbelin.sop"}, "ORBelin.SOP", "orbelin.sop"},
      {"exact spelling wins", {"orbelin.sop", "ORBELIN.SOP"}, "orbelin.sop", "ORBELIN.SOP"},
      {"caseless beats fitted", {"spitfire.-lo", "spitfire-logs"}, "SPITFIRE.-LO", "spitfire.-lo"},
      {"several caseless: none", {"Orbelin.sop", "orbelin.SOP"}, "ORBELIN.SOP", "ORBELIN.SOP"},
      {"long host directory",
       {"spitfire-logs/CALLERS.LOG"},
       "SPITFIRE.-LO\\callers.log",
       "spitfire-logs/CALLERS.LOG"},
      {"long host directory named long",
       {"spitfire-logs/callers.log"},
       "spitfire-logs\\callers.log",
       "spitfire-logs/callers.log"},
      {"mixed-case directories", {"Bbs/Logs/"}, "BBS\\LOGS\\NEW.TXT", "Bbs/Logs/NEW.TXT"},
      // A file is found by its own spelling only, never by fitting a longer host name.
      {"long host file: a new name", {"callers-log"}, "CALLERS-.LOG", "CALLERS-.LOG"},
      {"archived copy: a new name", {"ORBELIN.SOP_2023"}, "ORBELIN.SOP", "ORBELIN.SOP"},
      {"longer extension: a new name", {"callers.logs"}, "CALLERS.LOG", "CALLERS.LOG"},
      {"host name that does not fit", {"callers-log.txt"}, "CALLERS-.LOG", "CALLERS-.LOG"},
      {"several fitted directories: none",
       {"spitfire-logs/", "spitfire-lost/"},
       "SPITFIRE.-LO\\CALLERS.LOG",
       "",
       kPathNotFound},
      {"several fitted files: a new name",
       {"callers-log1", "callers-log2"},
       "CALLERS-.LOG",
       "CALLERS-.LOG"},
      {"missing directory", {}, "LOGS\\CALLERS.LOG", "", kPathNotFound},
      {"file as directory", {"LOGS"}, "LOGS\\CALLERS.LOG", "", kPathNotFound},
      {"new file gets its fitted upper-case name", {}, "newsletter", "NEWSLETT.ER"},
      {"directory itself", {"logs/"}, "LOGS\\", "logs"},
  };
  for (const HostCase& c : cases) {
    // A new directory for each case keeps the entries of one from matching the names of the next.
    testing::TempDir dir;
    for (const std::string& entry : c.entries) {
      if (entry.back() == '/') {
        dir.make_directory(entry);
      } else {
        // An entry such as spitfire-logs/CALLERS.LOG comes without an entry for its folder, so
        // this call has to create the folder too.
        dir.write(entry, "x");
      }
    }
    std::string host_path;
    // Both stages run inside the lambda, so the error may come from resolving the name or from
    // locating it.
    const int error = testing::error_raised_by([&] {
      host_path = locate_on_host(resolve_dos_name(c.name, dir.path()), *open_host_files());
    });
    EXPECT_EQ(error, c.error) << c.what;
    if (c.error == 0) {
      EXPECT_EQ(host_path, dir / c.expected) << c.what;
    }
  }
}

// A folder tree that ignores case, as FAT and NTFS (and so Windows and many DOS trees) do: a
// path finds an entry whatever its case, and only the listing tells the entry's own spelling.
class CaseBlindHost final : public HostFiles {
 public:
  // `entries`: host paths below "/", each folder ending in '/'.
  explicit CaseBlindHost(std::vector<std::string> entries) : entries_(std::move(entries)) {}

  std::string working_directory() override { return "/"; }
  EntryKind entry_kind(const std::string& path) override {
    for (const std::string& entry : entries_) {
      const bool folder = entry.back() == '/';
      const std::string name = "/" + (folder ? entry.substr(0, entry.size() - 1) : entry);
      // The sizes must be compared first, because equal_ignoring_case_ uses the length of its
      // first argument to index both strings.
      if (name.size() == path.size() && equal_ignoring_case_(name, path)) {
        return folder ? EntryKind::kDirectory : EntryKind::kFile;
      }
    }
    return EntryKind::kMissing;
  }
  // Unlike entry_kind, this compares the folder's spelling exactly, so a caller has to pass the
  // path as it was listed. Only direct children are returned: for "/", "Spitfire/" gives Spitfire,
  // while "Spitfire/callers.log" still holds a slash and is left out.
  std::vector<std::string> list_directory(const std::string& path) override {
    std::vector<std::string> names;
    const std::string prefix = path == "/" ? "" : path.substr(1) + "/";
    for (const std::string& entry : entries_) {
      // An entry no longer than the prefix is skipped, which keeps a folder such as "Spitfire/"
      // out of its own listing and leaves rest with at least one character for back().
      if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
      std::string rest = entry.substr(prefix.size());
      if (rest.back() == '/') rest.pop_back();
      if (rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
  }
  // The tests use this host only to locate names, so the opening methods return null and nothing
  // may read or write through them.
  std::unique_ptr<InputFile> open_for_reading(const std::string&, Location) override {
    return nullptr;
  }
  std::unique_ptr<OutputFile> open_for_writing(const std::string&, Location) override {
    return nullptr;
  }
  std::unique_ptr<OutputFile> open_for_appending(const std::string&, Location) override {
    return nullptr;
  }
  void probe_for_writing(const std::string&, Location) override {}

 private:
  static bool equal_ignoring_case_(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      // The casts are needed because tolower is undefined for negative values, which a byte above
      // 0x7F becomes where char is signed.
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  }
  std::vector<std::string> entries_;
};

// On such a host the name spelled exactly opens an entry spelled otherwise: the entry's own
// spelling is the one the folder lists, in the path the program opens and in every message.
TEST(DosNameOnHost, ACaseBlindHostGivesTheListedSpelling) {
  // In the third case only the folder exists: it keeps its listed spelling and the new file takes
  // the upper-case DOS name. In the last, both spellings are listed and the exact one wins.
  const struct {
    std::vector<std::string> entries;
    const char* name;
    const char* expected;
  } cases[] = {
      {{"orbelin.sop"}, "ORBELIN.SOP", "/orbelin.sop"},
      {{"Spitfire/", "Spitfire/callers.log"}, "SPITFIRE\\CALLERS.LOG", "/Spitfire/callers.log"},
      {{"Spitfire/"}, "SPITFIRE\\CALLERS.LOG", "/Spitfire/CALLERS.LOG"},
      {{"ORBELIN.BBS", "orbelin.bbs"}, "ORBELIN.BBS", "/ORBELIN.BBS"},
  };
  for (const auto& c : cases) {
    CaseBlindHost host(c.entries);
    EXPECT_EQ(locate_on_host(resolve_dos_name(c.name, "/"), host), c.expected) << c.name;
  }
}

// Two folders that differ only in case stand for one DOS name part: the reason names both.
TEST(DosNameOnHost, FoldersDifferingOnlyInCaseAreNamedInTheReason) {
  testing::TempDir dir;
  // Neither folder may be spelled BULLETIN, since an exact match would settle the choice. The host
  // file system must also tell case apart for both to exist.
  dir.make_directory("Bulletin");
  dir.make_directory("bulletin");
  try {
    locate_on_host(resolve_dos_name("BULLETIN\\STATS.BBS", dir.path()), *open_host_files());
    // Reached only if the name resolves, which must count as a failure because the checks sit in
    // the handler.
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, kPathNotFound);
    EXPECT_NE(error.reason.find("'Bulletin'"), std::string::npos) << error.reason;
    EXPECT_NE(error.reason.find("'bulletin'"), std::string::npos) << error.reason;
    EXPECT_NE(error.reason.find("differ only in case"), std::string::npos) << error.reason;
  }
}

TEST(DosNameOnHost, NumbersFileReopensInAnyCase) {
  testing::TempDir dir;
  testing::HostFilesIn host(dir.path());
  Channels channels(host);
  channels.open_for_output("ORBELIN.SOP", 1);
  channels.write_line(1, " 12 ");
  channels.close_all();
  for (const char* name : {"ORBelin.SOP", "orbelin.sop", "C:ORBELIN.SOP"}) {
    channels.open_for_input(name, 1);
    EXPECT_EQ(channels.read_line(1), " 12 ") << name;
    channels.close_channel(1);
  }
  // Asks the system directly, without the name matching, so it proves that the file was created in
  // upper case whatever spelling opened it.
  EXPECT_EQ(::access((dir / "ORBELIN.SOP").c_str(), F_OK), 0);
}

TEST(DosNameOnHost, OutputEmptiesAnExistingFileUnderItsOwnName) {
  testing::TempDir dir;
  // Much longer than the five bytes written below, so old content left behind would show in the
  // comparison.
  dir.write("Report.bbs", std::string(1000, 'o'));
  testing::HostFilesIn host(dir.path());
  Channels channels(host);
  channels.open_for_output("REPORT.BBS", 1);
  channels.write_line(1, "abc");
  channels.close_all();
  EXPECT_EQ(dir.read("Report.bbs"), "abc\r\n");
  // A second file under the typed spelling would mean that the existing one had not been matched.
  EXPECT_FALSE(dir.exists("REPORT.BBS"));
}

}  // namespace
}  // namespace orbelin
