// The command line end to end: the built program run with options as a sysop types them, each
// case checked for its exit status, both streams, and whether any file changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/crlf_lines.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "support/worked_example.h"

namespace orbelin::testing {
namespace {

// The worked example's tree below `root`, with the outputs of an earlier run in place.
void lay_out_example(const TempDir& dir, const std::string& root, bool with_log = true) {
  BbsTree tree;
  // An unset log leaves CALLERS.LOG out of the tree while ORBELIN.CFG still names its folder, so a
  // run gets past the configuration and stops with 53.
  if (!with_log) tree.log.reset();
  lay_out_bbs(dir, tree, root);
  // These texts match nothing a run writes, so an output that a real run failed to replace, or
  // that a dry run replaced, shows in the comparison.
  dir.write(root + "/ORBELIN.BBS", "earlier report\r\n");
  dir.write(root + "/ORBELIN.SOP", "earlier numbers\r\n");
}

// What the run's directory holds beforehand. With kEmpty the directory exists but has no
// ORBELIN.CFG, which separates that stop from a missing log.
enum class Tree { kEmpty, kBbs, kBbsWithoutLog };
// The kinds of standard output a case may expect. Only kNothing and kReport are compared whole;
// the others are recognised by their opening or by the error they report.
enum class Output {
  kNothing,
  kHelp,
  kVersion,
  kReport,
  kJson,
  kFileNotFoundReport,
  kFileNotFoundJson
};

// One command line and its whole expected effect. The temporary directory differs from run to run,
// so paths are written with a placeholder and filled in once the tree exists.
struct Case {
  std::vector<std::string> arguments;  // "{bbs}" stands for the BBS tree's path
  Tree tree;
  int status;
  Output output;
  std::string errors;  // "{bbs}" as above
};

// Replaces each "{bbs}", so with /t/bbs the argument "{bbs}/nowhere" becomes "/t/bbs/nowhere". The
// search starts again from the front after each replacement, so `bbs` must not itself contain the
// placeholder or the loop would not end.
std::string with_bbs(std::string text, const std::string& bbs) {
  for (std::size_t at = text.find("{bbs}"); at != std::string::npos; at = text.find("{bbs}")) {
    text.replace(at, 5, bbs);
  }
  return text;
}

// Here rfind(text, 0) can match at position 0 alone, so a result of 0 means that the output starts
// with the text.
void expect_output(Output kind, const std::string& output) {
  switch (kind) {
    case Output::kNothing:
      EXPECT_EQ(output, "");
      break;
    case Output::kHelp:
      EXPECT_EQ(output.rfind("Usage: orbelin [OPTION]...\n", 0), 0u) << output;
      break;
    case Output::kVersion:
      EXPECT_EQ(output.rfind("orbelin (OrbelinTally) " ORBELIN_VERSION "\n", 0), 0u) << output;
      break;
    case Output::kReport:
      // A dry run prints the very bytes that a real run puts in ORBELIN.BBS, so the same expected
      // file serves both.
      EXPECT_EQ(output, worked_example("expected/ORBELIN.BBS"));
      break;
    case Output::kJson:
      EXPECT_EQ(output.rfind("{\n", 0), 0u) << output;
      break;
    case Output::kFileNotFoundReport:
      EXPECT_TRUE(is_report_of(output, "File not found")) << output;
      break;
    case Output::kFileNotFoundJson:  // read whole by a JSON parser in json_error_test.cpp
      // The number in the document is the exit status of the same case, 53.
      EXPECT_EQ(output.rfind("{\n  \"error\": {\n    \"number\": 53,\n", 0), 0u) << output;
      break;
  }
}

TEST(CommandLineProgram, OptionsAndErrorsTouchNoFile) {
  // Ends the messages about wrongly typed options. The message for a directory that cannot be
  // entered goes without it, though that case also exits with 2.
  const std::string hint = "; try 'orbelin --help'\n";
  // Gives the log's name both as the configuration spells it, with a backslash, and as the path
  // looked up on disk. The report and the JSON form of the stop share this text on standard error.
  const std::string missing_log =
      "orbelin: reading the callers log: 'BBS\\CALLERS.LOG' ('{bbs}/BBS/CALLERS.LOG'): No such "
      "file or directory; correct line 1 of ORBELIN.CFG (the callers log's folder)\n";
  // Three statuses occur: 0 for a run that did what was asked, 2 for a command line that cannot be
  // used, and 53 for a file not found.
  const std::vector<Case> cases = {
      {{"--help"}, Tree::kEmpty, 0, Output::kHelp, ""},
      {{"-h"}, Tree::kBbs, 0, Output::kHelp, ""},
      {{"--version"}, Tree::kEmpty, 0, Output::kVersion, ""},
      {{"-V"}, Tree::kBbs, 0, Output::kVersion, ""},
      {{"--bogus"}, Tree::kBbs, 2, Output::kNothing, "orbelin: unknown option '--bogus'" + hint},
      {{"/?"},
       Tree::kBbs,
       2,
       Output::kNothing,
       "orbelin: unexpected argument '/?': the program takes options only" + hint},
      {{"-C"}, Tree::kBbs, 2, Output::kNothing, "orbelin: option '-C' needs a value" + hint},
      {{"--threads=many"},
       Tree::kBbs,
       2,
       Output::kNothing,
       "orbelin: invalid thread count 'many': give a whole number, 0 for automatic" + hint},
      {{"--dry-run", "extra"},
       Tree::kBbs,
       2,
       Output::kNothing,
       "orbelin: unexpected argument 'extra': the program takes options only" + hint},
      {{"-C", "{bbs}/nowhere"},
       Tree::kBbs,
       2,
       Output::kNothing,
       "orbelin: cannot change to directory '{bbs}/nowhere': No such file or directory\n"},
      {{"--dry-run"}, Tree::kBbs, 0, Output::kReport, ""},
      {{"-n", "-T", "1"}, Tree::kBbs, 0, Output::kReport, ""},
      {{"--json"}, Tree::kBbs, 0, Output::kJson, ""},
      {{"--dry-run"}, Tree::kBbsWithoutLog, 53, Output::kFileNotFoundReport, missing_log},
      {{"--json"}, Tree::kBbsWithoutLog, 53, Output::kFileNotFoundJson, missing_log},
      {{"--dry-run"},
       Tree::kEmpty,
       53,
       Output::kFileNotFoundReport,
       "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('{bbs}/ORBELIN.CFG'): No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.tree != Tree::kEmpty) lay_out_example(dir, "bbs", c.tree == Tree::kBbs);
    // In the kEmpty case nothing has made this directory yet, and the program is started in it.
    dir.make_directory("bbs");
    const std::string bbs = dir / "bbs";
    RunOptions options;
    for (const std::string& argument : c.arguments) {
      options.arguments.push_back(with_bbs(argument, bbs));
    }
    // The trace shows the arguments with their placeholders, so a failing case reads as it does in
    // the table.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE(shown);

    // Taken after the tree is laid out and from the directory above bbs, so a file left beside the
    // BBS tree would be noticed as well.
    const auto before = snapshot(dir.path());
    const ProgramRun run = run_program_in(bbs, options);
    EXPECT_EQ(run.exit_status, c.status);
    expect_output(c.output, run.output);
    EXPECT_EQ(run.errors, with_bbs(c.errors, bbs));
    EXPECT_EQ(snapshot(dir.path()), before) << "no file is touched";
  }
}

// Covers an absolute path, two options where the second is resolved inside the first, and a path
// relative to the starting directory.
TEST(CommandLineProgram, DirectoryOptionRunsAsIfStartedThere) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-C", "{root}/site/bbs"},
        std::vector<std::string>{"--directory={root}/site", "-C", "bbs"},
        std::vector<std::string>{"--directory", "site/bbs"}}) {
    TempDir dir;
    lay_out_example(dir, "site/bbs");
    RunOptions options;
    for (const std::string& argument : arguments) {
      std::string word = argument;
      // Only the first "{root}" is replaced, its 6 characters giving way to the temporary
      // directory's path; no argument here holds more than one.
      if (word.find("{root}") != std::string::npos)
        word.replace(word.find("{root}"), 6, dir.path());
      options.arguments.push_back(word);
    }
    const ProgramRun run = run_program_in(dir.path(), options);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(dir.read("site/bbs/ORBELIN.BBS"), worked_example("expected/ORBELIN.BBS"));
    EXPECT_EQ(dir.read("site/bbs/ORBELIN.SOP"), worked_example("expected/ORBELIN.SOP"));
    // The run started in this directory, so a report here would mean that the outputs did not
    // follow the option.
    EXPECT_FALSE(dir.exists("ORBELIN.BBS"));
  }
}

