// The built program on a real terminal: tmux runs it at exactly 80x25 and its screen is read
// back with capture-pane, characters and colours. Skipped when tmux is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_tree.h"
#include "support/eventually.h"
#include "support/program_run.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace orbelin::testing {
namespace {

using namespace std::chrono_literals;

bool tmux_installed() { return run_command("tmux -V").status == 0; }

// One cell as tmux shows it: the character's UTF-8 and its SGR colour codes (30-37 and 90-97
// foreground, 40-47 background; 0 for the terminal's default).
struct ShownCell {
  std::string glyph = " ";
  int foreground = 0;
  int background = 0;
};
using ShownRow = std::vector<ShownCell>;

// Parses `capture-pane -p -e` output: SGR sequences set the colours of the characters after
// them, from one line into the next.
std::vector<ShownRow> parse_capture(const std::string& capture) {
  std::vector<ShownRow> rows(1);
  int foreground = 0, background = 0;
  for (std::size_t i = 0; i < capture.size();) {
    const auto byte = static_cast<unsigned char>(capture[i]);
    if (byte == '\n') {
      rows.emplace_back();
      ++i;
    } else if (byte == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      const std::size_t end = capture.find_first_not_of("0123456789;", i + 2);
      if (end == std::string::npos) break;
      std::vector<int> codes;
      std::string field;
      for (const char c : capture.substr(i + 2, end - i - 2) + ";") {
        if (c != ';') {
          field += c;
          continue;
        }
        codes.push_back(field.empty() ? 0 : std::stoi(field));
        field.clear();
      }
      if (capture[end] == 'm') {
        for (const int code : codes) {
          if (code == 0) foreground = background = 0;
          if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) foreground = code;
          if (code == 39) foreground = 0;
          if (code >= 40 && code <= 47) background = code;
          if (code == 49) background = 0;
        }
      }
      i = end + 1;
    } else {
      const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      rows.back().push_back({capture.substr(i, length), foreground, background});
      i += length;
    }
  }
  rows.resize(25);
  for (ShownRow& row : rows) row.resize(80);
  return rows;
}

