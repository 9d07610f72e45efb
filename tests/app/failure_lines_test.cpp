// What a stop says: the line on standard error names the step, the file and why, with names
// quoted so that invisible bytes show; with --json, standard output holds the error document
// alone, read back by Python's JSON parser, and the line on standard error stays as it is.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/earlier_run.h"
#include "platform/run_error.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

// One stop to provoke: the tree to lay out (`config` and `log`) and what the program must then say
// and return. The rows are aggregates filled by position, so a new field belongs at the end with a
// default, or each row in `kStops` has to change.
struct StopCase {
  const char* name;
  BbsConfig config;
  // The bytes of the callers log as they are written, line ends included; several stops depend on
  // exactly which line ends are there.
  std::string log;
  // The error number, which is expected both as the exit status and as `number` in the error
  // document.
  int status;
  // The text the report on standard output opens with. It is also the reason on standard error
  // when the document gives no reason of its own.
  const char* message;
  // The line on standard error without its line end; "{bbs}" stands for the tree's path.
  std::string errors;
  bool dry_run_meets_it;  // --json meets the stop too
  // The lines of ORBELIN.CFG the error document names as those the failure comes from.
  std::vector<int> config_lines = {};
  // ORBELIN.CFG's bytes, when not config.text().
  std::optional<std::string> config_text = std::nullopt;
  // The warnings given before the stop, on standard error before its line and in the document.
  std::vector<std::string> warnings = {};
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages; without
// it a parameter of this type is shown as raw bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// Sets the three configuration values that end up in centred lines. The defaults are short, so a
// case can overrun one limit alone: 57 characters of BBS name against 56 allowed, or 40 + 25 = 65
// of sysop names against 64.
BbsConfig with_names(std::string bbs, std::string first = "Alpha", std::string last = "Omega") {
  BbsConfig config;
  config.bbs_name = std::move(bbs);
  config.sysop_first_name = std::move(first);
  config.sysop_last_name = std::move(last);
  return config;
}

// The log's DOS name followed by its host path, each in its own quotes. The mark in braces stays
// here because the temporary directory's path is known only once the test runs; `with_bbs` puts it
// in.
const std::string kLogPath = "'BBS\\CALLERS.LOG' ('{bbs}/BBS/CALLERS.LOG')";
const std::string kReading = "orbelin: reading the callers log: ";
// The form of the start line as the message shows it, with letters in place of digits. EmptyLog
// spells the same text out, so a change of wording has to be made in both places.
const std::string kStartLineForm = "(\">>> This callers log was started at hh:mm:ss mm-dd-yy.\")";
const std::string kTooLong = " is longer than 32,767 bytes, the longest the program reads";
// Follows `kTooLong` only when the overlong line comes from missing CRs. LongLineNamedByNumber has
// CR LF ends and so expects the length message without this hint.
const std::string kLfAlone =
    "; its lines end in LF alone, and without a CR to end them they run together: convert the "
    "file to CR LF line ends (sed -i 's/\\r*$/\\r/' on it, or unix2dos)";
const std::string kConfigPath =
    "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('{bbs}/ORBELIN.CFG'): ";
const std::string kNeedsSix = "it needs 6, each ending in CR LF";
const std::string kLogFolderLine = "; correct line 1 of ORBELIN.CFG (the callers log's folder)";

// Builds a log without a single CR, of at least `bytes` bytes. Whole 35-byte lines are added to a
// 55-byte start line, so the size overshoots a little: 20000 gives 20005 bytes and 40000 gives
// 40025, one on each side of the 32,767-byte limit.
std::string lf_only_log(std::size_t bytes) {
  std::string log = ">>> This callers log was started at 12:34:56 01-02-93.\n";
  while (log.size() < bytes) log += "CALLER #1 JOHN SMITH at 2400 baud.\n";
  return log;
}

// ABCDEFGH\ABCDEFGH\... fifteen times, without the last separator.
std::string fifteen_folders() {
  // The length is what counts: 15 names of 8 and 14 separators make 134 characters. With `C:\` (3)
  // and `\CALLERS.LOG` (12) that is the 149 the NameTooLongAsADosName case expects, above the 129
  // allowed.
  std::string name = "ABCDEFGH";
  for (int i = 1; i < 15; ++i) name += "\\ABCDEFGH";
  return name;
}

// The expected texts are built from the constants above while the program starts. Objects in one
// source file are initialised in the order they are written, so those strings must stay above this
// table.
const std::vector<StopCase> kStops = {
    {"FirstLineIsNotTheStartLine",
     {},
     "CALLER #5 10:15:20 02-03-93\r\nx\r\n",
     6,
     "Overflow",
     kReading + kLogPath + ": CALLERS.LOG's first line is not the log's start line " +
         kStartLineForm + ": it begins 'CALLER #5 10:15:20 02-03-93'",
     true},
    {"StartLineWithoutItsPeriod",
     {},
     ">>> This callers log was started at 12:34:56 01-02-93\r\nx\r\n",
     6,
     "Overflow",
     kReading + kLogPath + ": CALLERS.LOG's first line is not a complete start line " +
         kStartLineForm + ": it reads '>>> This callers log was started at 12:34:56 01-02-93'",
     true},
    {"StartLineWithAControlByteQuotesItEscaped",
     {},
     "\x01\x02 no start\r\nx\r\n",
     6,
     "Overflow",
     kReading + kLogPath + ": CALLERS.LOG's first line is not the log's start line " +
         kStartLineForm + ": it begins $'\\001\\002'' no start'",
     true},
    {"LongLineNamedByNumber",
     {},
     kStartLine + "CALLER #1\r\n" + std::string(40000, 'x') + "\r\nCALLER #2\r\n",
     5,
     "Illegal function call",
     kReading + kLogPath + ": line 3" + kTooLong,
     true},
    // Below 32 KiB an LF-only log is one line, and the log has no second: 62. Above it that one
    // line is too long: 5, with the hint.
    {"LfOnlyLogUnderTheTextLimit",
     {},
     lf_only_log(20000),
     62,
     "Input past end of file",
     kReading + kLogPath +
         ": CALLERS.LOG's lines end in LF alone, so the whole log reads as its start line, with "
         "no line after it to count: convert the file to CR LF line ends (sed -i 's/\\r*$/\\r/' "
         "on it, or unix2dos)",
     true},
    {"LfOnlyLogOverTheTextLimit",
     {},
     lf_only_log(40000),
     5,
     "Illegal function call",
     kReading + kLogPath + ": line 1" + kTooLong + kLfAlone,
     true},
    {"RefusedCharacter",
     with_log_directory("BB+S"),
     kLog,
     64,
     "Bad file name",
     kReading + "'BB+S\\CALLERS.LOG': the part 'BB+S' holds '+', which a DOS name may not hold" +
         kLogFolderLine,
     true,
     {1}},
    {"TwoPeriods",
     with_log_directory("my.bbs.files"),
     kLog,
     64,
     "Bad file name",
     kReading +
         "'my.bbs.files\\CALLERS.LOG': the part 'my.bbs.files' holds two periods: a DOS name is "
         "at most eight characters, a period and three" +
         kLogFolderLine,
     true,
     {1}},
    {"ClimbAboveTheRoot",
     with_log_directory("\\.."),
     kLog,
     64,
     "Bad file name",
     kReading + "'\\..\\CALLERS.LOG': '..' climbs above the root" + kLogFolderLine,
     true,
     {1}},
    {"PartLongerThanEightDotThree",
     with_bulletin_name("ABCDEFGHI"),
     kLog,
     64,
     "Bad file name",
     "orbelin: writing the bulletins: 'BULL\\ABCDEFGHI.BBS': the part 'ABCDEFGHI.BBS' becomes "
     "'ABCDEFGH.I.BBS' when fitted to 8.3 (a period before its ninth character), which holds two "
     "periods: a DOS name is at most eight characters, a period and three; correct line 3 of "
     "ORBELIN.CFG (the bulletins' base name)",
     true,
     {3}},
    {"NameTooLongAsADosName",
     with_log_directory(fifteen_folders()),
     kLog,
     64,
     "Bad file name",
     kReading + "'" + fifteen_folders() +
         "\\CALLERS.LOG': the name comes to 149 characters as a DOS name (C:\\ and its fitted "
         "parts); at most 129 are allowed" +
         kLogFolderLine,
     true,
     {1}},
    // A byte-order mark and a leading blank, left by an editor: visible in the quotes.
    {"ByteOrderMarkBeforeTheLogFolder",
     with_log_directory("\xef\xbb\xbf"
                        "BBS"),
     kLog,
     76,
     "Path not found",
     kReading + "$'\\357\\273\\277''BBS\\CALLERS.LOG' ('{bbs}/'$'\\357\\273\\277''BBS'): No such "
                "file or directory; line 1 of ORBELIN.CFG (the callers log's folder) begins with a "
                "byte-order mark (the bytes EF BB BF, which an editor saving UTF-8 put before the "
                "text): save ORBELIN.CFG without it, or remove it with sed -i "
                "'1s/^\\xEF\\xBB\\xBF//' ORBELIN.CFG",
     true,
     {1}},
    {"BlankBeforeTheLogFolder",
     with_log_directory(" BBS"),
     kLog,
     76,
     "Path not found",
     kReading + "' BBS\\CALLERS.LOG' ('{bbs}/ BBS'): No such file or directory" + kLogFolderLine,
     true,
     {1}},
    {"BbsNameTooLong",
     with_names(std::string(57, 'N')),
     kLog,
     5,
     "Illegal function call",
     "orbelin: writing the bulletins: the BBS name (line 4 of ORBELIN.CFG) is 57 characters "
     "long; at most 56 fit in a centred line",
     true,
     {4}},
    // The commonest mistakes in ORBELIN.CFG and the callers log, each with what to do.
    {"ConfigWithLfLineEnds",
     {},
     kLog,
     62,
     "Input past end of file",
     kConfigPath + "ORBELIN.CFG's lines end in LF alone, so it reads as 1 line; " + kNeedsSix +
         ": convert it (unix2dos ORBELIN.CFG, or sed -i 's/\\r*$/\\r/' ORBELIN.CFG)",
     true,
     {},
     "BBS\nBULL\nSTATS\nThe Board\nAlpha\nOmega\n"},
    {"ConfigOfFiveLines",
     {},
     kLog,
     62,
     "Input past end of file",
     kConfigPath + "ORBELIN.CFG has 5 lines; " + kNeedsSix +
         ": add line 6 of ORBELIN.CFG (the sysop's last name)",
     true,
     {},
     "BBS\r\nBULL\r\nSTATS\r\nThe Board\r\nAlpha\r\n"},
    {"EmptyConfig",
     {},
     kLog,
     62,
     "Input past end of file",
     kConfigPath +
         "ORBELIN.CFG is empty; it needs 6 lines, each ending in CR LF: the callers log's folder, "
         "the bulletin folder, the bulletins' base name, the BBS name, the sysop's first name and "
         "the sysop's last name",
     true,
     {},
     ""},
    {"ConfigCutShortByACtrlZ",
     {},
     kLog,
     62,
     "Input past end of file",
     kConfigPath + "ORBELIN.CFG ends at a Ctrl-Z byte (1Ah) after 2 lines; " + kNeedsSix +
         ": remove the Ctrl-Z",
     true,
     {},
     "BBS\r\nBULL\r\n\x1aSTATS\r\nThe Board\r\nAlpha\r\nOmega\r\n"},
    {"EmptyLog",
     {},
     "",
     62,
     "Input past end of file",
     kReading + kLogPath + ": CALLERS.LOG is empty; it needs its start line " +
         "(\">>> This callers log was started at hh:mm:ss mm-dd-yy.\") and at least one line after "
         "it: run again once the BBS has logged a call",
     true},
    {"LogOfItsStartLineAlone",
     {},
     kStartLine,
     62,
     "Input past end of file",
     kReading + kLogPath +
         ": CALLERS.LOG holds its start line alone; at least one line must follow it: run again "
         "once the BBS has logged a call",
     true},
    {"MissingBulletinFolder",
     with_bulletins_in("NOSUCH"),
     kLog,
     76,
     "Path not found",
     "orbelin: writing the bulletins: 'NOSUCH\\STATS.BBS' ('{bbs}/NOSUCH'): No such file or "
     "directory; correct line 2 of ORBELIN.CFG (the bulletin folder)",
     true,
     {2}},
    {"BulletinNameHoldingAForbiddenCharacter",
     with_bulletin_name("ST+TS"),
     kLog,
     64,
     "Bad file name",
     "orbelin: writing the bulletins: 'BULL\\ST+TS.BBS': the part 'ST+TS.BBS' holds '+', which a "
     "DOS name may not hold; correct line 3 of ORBELIN.CFG (the bulletins' base name)",
     true,
     {3}},
    // A warning given before the stop comes before its line, and into the document.
    {"WarnedOfFirst",
     [] {
       // A lambda called on the spot, because this case needs two faults in one configuration: a
       // missing log folder, which stops the run, and a name in UTF-8, which only earns a warning.
       BbsConfig config = with_log_directory("NOSUCH");
       // The last letter is the two bytes C3 A9, which the expected warning shows in octal as
       // `\303\251`.
       config.bbs_name = "Caf\xc3\xa9";
       return config;
     }(),
     kLog,
     76,
     "Path not found",
     kReading + "'NOSUCH\\CALLERS.LOG' ('{bbs}/NOSUCH'): No such file or directory" +
         kLogFolderLine,
     true,
     {1},
     std::nullopt,
     {"line 4 of ORBELIN.CFG (the BBS name) is written in UTF-8 ('Caf'$'\\303\\251'), but the "
      "bulletins are code page 437: there each letter beyond ASCII shows as two or more other "
      "characters, and the line is centred as that much longer; convert the file (iconv -f "
      "UTF-8 -t CP437 ORBELIN.CFG >ORBELIN.437 && mv ORBELIN.437 ORBELIN.CFG)"}},
    {"SysopNamesTooLong",
     with_names("The Board", std::string(40, 'F'), std::string(25, 'L')),
     kLog,
     5,
     "Illegal function call",
     "orbelin: writing the bulletins: the sysop's first and last names (lines 5 and 6) are "
     "together 65 characters long; at most 64 fit in a centred line",
     true,
     {5, 6}},
};

// Takes the text by value and returns the changed copy, so the shared case table keeps its marks
// for other runs. A text without a mark comes back as it was.
std::string with_bbs(std::string text, const std::string& bbs) {
  // The search starts from the front again after each replacement, which ends only because the
  // path put in does not itself contain the mark.
  for (std::size_t at = text.find("{bbs}"); at != std::string::npos; at = text.find("{bbs}")) {
    // 5 is the length of the mark `{bbs}`.
    text.replace(at, 5, bbs);
  }
  return text;
}

class Stop : public ::testing::TestWithParam<StopCase> {};

// Runs the program twice on one tree, plainly and with `--json`. The plain run fixes the exit
// status, the report and the exact bytes on standard error; the second must repeat status and
// errors, and its document must hold enough to build that same error text again.
TEST_P(Stop, SaysWhyOnStandardErrorAndAsJson) {
  const StopCase& c = GetParam();
  TempDir bbs;
  lay_out(bbs, c.config, c.log);
  // Has to come after `lay_out`, whose ORBELIN.CFG it replaces with raw bytes. An empty string
  // still counts as a value here, which is how EmptyConfig gets a file of no bytes.
  if (c.config_text) bbs.write("ORBELIN.CFG", *c.config_text);
  std::string errors;
  // The table holds warnings without prefix or line end, as the document gives them; standard
  // error adds both.
  for (const std::string& warning : c.warnings) errors += "orbelin: warning: " + warning + "\n";
  errors += with_bbs(c.errors, bbs.path()) + "\n";

  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_TRUE(is_report_of(run.output, c.message)) << run.output;
  // Compared whole, so an extra line, a missing line end or a warning after the stop line fails
  // too.
  EXPECT_EQ(run.errors, errors);
  if (!c.dry_run_meets_it) return;
  // Only the second half needs Python. The checks above have already run, so a failure among them
  // still counts even though the test then skips.
  if (python3_command().empty()) {
    GTEST_SKIP() << "python3 is not installed";
  }

  RunOptions json;
  json.arguments = {"--json"};
  const ProgramRun dry = run_program_in(bbs.path(), json);
  EXPECT_EQ(dry.exit_status, c.status);
  EXPECT_EQ(dry.errors, errors) << "the line on standard error stays as it is";
  // The document alone, read by a real parser; its parts, back in bytes (the DOS name in code
  // page 437, the host's texts in UTF-8), make the line on standard error again, and its
  // message and address are the plain run's report's.
  const CommandResult parsed = run_python3(
      "import json, sys\n"
      "document = json.loads(sys.argv[1].encode('ascii'))\n"
      "assert list(document) in (['error'], ['error', 'warnings']), document\n"
      "keys = ['number', 'message', 'address', 'activity', 'dos_name', 'host_path',\n"
      "        'reason']\n"
      "error = document['error']\n"
      "assert all(key in keys + ['config_lines'] for key in error), error\n"
      "for key in keys:\n"
      "    value = str(error.get(key, ''))\n"
      "    code = 'cp437' if key == 'dos_name' else 'utf-8'\n"
      "    sys.stdout.buffer.write(value.encode(code, 'surrogateescape') + b'\\n')\n"
      "lines = error.get('config_lines', [])\n"
      "assert all(type(line) is int for line in lines), lines\n"
      "print(' '.join(str(line) for line in lines))\n"
      "for warning in document.get('warnings', []):\n"
      "    print(warning)\n",
      {dry.output});
  // Fatal, because a script that failed leaves output that the fixed positions below cannot be
  // read from. Its asserts end it with a status other than 0.
  ASSERT_EQ(parsed.status, 0) << dry.output;
  // Splits the script's output at each LF. Empty lines are kept, since a key absent from the
  // document prints as one and the later parts must keep their places; text after the last LF
  // would be dropped.
  const std::vector<std::string> parts = [&] {
    std::vector<std::string> lines;
    std::string text = parsed.output;
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1)) {
      lines.push_back(text.substr(0, at));
    }
    return lines;
  }();
  // Seven keys in the script's order, then one line for the configuration lines, then one per
  // warning. Fatal because the parts are indexed below; a value that held an LF would also show up
  // here as a wrong count.
  ASSERT_EQ(parts.size(), 8u + c.warnings.size()) << dry.output;
  std::string lines;
  // Joins the numbers as the script prints them: {5, 6} becomes "5 6", and no lines give an empty
  // string, which matches the script's blank line.
  for (const int line : c.config_lines) lines += (lines.empty() ? "" : " ") + std::to_string(line);
  EXPECT_EQ(parts[7], lines) << "the lines of ORBELIN.CFG";
  // Everything from the ninth part on is a warning, compared in order and without the prefix.
  EXPECT_EQ(std::vector<std::string>(parts.begin() + 8, parts.end()), c.warnings);
  EXPECT_EQ(parts[0], std::to_string(c.status));
  EXPECT_EQ(parts[1], c.message);
  // The report ends in an address of four digits, a colon and four digits, then CR LF. Stepping
  // back 11 characters and taking 9 gives the address without its line end.
  EXPECT_EQ(parts[2], run.output.substr(run.output.size() - 11, 9)) << "the report's address";
  // From here the line on standard error is put together again from the document's parts alone, so
  // a reader of the JSON is shown to lose nothing that the line says.
  std::string line = "orbelin: " + parts[3];
  // The DOS name is quoted again here because the document carries the plain bytes and the quoting
  // belongs to the line. An empty part means the name is not known, and empty quotes must not
  // appear for it.
  std::string file = parts[4].empty() ? "" : quoted_name(parts[4]);
  // A host path stands in brackets after a DOS name but alone when there is none. RefusedCharacter
  // has a DOS name without a path, and BbsNameTooLong has neither, so its line goes straight from
  // the step to the reason.
  if (!parts[5].empty())
    file += file.empty() ? quoted_name(parts[5]) : " (" + quoted_name(parts[5]) + ")";
  if (!file.empty()) line += ": " + file;
  // Without a reason of its own the line falls back on the error's message.
  line += ": " + (parts[6].empty() ? parts[1] : parts[6]);
  std::string warned;
  for (const std::string& warning : c.warnings) warned += "orbelin: warning: " + warning + "\n";
  // Compared with the expected text and not with the second run's output, so the table stays the
  // one source for the plain line, the JSON run's line and the document.
  EXPECT_EQ(warned + line + "\n", errors) << dry.output;
}

// The case's name becomes the test's name, so GoogleTest requires it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, Stop, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// A failing write of what a dry run prints says why, in the host's words.
TEST(StandardOutput, AFailingWriteSaysWhy) {
  TempDir bbs;
  lay_out(bbs);
  // These three options each print to standard output, and a run that cannot deliver what it was
  // asked to print must not end with status 0.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--dry-run"}, std::vector<std::string>{"--json"},
        std::vector<std::string>{"--help"}}) {
    // `/dev/full` refuses every write with "No space left on device", so no disk has to be filled.
    // Standard error goes to a file in the tree to be read back, and the paths are quoted because
    // the shell splits the command.
    const std::string command = "cd " + shell_quoted(bbs.path()) + " && " + program_command() +
                                " " + arguments[0] + " >/dev/full 2>" +
                                shell_quoted(bbs / "errors");
    const int status = std::system(command.c_str());
    // `std::system` returns a wait status, not the exit status, so a program ended by a signal has
    // to be told apart before the status is read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << arguments[0];
    EXPECT_EQ(bbs.read("errors"),
              "orbelin: writing to standard output failed: No space left on device\n")
        << arguments[0];
  }
}

}  // namespace
}  // namespace orbelin::testing