// The JSON document read back by Python's own parser: its texts and counts must be those of
// ORBELIN.SOP as a real run over the same tree writes it.
TEST(CommandLineProgram, JsonHoldsWhatTheNumbersFileHolds) {
  if (python3_command().empty()) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempDir dir;
  lay_out_example(dir, "bbs");
  // Code page 437 letters and a control byte in the start stamp's texts.
  dir.write("bbs/BBS/CALLERS.LOG",
            ">>> This callers log was started at 14:05:3\x9a \"\\x\t03-21-9\xe1.\r\n" +
                worked_example("BBS/CALLERS.LOG").substr(57));
  RunOptions json;
  json.arguments = {"--json"};
  const ProgramRun dry = run_program_in(dir / "bbs", json);
  ASSERT_EQ(dry.exit_status, 0) << dry.errors;
  // The real run comes second and writes the ORBELIN.SOP and ORBELIN.BBS read below. If it failed,
  // the placeholder texts of the earlier run would be compared instead.
  ASSERT_EQ(run_program_in(dir / "bbs").exit_status, 0);

  // The keys in the order of ORBELIN.SOP's lines (speed_lines, which it lacks, aside); the values
  // in that order, texts in code page 437 again, one a line.
  const std::string script =
      "import json, sys\n"
      "document = json.loads(sys.argv[1].encode('ascii'))\n"
      "keys = ['callers', 'ansi_selections', 'new_users', 'password_failures', 'door_runs',\n"
      "        'private_messages', 'public_messages', 'deleted_messages', 'downloads',\n"
      "        'uploads', 'bbs_list_additions', 'sysop_comments', 'chat_requests', 'calls_300',\n"
      "        'calls_1200', 'calls_2400', 'calls_9600', 'unknown_speed_calls', 'dos_drops']\n"
      "counts = document['counts']\n"
      "assert len(counts) == 20 and counts['speed_lines']['label'] is None\n"
      "assert [key for key in counts if key != 'speed_lines'] == keys\n"
      "assert all(type(counts[key]['value']) is int for key in counts)\n"
      "lines = [document['start_time'], document['start_date']]\n"
      "lines += [' %d ' % counts[key]['value'] for key in keys]\n"
      "sys.stdout.buffer.write(''.join(line + '\\r\\n' for line in lines).encode('cp437'))\n"
      "labels = [counts[key]['label'] for key in keys]\n"
      "open(sys.argv[2], 'w').write(''.join(label + '\\r\\n' for label in labels))\n";
  // The script's first argument is the JSON itself, which must be pure ASCII to get through its
  // encode step; the second is the file that receives the labels. A failed Python assert gives a
  // status other than 0.
  const CommandResult numbers = run_python3(script, {dry.output, dir / "labels"});
  ASSERT_EQ(numbers.status, 0) << dry.output;
  // The script prints the two stamps and then 19 counts, each between spaces, so a count of 12
  // becomes " 12 ".
  EXPECT_EQ(numbers.output, dir.read("bbs/ORBELIN.SOP"));

  // Each label is the report's, line for line.
  const std::vector<std::string> report = crlf_lines(dir.read("bbs/ORBELIN.BBS"));
  const std::vector<std::string> labels = crlf_lines(dir.read("labels"));
  ASSERT_EQ(report.size(), 6 + labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(report[6 + i].rfind(labels[i], 0), 0u) << labels[i];
  }
}