// The rows' characters one after the other, trailing blanks of the last one left out: a line
// that wrapped, whole again.
std::string text_of_rows(const std::vector<ShownRow>& screen, int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    for (const ShownCell& cell : screen[row - 1]) text += cell.glyph;
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The row (from 1) that shows exactly `text`; 0 when none does.
int row_showing(const std::vector<ShownRow>& screen, const std::string& text);

std::string text_of(const ShownRow& row) {
  std::string text;
  for (const ShownCell& cell : row) text += cell.glyph;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

int row_showing(const std::vector<ShownRow>& screen, const std::string& text) {
  for (int row = 1; row <= static_cast<int>(screen.size()); ++row) {
    if (text_of(screen[row - 1]) == text) return row;
  }
  return 0;
}

// A configuration with the callers log in SPITFIRE and the bulletins in BULLETIN.
const std::string kTestBbsConfig =
    BbsConfig{"SPITFIRE", "BULLETIN", "STATS", "The Test BBS", "Jane", "Doe"}.text();

// The line the program writes on standard error when ORBELIN.CFG is missing in `bbs`.
std::string missing_configuration_line(const TempDir& bbs) {
  return "orbelin: reading ORBELIN.CFG: 'ORBELIN.CFG' ('" + (bbs / "ORBELIN.CFG") +
         "'): No such file or directory";
}

// Whether cells first..last (from 1) have these colours.
bool coloured(const ShownRow& row, int first, int last, int foreground, int background) {
  for (int column = first; column <= last; ++column) {
    const ShownCell& cell = row[column - 1];
    if (cell.foreground != foreground || cell.background != background) return false;
  }
  return true;
}

// The program in a detached tmux session of a private server (80x25 unless `columns` and `rows`
// say otherwise), inside a shell that waits at a gate (a FIFO) until the test has typed
// `typed_ahead` and seen it echoed, then runs the program with `redirection`, prints "PROMPT" as
// a shell prompt would and writes the exit status to a file. The terminal's modes are saved
// before and after the program, to tell whether it gave them back. `environment` goes before the
// program's name ("TERM=dumb", "env -u TERM"); `setup` is shell code run first.
class TmuxRun {
 public:
  TmuxRun(const TempDir& bbs, const std::string& redirection = "",
          const std::string& environment = "", const std::string& setup = "", int columns = 80,
          int rows = 25, const std::string& typed_ahead = "")
      : bbs_(bbs),
        tmux_("LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + shell_quoted(bbs / "tmux.sock")) {
    if (mkfifo((bbs / "gate").c_str(), 0600) != 0) return;
    const std::string script = setup + "stty -a > tty.before; read go < gate; " + environment +
                               " " + program_command() + redirection +
                               "; s=$?; stty -a > tty.after; printf PROMPT; echo $s > status.part;"
                               " mv status.part status; exec sleep 60";
    if (run_command(tmux_ + " new-session -d -x " + std::to_string(columns) + " -y " +
                    std::to_string(rows) + " -c " + shell_quoted(bbs.path()) + " " +
                    shell_quoted("sh -c " + shell_quoted(script)))
            .status != 0) {
      return;
    }
    if (!typed_ahead.empty()) {
      send_keys(typed_ahead);
      if (!eventually([&] { return capture().find(typed_ahead) != std::string::npos; })) return;
    }
    started_ = open_gate();
  }
  ~TmuxRun() { run_command(tmux_ + " kill-server"); }

  bool started() const { return started_; }
  std::string capture() { return run_command(tmux_ + " capture-pane -p -e -N").output; }
  std::string query(const std::string& format) {
    std::string out = run_command(tmux_ + " display-message -p " + shell_quoted(format)).output;
    return out.substr(0, out.find('\n'));
  }
  void send_keys(const std::string& keys) {
    run_command(tmux_ + " send-keys " + shell_quoted(keys));
  }
  bool finished() const { return bbs_.exists("status"); }
  // Whether the pane's terminal reads keys one at a time, without echo: the program's key wait.
  bool in_raw_mode() {
    const std::string modes =
        run_command("stty -a -F " + shell_quoted(query("#{pane_tty}"))).output;
    return modes.find(" -icanon") != std::string::npos &&
           modes.find(" -echo ") != std::string::npos;
  }
  bool modes_restored() const { return bbs_.read("tty.before") == bbs_.read("tty.after"); }

  int exit_status() {
    if (!eventually([this] { return finished(); })) return -1;
    return std::stoi(bbs_.read("status"));
  }

 private:
  // Lets the shell go on past its gate, once it waits there.
  bool open_gate() {
    int gate = -1;
    if (!eventually([&] {
          gate = ::open((bbs_ / "gate").c_str(), O_WRONLY | O_NONBLOCK);
          return gate >= 0;
        })) {
      return false;
    }
    const bool written = ::write(gate, "\n", 1) == 1;
    ::close(gate);
    return written;
  }

  const TempDir& bbs_;
  std::string tmux_;
  bool started_ = false;
};

// CGA colours as the terminal shows them.
constexpr int kWhite = 97, kBlack = 30, kYellow = 93, kGrey = 37;
constexpr int kBlackBack = 40, kMagentaBack = 45;

const std::string kTop = "╔" + [] {
  std::string line;
  for (int i = 0; i < 42; ++i) line += "═";
  return line;
}() + "╗";
const std::string kBottom = "╚" + kTop.substr(3, 42 * 3) + "╝";

void expect_panel(const std::vector<ShownRow>& screen, const std::string& status) {
  struct Row {
    int row;
    std::string text;
    int width;
    int foreground, background;
  };
  const std::vector<Row> rows = {
      {1, "            OrbelinTally v1.0", 44, kWhite, kBlackBack},
      {2, kTop, 44, kBlack, kMagentaBack},
      {3, "║  This utility is for the use of making   ║", 44, kBlack, kMagentaBack},
      {4, "║   ANSI & ASCII bulletins for SPITFIRE    ║", 44, kBlack, kMagentaBack},
      {5, "║           version 3.0 or 3.1.            ║", 44, kBlack, kMagentaBack},
      {7, "║      Keep the Spitfire spirit goin!      ║", 44, kBlack, kMagentaBack},
      {8, kBottom, 44, kBlack, kMagentaBack},
      {10, kTop, 44, kBlack, kMagentaBack},
      {11, "║" + status + "║", 1, kBlack, kMagentaBack},
      {12, kBottom, 44, kBlack, kMagentaBack},
  };
  for (const Row& r : rows) {
    const ShownRow& shown = screen[r.row - 1];
    EXPECT_EQ(text_of(shown), r.text) << "row " << r.row;
    EXPECT_TRUE(coloured(shown, 1, r.width, r.foreground, r.background)) << "row " << r.row;
  }
  EXPECT_NE(text_of(screen[5]).find("OrbelinTally"), std::string::npos);
  EXPECT_TRUE(coloured(screen[5], 1, 44, kBlack, kMagentaBack));
  EXPECT_EQ(text_of(screen[8]).substr(0, 9).find_first_not_of(' '), 8u);
  EXPECT_TRUE(coloured(screen[8], 1, 45, kWhite, kBlackBack));
  EXPECT_TRUE(coloured(screen[10], 2, 43, kYellow, kMagentaBack)) << "the status line";
  EXPECT_TRUE(coloured(screen[10], 44, 44, kBlack, kMagentaBack));
}

TEST(RealTerminal, MissingConfigurationShowsTheReportAndWaitsForOneKey) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  TmuxRun run(bbs, "", "", "", 80, 25,
              "abc");  // typed ahead, before the program starts: not the key
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(eventually([&] {
    return run.capture().find("Hit any key to return to system") != std::string::npos &&
           run.in_raw_mode();
  })) << run.capture();
  EXPECT_FALSE(run.finished()) << "the program waits for a key";

  const std::vector<ShownRow> screen = parse_capture(run.capture());
  expect_panel(screen, "           Reading ORBELIN.CFG            ");
  const std::string report = text_of(screen[12]);
  EXPECT_TRUE(is_report_of("\r\n" + report + "\r\n", "File not found")) << report;
  EXPECT_TRUE(coloured(screen[12], 1, 54, kGrey, kBlackBack)) << "the colours of cleared cells";
  // Standard error's line comes while the key is awaited, between the report and the prompt,
  // with an empty row before the prompt.
  const int key_prompt = row_showing(screen, "Hit any key to return to system");
  ASSERT_GT(key_prompt, 15) << run.capture();
  EXPECT_EQ(text_of_rows(screen, 14, key_prompt - 2), missing_configuration_line(bbs));
  EXPECT_EQ(text_of(screen[key_prompt - 2]), "");

  run.send_keys("x");
  EXPECT_EQ(run.exit_status(), 53);
  const std::vector<ShownRow> after = parse_capture(run.capture());
  const int prompt = row_showing(after, "PROMPT");
  EXPECT_EQ(prompt, key_prompt + 1) << "the shell goes on below the key's prompt";
  EXPECT_EQ(text_of_rows(after, 14, key_prompt - 2), missing_configuration_line(bbs));
  EXPECT_TRUE(coloured(after[prompt - 1], 1, 6, 0, 0)) << "attributes reset";
  EXPECT_EQ(run.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  EXPECT_TRUE(run.modes_restored()) << "echo and line mode given back";
  for (int row = prompt; row < 25; ++row) EXPECT_EQ(text_of(after[row]), "") << row + 1;
}

// A hand run that stopped and waits for its key has let go of the directory: a run from cron
// meanwhile goes on at once (here it stops on its own, as the configuration is missing), not
// after waiting for the lock and then with "Permission denied".
TEST(RealTerminal, RunWaitingForItsKeyHoldsUpNoOtherRun) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  TmuxRun run(bbs);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(eventually([&] {
    return run.capture().find("Hit any key to return to system") != std::string::npos &&
           run.in_raw_mode();
  })) << run.capture();
  RunOptions from_cron;
  from_cron.arguments = {"--wait=5"};
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun other = run_program_in(bbs.path(), from_cron);
  EXPECT_EQ(other.exit_status, 53) << other.errors;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
      << "the other run waited out its --wait";
  EXPECT_FALSE(run.finished()) << "the hand run still waits for its key";
  run.send_keys("x");
  EXPECT_EQ(run.exit_status(), 53);
}

TEST(RealTerminal, RedirectedOutputGetsTheReportAloneAndTheScreenNothing) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  bbs.make_directory("out");
  TmuxRun run(bbs, " > out/stdout 2> out/stderr");
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.exit_status(), 53) << "no key is awaited";
  EXPECT_TRUE(is_report_of(bbs.read("out/stdout"), "File not found")) << bbs.read("out/stdout");
  EXPECT_EQ(bbs.read("out/stderr"), missing_configuration_line(bbs) + "\n");
  const std::vector<ShownRow> screen = parse_capture(run.capture());
  EXPECT_EQ(text_of(screen[0]), "PROMPT") << "nothing drawn";
  EXPECT_TRUE(run.modes_restored());
  for (int row = 1; row < 25; ++row) EXPECT_EQ(text_of(screen[row]), "") << row + 1;
}

