/*
 * Checks the parsing of the command line by calling it directly, without starting the program.
 * Most tests are tables: each row gives the arguments and the expected result, and a loop parses
 * the row and compares the action, the settings or the error text. Directories and file names are
 * compared as text only, so they need not exist. The remaining checks cover the drive list taken
 * from the environment and the help and version texts.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orbelin {
namespace {

using namespace std::chrono_literals;

// Taking a vector lets a test write its arguments as a braced list. The views in it point at
// string literals, which outlive every call.
CommandLine parsed(const std::vector<std::string_view>& arguments) {
  return parse_command_line(arguments);
}

// A drive mapping is split at its first ":=" and its letter is turned into a capital, so "D:=d:=x"
// maps D to "d:=x". In "--drive=c:=/srv/dos/c" the first "=" ends the option name and the one
// after "c:" belongs to the value.
TEST(CommandLine, DrivesAndWebPage) {
  const CommandLine line =
      parsed({"--drive=c:=/srv/dos/c", "--html", "/var/www/stats.html", "--drive", "D:=d:=x"});
  ASSERT_EQ(line.action, CommandAction::kRun) << line.usage_error;
  EXPECT_EQ(line.settings.drives, (std::vector<DriveMapping>{{'C', "/srv/dos/c"}, {'D', "d:=x"}}));
  EXPECT_EQ(line.settings.html_file, "/var/www/stats.html");

  std::string error;
  // Entries are separated by semicolons and empty ones are skipped, so the leading, doubled and
  // trailing semicolons add nothing. Blanks inside a directory name are kept.
  EXPECT_EQ(drive_mappings_from_environment(";C:=/a b;;z:=rel;", error),
            (std::vector<DriveMapping>{{'C', "/a b"}, {'Z', "rel"}}));
  // One bad entry refuses the whole list, even though "C:=/a" before it is good. The message names
  // the variable and quotes just the entry at fault.
  EXPECT_EQ(drive_mappings_from_environment("C:=/a;D=/b", error), std::nullopt);
  EXPECT_EQ(error,
            "orbelin: ORBELIN_DRIVES: invalid drive mapping 'D=/b': give a drive letter "
            "and a directory, as C:=DIR");
}

TEST(CommandLine, OptionsInTheirLongShortGroupedAndAbbreviatedForms) {
  struct Case {
    std::vector<std::string_view> arguments;
    CommandAction action;
    RunMode mode;
    std::vector<std::string> directories;
    // 0 stands for automatic, and is also the value when no thread option is given.
    unsigned threads;
  };
  const auto run = CommandAction::kRun;
  // JSON wins over a dry run in either order. A value may be attached, follow "=" or be the next
  // argument, and is taken as it stands: "--directory=--json" names a directory called "--json".
  // In a group the last letter may take a value, so "-nC bbs" is a dry run in "bbs".
  const Case cases[] = {
      {{}, run, RunMode::kWriteFiles, {}, 0},
      {{"--dry-run"}, run, RunMode::kDryRun, {}, 0},
      {{"-n"}, run, RunMode::kDryRun, {}, 0},
      {{"--json"}, run, RunMode::kJson, {}, 0},
      {{"--json", "--dry-run"}, run, RunMode::kJson, {}, 0},
      {{"--dry-run", "--json"}, run, RunMode::kJson, {}, 0},
      {{"--js"}, run, RunMode::kJson, {}, 0},
      {{"-C", "/srv/bbs"}, run, RunMode::kWriteFiles, {"/srv/bbs"}, 0},
      {{"-C/srv/bbs"}, run, RunMode::kWriteFiles, {"/srv/bbs"}, 0},
      {{"--directory=/srv/bbs"}, run, RunMode::kWriteFiles, {"/srv/bbs"}, 0},
      {{"--directory", "/srv/bbs"}, run, RunMode::kWriteFiles, {"/srv/bbs"}, 0},
      {{"--dir=a", "-C", "b"}, run, RunMode::kWriteFiles, {"a", "b"}, 0},
      {{"--directory=--json"}, run, RunMode::kWriteFiles, {"--json"}, 0},
      {{"-nC", "bbs"}, run, RunMode::kDryRun, {"bbs"}, 0},
      {{"--threads=1"}, run, RunMode::kWriteFiles, {}, 1},
      {{"-T", "8"}, run, RunMode::kWriteFiles, {}, 8},
      {{"-T0"}, run, RunMode::kWriteFiles, {}, 0},
      {{"--threads", "4294967295"}, run, RunMode::kWriteFiles, {}, 4294967295u},
      // Counts beyond an unsigned are the largest one, which the scan takes as 256.
      {{"-T", "4294967296"}, run, RunMode::kWriteFiles, {}, 4294967295u},
      {{"-T", "99999999999999999999999"}, run, RunMode::kWriteFiles, {}, 4294967295u},
      {{"--help"}, CommandAction::kShowHelp, RunMode::kWriteFiles, {}, 0},
      {{"-h"}, CommandAction::kShowHelp, RunMode::kWriteFiles, {}, 0},
      {{"--he"}, CommandAction::kShowHelp, RunMode::kWriteFiles, {}, 0},
      {{"--version"}, CommandAction::kShowVersion, RunMode::kWriteFiles, {}, 0},
      {{"-V"}, CommandAction::kShowVersion, RunMode::kWriteFiles, {}, 0},
      // Read in order: what follows --help is never looked at.
      {{"--help", "--bogus"}, CommandAction::kShowHelp, RunMode::kWriteFiles, {}, 0},
      {{"-Vh"}, CommandAction::kShowVersion, RunMode::kWriteFiles, {}, 0},
  };
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    std::string shown;
    for (const std::string_view argument : c.arguments) shown += " " + std::string(argument);
    SCOPED_TRACE(shown);
    EXPECT_EQ(line.action, c.action) << line.usage_error;
    EXPECT_EQ(line.settings.mode, c.mode);
    // Repeated directories are kept as a list in the order given, not joined and not replaced by
    // the last: "--dir=a -C b" gives "a", then "b".
    EXPECT_EQ(line.settings.directories, c.directories);
    EXPECT_EQ(line.settings.scan_threads, c.threads);
  }
}

// Without the option the wait is 30 seconds. Unlike the directories, a repeated wait replaces the
// one before, so 5 followed by 7 gives 7.
TEST(CommandLine, WaitSetsHowLongTheRunWaitsForAnotherOfItsDirectory) {
  const struct {
    std::vector<std::string_view> arguments;
    std::chrono::seconds wait;
  } cases[] = {
      {{}, 30s},
      {{"--wait=0"}, 0s},
      {{"--wait", "1"}, 1s},
      {{"--wa=600", "-n"}, 600s},
      {{"--wait=5", "--wait=7"}, 7s},
      {{"--wait=4294967295"}, 4294967295s},
      {{"--wait=99999999999"}, 4294967295s},  // too large: the longest wait there is
  };
  for (const auto& c : cases) {
    const CommandLine line = parsed(c.arguments);
    EXPECT_EQ(line.action, CommandAction::kRun) << line.usage_error;
    EXPECT_EQ(line.settings.lock_wait, c.wait) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLine, AnythingElseIsAOneLineUsageError) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Without the closing hint, which is added when comparing. Empty marks arguments that must be
    // accepted.
    std::string error;
  };
  const std::string hint = "; try 'orbelin --help'";
  // The message names the smallest part at fault: "-nx" complains of '-x', as the n is valid. A
  // lone "-" counts as an argument, not an option, and so does "--help" once "--" has ended the
  // options. In "--=x" the name before the "=" is empty, which leaves '--' to be reported.
  const Case cases[] = {
      {{"--bogus"}, "orbelin: unknown option '--bogus'"},
      {{"-x"}, "orbelin: unknown option '-x'"},
      {{"-nx"}, "orbelin: unknown option '-x'"},
      {{"--"}, ""},
      {{"--", "--help"}, "orbelin: unexpected argument '--help': the program takes options only"},
      {{"/?"}, "orbelin: unexpected argument '/?': the program takes options only"},
      {{"-"}, "orbelin: unexpected argument '-': the program takes options only"},
      {{"--dry-run", "ORBELIN.CFG"},
       "orbelin: unexpected argument 'ORBELIN.CFG': the program takes options only"},
      {{"-C"}, "orbelin: option '-C' needs a value"},
      {{"--directory"}, "orbelin: option '--directory' needs a value"},
      {{"--dry-run=yes"}, "orbelin: option '--dry-run' takes no value"},
      {{"--d"}, "orbelin: option '--d' is ambiguous; possibilities: --directory --drive --dry-run"},
      {{"--drive=C/srv"},
       "orbelin: invalid drive mapping 'C/srv': give a drive letter and a directory, as C:=DIR"},
      {{"--drive", "C:="},
       "orbelin: invalid drive mapping 'C:=': give a drive letter and a directory, as C:=DIR"},
      {{"--html="}, "orbelin: option '--html' needs a file name"},
      {{"--=x"}, "orbelin: unknown option '--'"},
      {{"--threads="}, "orbelin: invalid thread count '': give a whole number, 0 for automatic"},
      {{"-T", "-1"}, "orbelin: invalid thread count '-1': give a whole number, 0 for automatic"},
      {{"-T+2"}, "orbelin: invalid thread count '+2': give a whole number, 0 for automatic"},
      {{"-T", "1.5"}, "orbelin: invalid thread count '1.5': give a whole number, 0 for automatic"},
      {{"--wait"}, "orbelin: option '--wait' needs a value"},
      {{"--wait=-1"}, "orbelin: invalid wait '-1': give a whole number of seconds, 0 for no wait"},
      {{"--wait", "1.5"},
       "orbelin: invalid wait '1.5': give a whole number of seconds, 0 for no wait"},
      {{"--wait=30s"},
       "orbelin: invalid wait '30s': give a whole number of seconds, 0 for no wait"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(line.action, CommandAction::kRun) << "'--' alone ends the options";
      // There is no error text to compare in this row, and the checks below would demand a usage
      // error.
      continue;
    }
    EXPECT_EQ(line.action, CommandAction::kUsageError) << c.error;
    EXPECT_EQ(line.usage_error, c.error + hint);
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheLicence) {
  const std::string help = help_text();
  EXPECT_EQ(help.rfind("Usage: orbelin [OPTION]...\n", 0), 0u);
  for (const char* option : {"-C, --directory=DIR", "-n, --dry-run", "--json", "-T, --threads=N",
                             "--wait=SECONDS", "-h, --help", "-V, --version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Walks the help line by line: start is the first character of a line and end its newline, so
  // end - start is the length without the newline. Exactly 80 characters still pass.
  std::size_t start = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start)) {
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
  // ORBELIN_VERSION must be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(version_text().rfind("orbelin (OrbelinTally) " ORBELIN_VERSION "\n", 0), 0u);
  EXPECT_NE(version_text().find("License MIT"), std::string::npos);
}

}  // namespace
}  // namespace orbelin