// A log large enough to be cut into pieces, with the bytes that need the exact line rules here
// and there: every thread count writes the same files as the scan in one thread.
TEST(CommandLineProgram, EveryThreadCountWritesTheSameFiles) {
  TempDir dir;
  lay_out_example(dir, "bbs");
  const std::string example = worked_example("BBS/CALLERS.LOG");
  // The 2 takes in the line's own CR and LF. The start line is split off because it may stand only
  // once, at the top, while the rest is repeated.
  const std::string start_line = example.substr(0, example.find("\r\n") + 2);
  std::string log = start_line;
  const std::string body = example.substr(start_line.size()) +
                           "Downloaded A.ZIP\n\r\nUser\0 logged off\r\nRead\n\n public\r\r\n";
  while (log.size() < (12u << 20)) log += body;
  dir.write("bbs/BBS/CALLERS.LOG", log);

  // Stays empty until the first pass, which uses one thread and so sets the reference;
  // "--threads=1" must therefore remain first in the list.
  std::map<std::string, std::string> first;
  for (const char* threads : {"--threads=1", "-T2", "-T3", "--threads=8", "-T0"}) {
    RunOptions options;
    options.arguments = {threads};
    const ProgramRun run = run_program_in(dir / "bbs", options);
    // The tree is reused from pass to pass. A run that stopped early could leave the previous
    // pass's files, which would compare equal, so the status has to be checked first.
    ASSERT_EQ(run.exit_status, 0) << threads << ": " << run.errors;
    const std::map<std::string, std::string> files = {
        {"ORBELIN.BBS", dir.read("bbs/ORBELIN.BBS")},
        {"ORBELIN.SOP", dir.read("bbs/ORBELIN.SOP")},
        {"STATS.BBS", dir.read("bbs/BULLETIN/STATS.BBS")}};
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << threads;
  }
}

}  // namespace
}  // namespace orbelin::testing