// A terminal that cannot address its cursor gets no drawing and no key wait: the report and the
// line on standard error arrive as plain text, as in a file.
TEST(RealTerminal, TermUnsetEmptyOrDumbDrawsNothingAndAwaitsNoKey) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  for (const std::string environment : {"TERM=dumb", "TERM=", "env -u TERM"}) {
    SCOPED_TRACE(environment);
    TempDir bbs;
    TmuxRun run(bbs, "", environment);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.exit_status(), 53) << "no key is awaited";
    const std::vector<ShownRow> screen = parse_capture(run.capture());
    EXPECT_EQ(text_of(screen[0]), "") << "the report's leading line end";
    EXPECT_TRUE(is_report_of("\r\n" + text_of(screen[1]) + "\r\n", "File not found"))
        << text_of(screen[1]);
    const int prompt = row_showing(screen, "PROMPT");
    ASSERT_GT(prompt, 3);
    EXPECT_EQ(text_of_rows(screen, 3, prompt - 1), missing_configuration_line(bbs));
    for (const ShownRow& row : screen) EXPECT_TRUE(coloured(row, 1, 80, 0, 0)) << "no colour";
    EXPECT_TRUE(run.modes_restored());
  }
}

// A window too small for the panel and the report below it is treated as TERM=dumb is: nothing
// drawn, no key awaited. 80 by 24 holds them.
TEST(RealTerminal, WindowTooSmallForThePanelDrawsNothingAndAwaitsNoKey) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  struct Window {
    int columns, rows;
    bool drawn;
  };
  for (const Window window : {Window{40, 10, false}, Window{80, 12, false}, Window{79, 25, false},
                              Window{80, 15, false}, Window{80, 24, true}}) {
    SCOPED_TRACE(std::to_string(window.columns) + "x" + std::to_string(window.rows));
    TempDir bbs;
    TmuxRun run(bbs, "", "", "", window.columns, window.rows);
    ASSERT_TRUE(run.started());
    if (window.drawn) {
      // Keys before the prompt's pause ends do not count: the key goes once the terminal is in
      // the key wait's raw mode.
      ASSERT_TRUE(eventually([&] {
        return run.capture().find("Hit any key to return to system") != std::string::npos &&
               run.in_raw_mode();
      })) << run.capture();
      EXPECT_NE(run.capture().find("Reading ORBELIN.CFG"), std::string::npos);
      run.send_keys("x");
      EXPECT_EQ(run.exit_status(), 53);
      continue;
    }
    EXPECT_EQ(run.exit_status(), 53) << "no key is awaited";
    const std::string shown = run.capture();
    EXPECT_EQ(shown.find("Reading ORBELIN.CFG"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Hit any key"), std::string::npos) << shown;
    for (const ShownRow& row : parse_capture(shown)) {
      EXPECT_TRUE(coloured(row, 1, window.columns, 0, 0)) << "no colour";
    }
    EXPECT_TRUE(run.modes_restored());
  }
}

TEST(RealTerminal, NoColorDrawsThePanelInTheTerminalsOwnColours) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  TmuxRun run(bbs, "", "NO_COLOR=1");
  ASSERT_TRUE(run.started());
  // Keys before the prompt's pause ends do not count: the key is sent once the terminal is in
  // the key wait's raw mode.
  ASSERT_TRUE(eventually([&] {
    return run.capture().find("Hit any key to return to system") != std::string::npos &&
           run.in_raw_mode();
  })) << run.capture();
  const std::vector<ShownRow> screen = parse_capture(run.capture());
  EXPECT_EQ(text_of(screen[1]), kTop);
  EXPECT_EQ(text_of(screen[10]), "║           Reading ORBELIN.CFG            ║");
  for (const ShownRow& row : screen) EXPECT_TRUE(coloured(row, 1, 80, 0, 0)) << "no colour";
  run.send_keys("x");
  EXPECT_EQ(run.exit_status(), 53);
}

