// What a run that goes through warns the sysop of: lines of the callers log that end in LF alone,
// and names in ORBELIN.CFG written in UTF-8. Each warning is a line on standard error and an
// entry of the JSON document's "warnings", read back by Python's JSON parser; the files, the
// counts and the exit status stay what they are without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/earlier_run.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

struct WarningCase {
  const char* name;
  BbsConfig config;
  std::string log;
  int callers;  // "Total Callers" as the line rules give it
  std::vector<std::string> warnings;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

BbsConfig with_names(std::string bbs, std::string first, std::string last) {
  BbsConfig config;
  config.bbs_name = std::move(bbs);
  config.sysop_first_name = std::move(first);
  config.sysop_last_name = std::move(last);
  return config;
}

std::string lone_line_feeds_warning(const std::string& count, const std::string& verb) {
  return count + " of the callers log ('BBS\\CALLERS.LOG') " + verb +
         " in LF alone, which ends no line in a DOS text file: each is read together with the "
         "line after it, and an event both hold counts once: convert the log to CR LF line ends "
         "(sed -i 's/\\r*$/\\r/' on it, or unix2dos)";
}

const std::string kConvertTheFile =
    "convert the file (iconv -f UTF-8 -t CP437 ORBELIN.CFG >ORBELIN.437 && mv ORBELIN.437 "
    "ORBELIN.CFG)";

std::string mixed_log(int lines, int every) {
  std::string log = kStartLine;
  for (int i = 0; i < lines; ++i) {
    log += "CALLER #" + std::to_string(i) +
           (i % every == 0 ? " at 2400 baud.\n" : " at 2400 baud.\r\n");
  }
  return log;
}

const std::vector<WarningCase> kWarnings = {
    {"NoneForACleanRun", {}, kLog, 2, {}},
    // 101 of 401 call lines converted to LF alone, the last among them: each of the others and
    // the line after it are one line to the rules, which count one call for the two.
    {"LinesEndingInLfAlone",
     {},
     mixed_log(401, 4),
     301,
     {lone_line_feeds_warning("101 lines", "end")}},
    {"OneLineEndingInLfAlone",
     {},
     kStartLine + "CALLER #1\nCALLER #2\r\nCALLER #3\r\n",
     2,
     {lone_line_feeds_warning("1 line", "ends")}},
    {"BbsNameInUtf8",
     with_names("Caf\xc3\xa9", "Alpha", "Omega"),
     kLog,
     2,
     {"line 4 of ORBELIN.CFG (the BBS name) is written in UTF-8 ('Caf'$'\\303\\251'), but the "
      "bulletins are code page 437: there each letter beyond ASCII shows as two or more other "
      "characters, and the line is centred as that much longer; " +
      kConvertTheFile}},
    {"SysopNamesInUtf8",
     with_names("The Board", "Jos\xc3\xa9",
                "N\xc3\xba\xc3\xb1"
                "ez"),
     kLog,
     2,
     {"lines 5 and 6 of ORBELIN.CFG (the sysop's first name and the sysop's last name) are "
      "written in UTF-8 ('Jos'$'\\303\\251' and 'N'$'\\303\\272\\303\\261''ez'), but the bulletins "
      "are code page 437: there each letter beyond ASCII shows as two or more other characters, "
      "and the line is centred as that much longer; " +
      kConvertTheFile}},
    // Code page 437's own letters (82h is e acute) are what the bulletins want: no warning.
    {"NamesInCodePage437", with_names("Caf\x82", "Jos\x82", "Omega"), kLog, 2, {}},
    // A folder named in UTF-8 is the host's own name: converting the file would lose it.
    {"FolderInUtf8Too",
     [] {
       BbsConfig config = with_names("Caf\xc3\xa9", "Alpha", "Omega");
       config.bulletin_directory = "BULL/\xc3\xa9t\xc3\xa9";
       return config;
     }(),
     kLog,
     2,
     {"line 4 of ORBELIN.CFG (the BBS name) is written in UTF-8 ('Caf'$'\\303\\251'), but the "
      "bulletins are code page 437: there each letter beyond ASCII shows as two or more other "
      "characters, and the line is centred as that much longer; write those lines in code page "
      "437 (iconv -f UTF-8 -t CP437 converts a text)"}},
    {"BothInTheirOrder",
     with_names("Caf\xc3\xa9", "Alpha", "Omega"),
     kStartLine + "CALLER #1\nCALLER #2\r\n",
     1,
     {"line 4 of ORBELIN.CFG (the BBS name) is written in UTF-8 ('Caf'$'\\303\\251'), but the "
      "bulletins are code page 437: there each letter beyond ASCII shows as two or more other "
      "characters, and the line is centred as that much longer; " +
          kConvertTheFile,
      lone_line_feeds_warning("1 line", "ends")}},
};

class Warning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warning, GoesToStandardErrorAndTheJsonDocumentAndChangesNothingElse) {
  const WarningCase& c = GetParam();
  TempDir bbs;
  lay_out(bbs, c.config, c.log);
  if (c.config.bulletin_directory != "BULL") bbs.make_directory(c.config.bulletin_directory);
  std::string errors;
  for (const std::string& warning : c.warnings) errors += "orbelin: warning: " + warning + "\n";

  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, errors);
  EXPECT_NE(bbs.read("ORBELIN.BBS").find("Total Callers  : " + std::to_string(c.callers) + " \r\n"),
            std::string::npos)
      << bbs.read("ORBELIN.BBS");
  // The names go into the bulletin as they stand.
  const std::string bulletin = bbs.read(c.config.bulletin_directory + "/STATS.BBS");
  EXPECT_NE(bulletin.find(c.config.bbs_name + " informational BULLETIN"), std::string::npos);

  if (python3_command().empty()) GTEST_SKIP() << "python3 is not installed";
  RunOptions json;
  json.arguments = {"--json"};
  const ProgramRun dry = run_program_in(bbs.path(), json);
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry.errors, errors) << "the same warnings on standard error";
  const CommandResult parsed = run_python3(
      "import json, sys\n"
      "document = json.loads(sys.argv[1].encode('ascii'))\n"
      "keys = ['start_time', 'start_date', 'counts']\n"
      "assert list(document) == keys + (['warnings'] if 'warnings' in document else []), document\n"
      "assert document.get('warnings', None) != [], 'an empty list is left out'\n"
      "print(document['counts']['callers']['value'])\n"
      "for warning in document.get('warnings', []):\n"
      "    print(warning)\n",
      {dry.output});
  ASSERT_EQ(parsed.status, 0) << dry.output;
  std::string expected = std::to_string(c.callers) + "\n";
  for (const std::string& warning : c.warnings) expected += warning + "\n";
  EXPECT_EQ(parsed.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, Warning, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

// A log read in pieces on several threads gives the warning a single thread gives.
TEST(Warning, CountsTheSameOnEveryThreadCount) {
  TempDir bbs;
  lay_out(bbs, BbsConfig{}, mixed_log(200000, 9));  // some 6 MiB, above the size it splits at
  std::string errors;
  for (const char* threads : {"--threads=1", "--threads=8"}) {
    RunOptions options;
    options.arguments = {threads};
    const ProgramRun run = run_program_in(bbs.path(), options);
    EXPECT_EQ(run.exit_status, 0) << threads;
    EXPECT_EQ(run.errors,
              "orbelin: warning: " + lone_line_feeds_warning("22223 lines", "end") + "\n")
        << threads;
  }
}

}  // namespace
}  // namespace orbelin::testing