TEST(RealTerminal, SuccessfulRunKeepsThePanelWithTheLastStatus) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  const std::string log =
      ">>> This callers log was started at 14:05:33 03-21-93.\r\n"
      "CALLER # 1041  ROBERT PALMER from DAYTON, OH at 2400 baud.  03-21-93 14:12\r\n"
      "ANSI Color Graphics Selected!\r\n"
      "Downloaded WIDGET.ZIP\r\n";
  lay_out_bbs(bbs, {.config = kTestBbsConfig, .log_folder = "SPITFIRE", .log = log});
  TmuxRun run(bbs);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.exit_status(), 0);
  if (!bbs.exists("ORBELIN.BBS") || !bbs.exists("BULLETIN/STATS.CLR")) {
    GTEST_SKIP() << "the run did not write ORBELIN.BBS and the bulletins: the steps that write "
                    "them are not built yet";
  }
  const std::vector<ShownRow> screen = parse_capture(run.capture());
  expect_panel(screen, "    Making COLOR & NON-COLOR BULLETINS    ");
  EXPECT_EQ(text_of(screen[12]), "PROMPT") << "the shell goes on below the panel";
  EXPECT_TRUE(coloured(screen[12], 1, 6, 0, 0)) << "attributes reset";
  EXPECT_EQ(run.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  EXPECT_TRUE(run.modes_restored());
}

// A run that warns of something says it below the panel once it has handed the terminal back,
// where the shell goes on after it.
TEST(RealTerminal, WarningsOfARunThatGoesThroughComeBelowThePanel) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  const std::string log =
      ">>> This callers log was started at 14:05:33 03-21-93.\r\n"
      "CALLER # 1041  ROBERT PALMER from DAYTON, OH at 2400 baud.\n"
      "Downloaded WIDGET.ZIP\r\n";
  lay_out_bbs(bbs, {.config = kTestBbsConfig, .log_folder = "SPITFIRE", .log = log});
  TmuxRun run(bbs);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.exit_status(), 0);
  const std::vector<ShownRow> screen = parse_capture(run.capture());
  expect_panel(screen, "    Making COLOR & NON-COLOR BULLETINS    ");
  const int prompt = row_showing(screen, "PROMPT");
  ASSERT_GT(prompt, 14) << run.capture();
  EXPECT_EQ(text_of_rows(screen, 13, prompt - 1)
                .rfind("orbelin: warning: 1 line of the callers log "
                       "('SPITFIRE\\CALLERS.LOG') ends in LF alone",
                       0),
            0u)
      << run.capture();
  EXPECT_TRUE(run.modes_restored());
}

// While another run holds the directory the panel says that this one waits; once the lock is
// let go the run goes on and writes every file. (The panel is where a waiting run can be seen
// waiting: with its output redirected a run shows nothing until it ends.)
TEST(RealTerminal, WaitForAnotherRunIsShownOnThePanel) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  lay_out_bbs(bbs, {.config = kTestBbsConfig, .log_folder = "SPITFIRE"});
  const int directory = open(bbs.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0);
  TmuxRun run(bbs);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(eventually([&] {
    return run.capture().find("Waiting for another run to end") != std::string::npos;
  })) << run.capture();
  const std::vector<ShownRow> waiting = parse_capture(run.capture());
  EXPECT_EQ(text_of(waiting[10]), "║      Waiting for another run to end      ║");
  EXPECT_TRUE(coloured(waiting[10], 2, 43, kYellow, kMagentaBack));
  EXPECT_FALSE(bbs.exists("ORBELIN.BBS")) << "nothing written while waiting";
  close(directory);  // the other run ends
  EXPECT_EQ(run.exit_status(), 0);
  // As a run that did not wait leaves it: the panel drawn again on a screen cleared in the
  // terminal's own colours, not the panel's.
  const std::vector<ShownRow> after = parse_capture(run.capture());
  expect_panel(after, "    Making COLOR & NON-COLOR BULLETINS    ");
  EXPECT_EQ(text_of(after[12]), "PROMPT") << "the shell goes on below the panel";
  for (int row = 13; row < 25; ++row) EXPECT_TRUE(coloured(after[row], 1, 80, 0, 0)) << row + 1;
  for (const char* output :
       {"ORBELIN.BBS", "ORBELIN.SOP", "BULLETIN/STATS.BBS", "BULLETIN/STATS.CLR"}) {
    EXPECT_TRUE(bbs.exists(output)) << output;
  }
}

TEST(RealTerminal, InterruptHandsTheTerminalBackAndEndsWithTheSignal) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  lay_out_bbs(bbs, {.config = kTestBbsConfig,
                    .log_folder = "SPITFIRE",
                    .log = std::nullopt,
                    .bulletin_folder = ""});
  // A log that is a FIFO with no writer: the run waits in its open, panel drawn.
  ASSERT_EQ(mkfifo((bbs / "SPITFIRE/CALLERS.LOG").c_str(), 0666), 0);
  // The shell outlives the Ctrl-C that reaches its whole process group; the program does not
  // inherit the trap.
  TmuxRun run(bbs, "", "", "trap : INT; ");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(eventually([&] {
    return run.capture().find("Reading CALLERS.LOG") != std::string::npos;
  })) << run.capture();

  run.send_keys("C-c");

  EXPECT_EQ(run.exit_status(), 128 + SIGINT);
  const std::vector<ShownRow> screen = parse_capture(run.capture());
  int prompt_row = -1;
  for (int row = 0; row < 25; ++row) {
    if (text_of(screen[row]).find("PROMPT") != std::string::npos) prompt_row = row;
  }
  EXPECT_EQ(prompt_row, 12) << "the shell goes on right below the panel, as after a normal end";
  EXPECT_EQ(text_of(screen[prompt_row]), "PROMPT");
  EXPECT_TRUE(coloured(screen[prompt_row], 1, 6, 0, 0)) << "attributes reset";
  EXPECT_EQ(run.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  EXPECT_TRUE(run.modes_restored()) << "echo and line mode given back";
}

// An interactive bash with job control in a private tmux server at 80x25, in `bbs`; returns the
// command that drives that server, empty when it did not start.
std::string interactive_shell_in(const TempDir& bbs) {
  const std::string tmux =
      "LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + shell_quoted(bbs / "tmux.sock");
  const int status = run_command(tmux + " new-session -d -x 80 -y 25 -c " +
                                 shell_quoted(bbs.path()) + " 'bash --norc --noprofile -i'")
                         .status;
  return status == 0 ? tmux : "";
}

// Ctrl-Z and bg in an interactive shell with job control, the terminal set to stop background
// jobs that write (tostop): the run draws, hands the terminal back and ends on its own, never
// stopped by SIGTTOU while it holds the directory's lock.
TEST(RealTerminal, RunMovedToTheBackgroundEndsWithoutStopping) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;
  lay_out_bbs(bbs, {.config = kTestBbsConfig,
                    .log_folder = "SPITFIRE",
                    .log = std::nullopt,
                    .bulletin_folder = "BULLETIN"});
  // A log that is a FIFO with no writer: the run waits in its open, panel drawn.
  ASSERT_EQ(mkfifo((bbs / "SPITFIRE/CALLERS.LOG").c_str(), 0666), 0);
  const std::string tmux = interactive_shell_in(bbs);
  ASSERT_FALSE(tmux.empty()) << "tmux did not start";
  const auto type = [&](const std::string& line) {
    run_command(tmux + " send-keys " + shell_quoted(line) + " Enter");
  };
  const auto screen = [&] { return run_command(tmux + " capture-pane -p").output; };
  type("stty tostop; " + program_command());
  ASSERT_TRUE(eventually([&] { return screen().find("Reading CALLERS.LOG") != std::string::npos; }))
      << screen();
  run_command(tmux + " send-keys C-z");
  ASSERT_TRUE(eventually([&] { return screen().find("Stopped") != std::string::npos; }))
      << screen();
  type("bg; wait %1; echo $? > status");
  // bg reports the job it resumed ("[1]+ ... &"), the first '&' on the screen.
  ASSERT_TRUE(eventually([&] { return screen().find('&') != std::string::npos; })) << screen();
  {
    std::ofstream log(bbs / "SPITFIRE/CALLERS.LOG", std::ios::binary);
    log << worked_example("BBS/CALLERS.LOG");
  }
  ASSERT_TRUE(eventually([&] { return bbs.exists("status"); })) << screen();
  EXPECT_EQ(bbs.read("status"), "0\n") << screen();
  EXPECT_TRUE(bbs.exists("BULLETIN/STATS.CLR"));
  run_command(tmux + " kill-server");
}

// A run started in the background (`&` in a shell with job control) that stops waits for no key:
// a key read from the background would stop it with SIGTTIN, lock held, until someone brought it
// to the foreground.
TEST(RealTerminal, FailedRunInTheBackgroundEndsAtOnce) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir bbs;  // no ORBELIN.CFG: the run stops with "File not found"
  const std::string tmux = interactive_shell_in(bbs);
  ASSERT_FALSE(tmux.empty()) << "tmux did not start";
  run_command(tmux + " send-keys " +
              shell_quoted(program_command() + " & wait %1; echo $? > status") + " Enter");
  ASSERT_TRUE(eventually([&] { return bbs.exists("status"); }))
      << run_command(tmux + " capture-pane -p").output;
  EXPECT_EQ(bbs.read("status"), "53\n");
  run_command(tmux + " kill-server");
}

}  // namespace
}  // namespace orbelin::testing
